// Character sounds, loaded on SDL's dummy audio driver: which wave files a
// description file names, and what a missing one does to the load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "shell/errors.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;


// A tenth of a second of 16-bit mono silence with a click: a valid wave file.
std::string TinyWave() {
    // The casts keep one byte each, low byte first, and the braces build a string of exactly four
    // characters, zeros included: 16 becomes 0x10 and three NULs.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t samples = 2205;
    std::string data(samples * 2, '\0');
    // Byte 200 is the low byte of sample 100, which becomes 64; the other samples stay 0.
    data[200] = 0x40;
    return "RIFF" + u32(36 + samples * 2) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
           u32(44100) + u16(2) + u16(16) + "data" + u32(samples * 2) + data;
}

class CharacterSound : public ::testing::Test {
protected:
    // The device is opened once for the whole suite, and the tests share it.
    static void SetUpTestSuite() {
        // No sound card is needed: SDL's dummy driver mixes into nothing.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        soundStarted_ = PlatSoundStartup();
    }
    static void TearDownTestSuite() {
        if (soundStarted_) PlatSoundShutdown();
    }
    void SetUp() override {
        // The skip returns from SetUp before the folder is entered. GoogleTest still calls
        // TearDown, which therefore makes the same check.
        if (!soundStarted_) GTEST_SKIP() << "no audio device, not even the dummy one";
        ASSERT_TRUE(folder_.Enter("quelm-charsound"));
        fs::create_directories(fs::path("Characters") / "Test");
    }
    void TearDown() override {
        if (!soundStarted_) return;
        ReleaseCharacter(&fighter_);
        folder_.Leave();
    }
    // The path is relative, so the run folder must be the working directory. Writing an existing
    // name replaces its contents, which lets one test call Load repeatedly.
    void Write(const std::string& file, const std::string& bytes) {
        std::ofstream(fs::path("Characters") / "Test" / file, std::ios::binary) << bytes;
    }
    // Wraps the sound section in a one-clip description and loads it. On failure the reason is in
    // lastError. No stand texture is written, as a missing one only leaves an empty slot.
    bool Load(const std::string& soundSection) {
        Write("player.ini", "1\n" + soundSection +
                                "\nSTAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 "
                                "PHYSICS 0 0 1 1 0 0 0 0 }\n");
        // Cleared first, so that Waves reports the paths of this load alone.
        notes_ = CharacterNotes{};
        return LoadCharacter("Test", &fighter_, 1, &notes_);
    }
    // Picks the wave files out of all opened paths, keeping their order. The ending is matched
    // with its case, so a path ending in ".WAV" would be left out.
    std::vector<std::string> Waves() const {
        std::vector<std::string> waves;
        for (const std::string& path : notes_.opened) {
            // The length test comes first because size() - 4 would wrap round on a shorter path
            // and make compare throw.
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0) waves.push_back(path);
        }
        return waves;
    }

    static bool soundStarted_;
    RunFolder folder_;
    Character fighter_{};
    CharacterNotes notes_;  // what the last load noted, the paths it opened among them
};
bool CharacterSound::soundStarted_ = false;

TEST_F(CharacterSound, EachEntryLoadsItsFilesIntoItsList) {
    for (const char* file : {"ATTACK_1.wav", "ATTACK_2.wav", "DEATH.wav", "DAMAGE.wav"}) Write(file, TinyWave());
    ASSERT_TRUE(Load("ATTACK=2\nDEATH=1\nDAMAGE=1\nTAUNT=0")) << lastError;
    // A count of 1 opens the plain name, a higher count numbers the files from _1, and 0 opens
    // none. The noted paths keep their backslashes, though the files were written through
    // std::filesystem.
    std::vector<std::string> expected = {"Characters\\Test\\ATTACK_1.wav", "Characters\\Test\\ATTACK_2.wav",
                                         "Characters\\Test\\DEATH.wav", "Characters\\Test\\DAMAGE.wav"};
    EXPECT_EQ(Waves(), expected);
    const std::vector<PlatSegment*>& attacks = fighter_.sounds[SOUND_ATTACK].segments;
    ASSERT_EQ(attacks.size(), 2u);
    EXPECT_NE(attacks[0], nullptr);
    // Two files must give two segments, not the same one listed twice.
    EXPECT_NE(attacks[1], attacks[0]);
    EXPECT_EQ(fighter_.sounds[SOUND_DEATH].Count(), 1u);
    EXPECT_EQ(fighter_.sounds[SOUND_DAMAGE].Count(), 1u);
    EXPECT_TRUE(fighter_.sounds[SOUND_TAUNT].Empty());
}

TEST_F(CharacterSound, EntriesInAnyOrderAndCaseKeepTheNameAsWritten) {
    Write("attack.wav", TinyWave());
    Write("Taunt_1.wav", TinyWave());
    Write("Taunt_2.wav", TinyWave());
    Write("SPACE.wav", TinyWave());
    // SPACE is a keyword but no list: its file is loaded and dropped.
    ASSERT_TRUE(Load("Taunt=2 SPACE=1 attack=1 DEATH=0")) << lastError;
    // The order is that of the entries in the description, not of the fighter's lists, and the
    // file names take the keyword's spelling: "Taunt=2" opens Taunt_1.wav.
    std::vector<std::string> expected = {"Characters\\Test\\Taunt_1.wav", "Characters\\Test\\Taunt_2.wav",
                                         "Characters\\Test\\SPACE.wav", "Characters\\Test\\attack.wav"};
    EXPECT_EQ(Waves(), expected);
    EXPECT_EQ(fighter_.sounds[SOUND_ATTACK].Count(), 1u);
    EXPECT_EQ(fighter_.sounds[SOUND_TAUNT].Count(), 2u);
    // DAMAGE is not mentioned in the section at all and ends up like DEATH=0: an empty list and no
    // failure.
    EXPECT_TRUE(fighter_.sounds[SOUND_DEATH].Empty() && fighter_.sounds[SOUND_DAMAGE].Empty());
}

TEST_F(CharacterSound, AMissingOrBrokenWaveFailsTheLoadAndKeepsTheFighter) {
    Write("ATTACK.wav", TinyWave());
    Write("DEATH.wav", "RIFF, but not really");
    // DAMAGE.wav and TAUNT_2.wav are deliberately left unwritten: the first case fails on the one,
    // the third on the other after TAUNT_1.wav was found.
    Write("TAUNT_1.wav", TinyWave());
    struct Case {
        const char* what;
        const char* section;
    };
    const Case cases[] = {
        {"missing file", "ATTACK=1 DEATH=0 DAMAGE=1 TAUNT=0"},
        {"not a wave", "ATTACK=1 DEATH=1 DAMAGE=0 TAUNT=0"},
        {"second of two missing", "ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=2"},
    };
    // The fighter is not reset between cases, so each load starts from what the failed one before
    // it left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Load(c.section));
        EXPECT_EQ(lastError, 15);
        // In the first two cases ATTACK.wav is whole and named ahead of the bad entry, yet its
        // segment must not reach the fighter.
        EXPECT_TRUE(fighter_.sounds[SOUND_ATTACK].Empty());
        EXPECT_EQ(fighter_.clips[0], nullptr);
    }
}

}  // namespace
