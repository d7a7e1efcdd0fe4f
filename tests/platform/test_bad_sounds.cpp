// Broken sounds in a character pack, with sound on (SDL's dummy audio driver):
// a sound that does not load fails the whole character with 15, never
// crashes, and leaves the fighter's sound lists as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../run_folder.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "shell/errors.h"
#include "sound/sound.h"

namespace fs = std::filesystem;

namespace {

// Appends the low 16 bits, low byte first as RIFF files store them: 22050 is 0x5622 and goes out
// as 0x22, 0x56. Higher bits are dropped.
void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A wave file: its format chunk's fields, the size its data chunk claims and
// the sample bytes really there.
std::string Wave(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                 uint32_t claimedData, size_t realData, uint32_t fmtSize = 16) {
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // samples. It follows the bytes really written, not claimedData.
    Put32(&out, static_cast<uint32_t>(36 + realData));
    out += "WAVEfmt ";
    // Only the number changes with fmtSize; the same 16 bytes of fields follow. 0xFFFFFFF0 thus
    // claims a chunk reaching far past the end of the file.
    Put32(&out, fmtSize);
    Put16(&out, format);
    Put16(&out, channels);
    Put32(&out, rate);
    // Derived from the other fields (22050 * 1 * 2 = 44100), so a rate or channel count of 0 makes
    // this 0 too.
    Put32(&out, rate * channels * (bits / 8));
    Put16(&out, static_cast<uint32_t>(channels * (bits / 8)));
    Put16(&out, bits);
    out += "data";
    Put32(&out, claimedData);
    for (size_t i = 0; i < realData; ++i) out.push_back(static_cast<char>(i * 37));
    return out;
}

// 2000 bytes are 1000 mono samples, about 45 ms, and the claimed size matches the real one.
std::string GoodWave() { return Wave(1, 1, 22050, 16, 2000, 2000); }

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
std::string Random(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// One ATTACK sound and two TAUNT sounds; the broken one is TAUNT_2.wav, the
// last to load, so the lists are half made when it fails.
const char* const kPack =
    "1\nATTACK=1\nDEATH=0\nDAMAGE=0\nTAUNT=2\n"
    "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=INF SPEED=0.1 PHYSICS 0.3 0.1 0.7 0.9 0 0 0 0 }\n";

class BadSounds : public testing::Test {
protected:
    void SetUp() override {
        // Must precede StartSound, which opens the device. The final 0 keeps a driver already set
        // in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_TRUE(folder_.Enter("quelm-bad-sounds"));
        fs::create_directories("Characters/Loud");
        // The global outlives a test; clearing it keeps ReleaseSound in TearDown from releasing a
        // stale background segment.
        sound = Sound{};
        ASSERT_TRUE(StartSound());
    }
    void TearDown() override {
        ReleaseCharacter(&fighter_);
        ReleaseSound();
        folder_.Leave();
    }
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // load opens it. The parent folder must exist.
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    RunFolder folder_;
    Character fighter_{};
};

TEST_F(BadSounds, ASoundThatDoesNotLoadIsError15) {
    struct Case {
        const char* what;
        std::string bytes;  // what TAUNT_2.wav holds
        bool missing;
        bool folder;
        bool loads;         // the control case
    };
    const std::string good = GoodWave();
    // In the cut format chunk, 20 bytes lead up to the fields and encoding, channels and rate take
    // 8 more, so byte 30 falls inside the byte rate.
    const Case cases[] = {
        {"a whole wave (control)", good, false, false, true},
        {"missing", "", true, false, false},
        {"a folder of that name", "", false, true, false},
        {"empty", "", false, false, false},
        {"only RIFF", "RIFF", false, false, false},
        {"cut inside the format chunk", good.substr(0, 30), false, false, false},
        {"no channels", Wave(1, 0, 22050, 16, 2000, 2000), false, false, false},
        {"a rate of 0", Wave(1, 1, 0, 16, 2000, 2000), false, false, false},
        {"an unknown encoding", Wave(0x1234, 1, 22050, 16, 2000, 2000), false, false, false},
        {"a format chunk of 4 GiB", Wave(1, 1, 22050, 16, 2000, 2000, 0xFFFFFFF0u), false, false,
         false},
        {"random bytes", Random(3000, 5), false, false, false},
        {"a picture", std::string("DDS ") + std::string(124, '\0'), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Release comes before the reset, which would otherwise overwrite the control case's
        // pointers while their segments are still held.
        ReleaseCharacter(&fighter_);
        fighter_ = Character{};
        const fs::path folder = "Characters/Loud";
        // Also clears the folder named TAUNT_2.wav, which would keep the next case from writing
        // its file there.
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(folder / "player.ini", kPack);
        Write(folder / "ATTACK.wav", good);
        Write(folder / "TAUNT_1.wav", good);
        if (c.folder) {
            fs::create_directories(folder / "TAUNT_2.wav");
        } else if (!c.missing) {
            Write(folder / "TAUNT_2.wav", c.bytes);
        }

        const bool ok = LoadCharacter("Loud", &fighter_, 1);
        EXPECT_EQ(ok, c.loads);
        if (c.loads) {
            EXPECT_EQ(lastError, 0);
            EXPECT_EQ(fighter_.sounds[SOUND_ATTACK].Count(), 1u);
            EXPECT_EQ(fighter_.sounds[SOUND_TAUNT].Count(), 2u);
        } else {
            EXPECT_EQ(lastError, 15);
            // ATTACK.wav is whole in every case, so an empty list here shows that sounds loaded
            // before the failure are not handed to the fighter.
            EXPECT_TRUE(fighter_.sounds[SOUND_ATTACK].Empty());
            EXPECT_TRUE(fighter_.sounds[SOUND_TAUNT].Empty());
            EXPECT_EQ(fighter_.clips[CLIP_DEFAULT], nullptr);
        }
    }
}

}  // namespace
