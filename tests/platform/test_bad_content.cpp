// Broken character packs: whatever a pack holds, loading it either fails with
// 13 or 15 or gives a character whose broken textures are empty slots, and
// never crashes or reads past a file. Sound is off here; the broken sounds are
// in tests/platform/test_bad_sounds.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../character_fixture.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "shell/errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

// A DDS header: the sides, the pixel-format flags, the FourCC or the bit count
// with its four masks.
Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t formatFlags, uint32_t fourCC,
                uint32_t bitCount = 0) {
    Bytes out;
    Put32(&out, 0x20534444);  // "DDS "
    Put32(&out, 124);
    Put32(&out, 0x1007);      // caps, height, width, pixel format
    Put32(&out, height);
    Put32(&out, width);
    while (out.size() < 4 + 72) out.push_back(0);
    Put32(&out, 32);          // pixel-format size
    Put32(&out, formatFlags);
    Put32(&out, fourCC);
    Put32(&out, bitCount);
    Put32(&out, 0x00FF0000);
    Put32(&out, 0x0000FF00);
    Put32(&out, 0x000000FF);
    Put32(&out, 0xFF000000);
    while (out.size() < 128) out.push_back(0);
    return out;
}

constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB_ALPHA = 0x41;
constexpr uint32_t DXT1 = 0x31545844;
constexpr uint32_t DXT5 = 0x35545844;

// A whole 2 x 2 picture of 32-bit pixels.
Bytes GoodDds() {
    Bytes out = DdsHeader(2, 2, DDPF_RGB_ALPHA, 0, 32);
    for (int i = 0; i < 4; ++i) Put32(&out, 0xFF336699);
    return out;
}

// The first `count` bytes of a file.
Bytes Head(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

Bytes WithBytes(Bytes head, size_t count, uint8_t value) {
    head.insert(head.end(), count, value);
    return head;
}

// A BMP header (BITMAPINFOHEADER, 24 bits) claiming the sides given and
// holding no pixels.
Bytes BmpHeader(int32_t width, int32_t height) {
    Bytes out = {'B', 'M'};
    Put32(&out, 54);
    Put32(&out, 0);
    Put32(&out, 54);
    Put32(&out, 40);
    Put32(&out, static_cast<uint32_t>(width));
    Put32(&out, static_cast<uint32_t>(height));
    out.push_back(1);
    out.push_back(0);
    out.push_back(24);
    out.push_back(0);
    while (out.size() < 54) out.push_back(0);
    return out;
}

Bytes Random(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Two clips: STAND of two frames (stand_1.dds, stand_2.dds) and ATTACK of one
// (punch.dds).
const char* const kPack =
    "2\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\n"
    "STAND { FILE=\"stand\" AMOUNT=2 LOOPTIMES=INF SPEED=0.1\n"
    "  PHYSICS 0.3 0.1 0.7 0.9 0 0 0 0  0.3 0.1 0.7 0.9 0 0 0 0 }\n"
    "ATTACK { FILE=\"punch\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1\n"
    "  PHYSICS 0.3 0.1 0.7 0.9 0.6 0.5 0.9 0.7 }\n";

class BadContent : public CharacterFolder {
protected:
    void TearDown() override {
        ReleaseCharacter(&fighter_);
        CharacterFolder::TearDown();
    }
    void WriteBytes(const std::string& relative, const Bytes& bytes) {
        WriteFile(relative, std::string(bytes.begin(), bytes.end()));
    }
    void WriteGoodTextures() {
        for (const char* name : {"stand_1.dds", "stand_2.dds", "punch.dds"}) {
            WriteBytes(std::string("Characters/Bad/") + name, GoodDds());
        }
    }
    Character fighter_{};
};

// One broken texture at a time; the other two frames must still load.
TEST_F(BadContent, ABrokenTextureIsAnEmptySlotAndTheRestLoads) {
    struct Case {
        const char* what;
        Bytes bytes;      // what stand_2.dds holds
        bool missing;     // no file at all
        bool folder;      // a folder where the file should be
        bool loads;       // the slot is filled (the control case)
    };
    const Case cases[] = {
        {"a whole picture (control)", GoodDds(), false, false, true},
        {"missing", {}, true, false, false},
        {"a folder of that name", {}, false, true, false},
        {"empty", {}, false, false, false},
        {"only the DDS magic", {'D', 'D', 'S', ' '}, false, false, false},
        {"a header cut short", Head(GoodDds(), 100), false, false, false},
        {"pixels cut short", Head(GoodDds(), GoodDds().size() - 1), false, false, false},
        {"DXT1 blocks cut short", WithBytes(DdsHeader(8, 8, DDPF_FOURCC, DXT1), 31, 0x55), false,
         false, false},
        {"65535 x 65535 DXT5 and no blocks", DdsHeader(65535, 65535, DDPF_FOURCC, DXT5), false,
         false, false},
        {"16384 x 16384 32-bit and four pixels",
         WithBytes(DdsHeader(16384, 16384, DDPF_RGB_ALPHA, 0, 32), 16, 0xFF), false, false, false},
        {"width 0", WithBytes(DdsHeader(0, 2, DDPF_RGB_ALPHA, 0, 32), 16, 0xFF), false, false,
         false},
        {"an unknown FourCC", WithBytes(DdsHeader(2, 2, DDPF_FOURCC, 0x30315844), 256, 0), false,
         false, false},
        {"7 bits a pixel", WithBytes(DdsHeader(2, 2, DDPF_RGB_ALPHA, 0, 7), 64, 0), false, false,
         false},
        {"a BMP of 30000 x 30000 with no pixels", BmpHeader(30000, 30000), false, false, false},
        {"a BMP of -2147483648 rows", BmpHeader(2, INT32_MIN), false, false, false},
        {"random bytes", Random(4096, 7), false, false, false},
        {"text", Text("this is not a picture\n"), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseCharacter(&fighter_);
        std::filesystem::remove_all(folder_.Path() / "Characters");
        WriteCharacter("Bad", kPack);
        WriteGoodTextures();
        const std::filesystem::path broken = folder_.Path() / "Characters/Bad/stand_2.dds";
        std::filesystem::remove(broken);
        if (c.folder) {
            std::filesystem::create_directories(broken);
        } else if (!c.missing) {
            WriteBytes("Characters/Bad/stand_2.dds", c.bytes);
        }

        ASSERT_TRUE(LoadCharacter("Bad", &fighter_, 0));
        EXPECT_EQ(lastError, 0);
        const AnimationClip* stand = fighter_.clips[CLIP_DEFAULT];
        const AnimationClip* punch = fighter_.clips[CLIP_ATTACK];
        ASSERT_NE(stand, nullptr);
        ASSERT_NE(punch, nullptr);
        ASSERT_EQ(stand->textures.size(), 2u);
        ASSERT_EQ(punch->textures.size(), 1u);
        EXPECT_NE(stand->textures[0], nullptr);
        EXPECT_EQ(stand->textures[1] != nullptr, c.loads);
        EXPECT_NE(punch->textures[0], nullptr);
    }
}

// Every texture of the pack broken: still a character, drawn with nothing.
TEST_F(BadContent, APackWithNoLoadableTextureStillLoads) {
    WriteCharacter("Bad", kPack);
    WriteBytes("Characters/Bad/stand_1.dds", Random(200, 1));
    WriteBytes("Characters/Bad/punch.dds", {});
    ASSERT_TRUE(LoadCharacter("Bad", &fighter_, 0));
    for (const AnimationClip* clip : {fighter_.clips[CLIP_DEFAULT], fighter_.clips[CLIP_ATTACK]}) {
        ASSERT_NE(clip, nullptr);
        for (PlatTexture* texture : clip->textures) EXPECT_EQ(texture, nullptr);
    }
}

// A description file that cannot be read is 13, one that makes no playable
// character is 15; the fighter is left as it was.
TEST_F(BadContent, ABrokenDescriptionFileIsRefused) {
    std::string equalsSigns(1 << 20, '=');
    const std::string pack = kPack;
    struct Case {
        const char* what;
        Bytes bytes;
        bool missing;
        bool folder;
        int error;
    };
    const Case cases[] = {
        {"no player.ini", {}, true, false, 13},
        {"a folder named player.ini", {}, false, true, 13},
        {"empty", {}, false, false, 15},
        {"random bytes", Random(2048, 3), false, false, 15},
        {"random bytes after a clip count", [] {
             Bytes b = Text("2\n");
             Bytes r = Random(4096, 11);
             b.insert(b.end(), r.begin(), r.end());
             return b;
         }(), false, false, 15},
        {"cut in the sound section", Text(pack.substr(0, 20)), false, false, 15},
        {"cut after the sound section", Text(pack.substr(0, 36)), false, false, 15},
        {"a megabyte of equals signs", Text(equalsSigns), false, false, 15},
        {"NUL bytes only", Bytes(4096, 0), false, false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_.Path() / "Characters");
        std::filesystem::create_directories(folder_.Path() / "Characters/Bad");
        const std::filesystem::path ini = folder_.Path() / "Characters/Bad/player.ini";
        if (c.folder) {
            std::filesystem::create_directories(ini);
        } else if (!c.missing) {
            WriteBytes("Characters/Bad/player.ini", c.bytes);
        }
        Character before{};
        fighter_ = before;
        EXPECT_FALSE(LoadCharacter("Bad", &fighter_, 0));
        EXPECT_EQ(lastError, c.error);
        for (const AnimationClip* clip : fighter_.clips) EXPECT_EQ(clip, nullptr);
    }
}

}  // namespace
