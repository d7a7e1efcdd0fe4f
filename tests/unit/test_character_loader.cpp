// The character description file: what is read, which files are opened, and
// what a broken file is refused with. Sound is off here (no audio device);
// tests/platform/test_character_sound.cpp loads sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../character_fixture.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "shell/errors.h"

namespace {

const char* const kExample =
    "2\r\n"
    "ATTACK=2\r\nDEATH=1\r\nDAMAGE=1\r\nTAUNT=0\r\n"
    "STAND\r\n{\r\n  FILE=\"stand\"\r\n  AMOUNT=1\r\n  LOOPTIMES=INF\r\n  SPEED=0.1\r\n"
    "  PHYSICS=0.3 0.1 0.7 0.9  0 0 0 0\r\n}\r\n"
    "ATTACKHIGH\r\n{\r\n  FILE=\"high\"\r\n  AMOUNT=3\r\n  LOOPTIMES=1\r\n  SPEED=0.08\r\n"
    "  PHYSICS=0.3 0.1 0.7 0.9  0 0 0 0\r\n"
    "          0.3 0.1 0.7 0.9  0.6 0.5 0.9 0.7\r\n"
    "          0.3 0.1 0.7 0.9  0 0 0 0\r\n}\r\n";

// A description file with the usual sound section and the given blocks.
std::string WithBlocks(int count, const std::string& blocks) {
    return std::to_string(count) + "\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\n" + blocks;
}

const char* const kStand = "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=INF SPEED=0.1 "
                           "PHYSICS 0.3 0.1 0.7 0.9 0 0 0 0 }\n";

class CharacterLoader : public CharacterFolder {
protected:
    void TearDown() override {
        ReleaseCharacter(&character_);
        CharacterFolder::TearDown();
    }
    bool Load(const std::string& text, int withSound = 0) {
        WriteCharacter("Test", text);
        notes_ = CharacterNotes{};
        return LoadCharacter("Test", &character_, withSound, &notes_);
    }
    Character character_{};
};

TEST_F(CharacterLoader, ExampleFillsItsTwoClipsAndOpensTheirTextures) {
    ASSERT_TRUE(Load(kExample));
    EXPECT_EQ(lastError, 0);
    EXPECT_EQ(character_.clipFlags, FLAG_ATTACKHIGH);
    for (int clip : {1, 3, 4, 5}) EXPECT_EQ(character_.clips[clip], nullptr) << clip;

    const AnimationClip* stand = character_.clips[CLIP_DEFAULT];
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->frameCount, 1u);
    EXPECT_EQ(stand->loopCount, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(stand->frameTime, 0.1f);
    EXPECT_EQ(stand->textures.size(), 1u);
    EXPECT_EQ(stand->activeBoxes, nullptr);

    const AnimationClip* high = character_.clips[CLIP_ATTACKHIGH];
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->frameCount, 3u);
    EXPECT_EQ(high->loopCount, 1u);
    EXPECT_FLOAT_EQ(high->frameTime, 0.08f);
    ASSERT_EQ(high->boxes.size(), 3u);
    EXPECT_FLOAT_EQ(high->boxes[1].attackX2, 0.9f);
    EXPECT_EQ(high->textures.size(), 3u);

    // Sound off: no wave file is even looked at; one frame has the bare
    // texture name, several frames the numbered ones.
    std::vector<std::string> expected = {
        "Characters\\Test\\player.ini", "Characters\\Test\\stand.dds",
        "Characters\\Test\\high_1.dds", "Characters\\Test\\high_2.dds",
        "Characters\\Test\\high_3.dds"};
    EXPECT_EQ(notes_.opened, expected);
    for (const SoundList& list : character_.sounds) EXPECT_TRUE(list.Empty());
}

TEST_F(CharacterLoader, LoadStartsAFreshClipTableButKeepsEarlierFlags) {
    ASSERT_TRUE(Load(kExample));
    Character earlier = character_;  // the game never frees an abandoned table; the test does
    ASSERT_TRUE(Load(WithBlocks(1, kStand)));
    EXPECT_EQ(character_.clips[CLIP_ATTACKHIGH], nullptr);
    EXPECT_NE(character_.clips[CLIP_DEFAULT], earlier.clips[CLIP_DEFAULT]);
    EXPECT_EQ(character_.clipFlags, FLAG_ATTACKHIGH);  // OR-ed, as a fresh record starts at 0
    ReleaseCharacter(&earlier);
}

TEST_F(CharacterLoader, BoxesAreStoredAttackFirstAndMirroredPerFrame) {
    // File order is body then attack; a minus sign is no sign to the scanner.
    ASSERT_TRUE(Load(WithBlocks(1,
                                "STAND { AMOUNT=2 SPEED=0.1 LOOPTIMES=INF PHYSICS=\n"
                                "0.2, 0.1, 0.6, 0.9,  0.5, 0.3, 0.95, 0.7\n"
                                "0.1, 0.0, -0.25, 1,  0, 0, 0, 0 }")));
    const AnimationClip* clip = character_.clips[0];
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->boxes.size(), 2u);
    ASSERT_EQ(clip->mirroredBoxes.size(), 2u);
    struct Row {
        const char* what;
        float read, mirrored, readExpected, mirroredExpected;
    };
    const FrameBox& a = clip->boxes[0];
    const FrameBox& m = clip->mirroredBoxes[0];
    const Row rows[] = {
        {"bodyX1", a.bodyX1, m.bodyX1, 0.2f, 1 - 0.6f},
        {"bodyY1", a.bodyY1, m.bodyY1, 0.1f, 0.1f},
        {"bodyX2", a.bodyX2, m.bodyX2, 0.6f, 1 - 0.2f},
        {"bodyY2", a.bodyY2, m.bodyY2, 0.9f, 0.9f},
        {"attackX1", a.attackX1, m.attackX1, 0.5f, 1 - 0.5f},
        {"attackY1", a.attackY1, m.attackY1, 0.3f, 0.3f},
        {"attackX2", a.attackX2, m.attackX2, 0.95f, 1 - 0.95f},
        {"attackY2", a.attackY2, m.attackY2, 0.7f, 0.7f},
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(row.read, row.readExpected) << row.what;
        EXPECT_FLOAT_EQ(row.mirrored, row.mirroredExpected) << row.what;
    }
    // The body box keeps its smaller edge first; the attack box swaps sides.
    EXPECT_LT(m.bodyX1, m.bodyX2);
    EXPECT_GT(m.attackX1, m.attackX2);
    EXPECT_FLOAT_EQ(clip->boxes[1].bodyX2, 0.25f);
    EXPECT_FLOAT_EQ(clip->mirroredBoxes[1].bodyX1, 0.75f);
}

TEST_F(CharacterLoader, HeaderWordsSelectClipsWithCase) {
    struct Case {
        const char* header;
        int clip;  // -1: the file is refused
        uint32_t flags;
    };
    const Case cases[] = {
        {"ATTACK", CLIP_ATTACK, FLAG_ATTACK},
        {"ATTACK1", CLIP_ATTACK, FLAG_ATTACK},  // a digit is not a letter
        {"ATTACKHIGH", CLIP_ATTACKHIGH, FLAG_ATTACKHIGH},
        {"ATTACKMED", CLIP_ATTACKMED, FLAG_ATTACKMED},
        {"ATTACKLOWER", CLIP_ATTACKLOW, FLAG_ATTACKLOW},
        {"DAMAGED", CLIP_DAMAGE, FLAG_DAMAGE},
        {"attackhigh", CLIP_DEFAULT, 0},  // replaces STAND as clip 0
        {"Damage", CLIP_DEFAULT, 0},
        {"ATTACKX", -1, 0},
        {"ATTACKHIHG", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ReleaseCharacter(&character_);
        bool ok = Load(WithBlocks(2, std::string(kStand) + c.header +
                                         " { AMOUNT=2 LOOPTIMES=1 SPEED=0.1 PHYSICS "
                                         "0 0 1 1 0 0 0 0  0 0 1 1 0 0 0 0 }"));
        if (c.clip < 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(lastError, 15);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(character_.clipFlags, c.flags);
        ASSERT_NE(character_.clips[c.clip], nullptr);
        EXPECT_EQ(character_.clips[c.clip]->frameCount, 2u);
        ASSERT_NE(character_.clips[0], nullptr);
    }
}

TEST_F(CharacterLoader, LoopTimesTakesOneSeparatorThenInfOrAnInteger) {
    struct Case {
        const char* written;
        uint32_t loopCount;
        float frameTime;
    };
    // LOOPTIMES comes first, so what the integer scan swallows shows in SPEED.
    const Case cases[] = {
        {"LOOPTIMES=INF", 0xFFFFFFFFu, 0.5f},
        {"LOOPTIMES=inf", 0xFFFFFFFFu, 0.5f},
        {"LOOPTIMES=3", 3u, 0.5f},
        {"LOOPTIMES =5", 5u, 0.5f},  // the space is the separator, "=" is skipped
        {"LOOPTIMES = 12", 12u, 0.5f},
        // INF is not seen after a space: the next digits in the block (SPEED's 0)
        // are the count, and SPEED is lost.
        {"LOOPTIMES =INF", 0u, 0.0f},
        {"LOOPTIMES", 0u, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        ReleaseCharacter(&character_);
        ASSERT_TRUE(Load(WithBlocks(1, std::string("STAND { AMOUNT=1 ") + c.written +
                                           " SPEED=0.5 PHYSICS 0 0 1 1 0 0 0 0 }")));
        EXPECT_EQ(character_.clips[0]->loopCount, c.loopCount);
        EXPECT_FLOAT_EQ(character_.clips[0]->frameTime, c.frameTime);
    }
}

TEST_F(CharacterLoader, KeysInsideABlockArePrefixesAndOtherWordsAreSkippedWhole) {
    ASSERT_TRUE(Load(WithBlocks(1,
                                "STAND { FILENAME=\"right\" COLOR=\"red\" XFILE=\"wrong\" "
                                "AMOUNTS=2 SPEEDY=0.25 LOOPTIMES=2 "
                                "PHYSICS 0 0 1 1 0 0 0 0 0 0 1 1 0 0 0 0 }")));
    EXPECT_EQ(character_.clips[0]->frameCount, 2u);
    EXPECT_FLOAT_EQ(character_.clips[0]->frameTime, 0.25f);
    std::vector<std::string> expected = {"Characters\\Test\\player.ini",
                                         "Characters\\Test\\right_1.dds",
                                         "Characters\\Test\\right_2.dds"};
    EXPECT_EQ(notes_.opened, expected);
}

TEST_F(CharacterLoader, LongFileNamesAreCutTo63Characters) {
    std::string longName(80, 'n');
    ASSERT_TRUE(Load(WithBlocks(
        1, "STAND { FILE=\"" + longName + "\" AMOUNT=1 PHYSICS 0 0 1 1 0 0 0 0 LOOPTIMES=INF }")));
    ASSERT_EQ(notes_.opened.size(), 2u);
    EXPECT_EQ(notes_.opened[1], "Characters\\Test\\" + std::string(63, 'n') + ".dds");
}

TEST_F(CharacterLoader, SoundOffCountsFourEqualsSignsWhateverTheyName) {
    // The names are not looked at without sound: none of these is a keyword.
    EXPECT_TRUE(Load(std::string("1 FOO=1 BAR=2 BAZ=3 QUX=4\n") + kStand, 0));
    EXPECT_NE(character_.clips[0], nullptr);
    ReleaseCharacter(&character_);
    // With sound on the same file fails on its first name, before any file.
    EXPECT_FALSE(Load(std::string("1 FOO=1 BAR=2 BAZ=3 QUX=4\n") + kStand, 1));
    EXPECT_EQ(lastError, 15);
    EXPECT_EQ(notes_.opened.size(), 1u);

    // The digits after the fourth "=" belong to the section; a header word
    // made of digits would otherwise be read from them.
    ReleaseCharacter(&character_);
    EXPECT_TRUE(Load(std::string("2 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=17\nATTACKHIGH") +
                     (kStand + 5) + kStand, 0));
    EXPECT_NE(character_.clips[CLIP_ATTACKHIGH], nullptr);
    EXPECT_NE(character_.clips[0], nullptr);
}

TEST_F(CharacterLoader, SoundOffWithThreeEntriesReadsTheClipsFromTheWrongPlace) {
    // The fourth "=" is FILE's inside the block; what follows is no playable clip.
    EXPECT_FALSE(Load(std::string("1\nATTACK=0\nDEATH=0\nDAMAGE=0\n") + kStand, 0));
    EXPECT_EQ(lastError, 15);
}

TEST_F(CharacterLoader, UnsafeNamesAreRefusedBeforeAnyFileIsOpened) {
    // A folder the escape would reach, so the refusal is not just a missing file.
    WriteFile("x/player.ini", WithBlocks(1, kStand));
    const char* const refused[] = {"", "../x", "..", "a/b", "a\\b", "c:", "\x01", "Ken\x7f",
                                   "Ken\n"};
    for (const char* name : refused) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        EXPECT_FALSE(IsSafeCharacterName(name));
        notes_ = CharacterNotes{};
        EXPECT_FALSE(LoadCharacter(name, &character_, 0, &notes_));
        EXPECT_EQ(lastError, 13);
        EXPECT_TRUE(notes_.opened.empty());
        EXPECT_EQ(character_.clips[0], nullptr);
    }
    EXPECT_FALSE(IsSafeCharacterName(nullptr));
    for (const char* name : {"Ken", "Strider", "Ken Masters", "v1.2", ".hidden"}) {
        EXPECT_TRUE(IsSafeCharacterName(name)) << name;
    }
}

TEST_F(CharacterLoader, MissingDescriptionFileIsError13) {
    EXPECT_FALSE(LoadCharacter("Nobody", &character_, 0));
    EXPECT_EQ(lastError, 13);
}

TEST_F(CharacterLoader, BlocksTheGameCannotPlayAreError15AndLeaveTheFighterAlone) {
    const std::string physics1 = " PHYSICS 0 0 1 1 0 0 0 0 ";
    struct Case {
        const char* what;
        std::string text;
        int withSound;
    };
    const Case cases[] = {
        {"empty file", "", 0},
        {"no clip 0", WithBlocks(1, "ATTACK { AMOUNT=1 LOOPTIMES=1" + physics1 + "}"), 0},
        {"AMOUNT 0", WithBlocks(1, "STAND { AMOUNT=0 LOOPTIMES=INF" + physics1 + "}"), 0},
        {"PHYSICS before AMOUNT", WithBlocks(1, "STAND {" + physics1 + "AMOUNT=1 }"), 0},
        {"no PHYSICS", WithBlocks(1, "STAND { FILE=\"s\" AMOUNT=1 LOOPTIMES=INF }"), 0},
        {"too few numbers", WithBlocks(1, "STAND { AMOUNT=2" + physics1 + "}"), 0},
        {"AMOUNT changed after PHYSICS",
         WithBlocks(1, "STAND { AMOUNT=1" + physics1 + "AMOUNT=2 }"), 0},
        {"absurd AMOUNT", WithBlocks(1, "STAND { AMOUNT=100000" + physics1 + "}"), 0},
        {"cut before {", WithBlocks(2, std::string(kStand) + "ATTACK "), 0},
        {"cut before }", WithBlocks(2, std::string(kStand) + "ATTACK { AMOUNT=1" + physics1), 0},
        {"bad ATTACK word", WithBlocks(2, std::string(kStand) + "ATTACKS {}"), 0},
        {"sound NAME not a keyword", "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNTS=0 " + std::string(kStand),
         1},
        {"sound NAME with a space", "1 ATTACK =0 DEATH=0 DAMAGE=0 TAUNT=0 " + std::string(kStand),
         1},
        {"no = before the end", "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT", 1},
        {"fewer than four = without sound", "1 ATTACK=0 DEATH=0 DAMAGE=0", 0},
    };
    Character before{};
    AnimationClip kept;
    before.clips[0] = &kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character fighter = before;
        WriteCharacter("Broken", c.text);
        EXPECT_FALSE(LoadCharacter("Broken", &fighter, c.withSound));
        EXPECT_EQ(lastError, 15);
        EXPECT_EQ(fighter.clips[0], &kept);
        for (int clip = 1; clip < CLIP_COUNT; ++clip) EXPECT_EQ(fighter.clips[clip], nullptr);
    }
}

TEST_F(CharacterLoader, LenientFormsThatStillGiveAPlayableCharacter) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t standFrames;
    };
    const Case cases[] = {
        // The count promises more than the file holds: the blocks read stand.
        {"count above the blocks", WithBlocks(3, kStand), 1},
        // Only the promised blocks are read; the rest of the file is ignored.
        {"count below the blocks",
         WithBlocks(1, std::string(kStand) + "STAND { AMOUNT=2 PHYSICS=0 }"), 1},
        {"second header replaces the first",
         WithBlocks(2, std::string(kStand) +
                           "IDLE { AMOUNT=2 PHYSICS 0 0 1 1 0 0 0 0 0 0 1 1 0 0 0 0 }"),
         2},
        {"extra numbers after PHYSICS are words to skip",
         WithBlocks(1, "STAND { AMOUNT=1 PHYSICS 0 0 1 1 0 0 0 0 0.5 7 }"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseCharacter(&character_);
        ASSERT_TRUE(Load(c.text));
        ASSERT_NE(character_.clips[0], nullptr);
        EXPECT_EQ(character_.clips[0]->frameCount, c.standFrames);
    }
}

TEST_F(CharacterLoader, FromMemoryParseStaysInsideTheBytesGiven) {
    // The data is not terminated: the block's "}" lies just past the size.
    std::string text = WithBlocks(1, kStand);
    size_t close = text.rfind('}');
    EXPECT_FALSE(ParseCharacterData("Test", reinterpret_cast<const uint8_t*>(text.data()), close,
                                    &character_, 0));
    EXPECT_EQ(lastError, 15);
    EXPECT_TRUE(ParseCharacterData("Test", reinterpret_cast<const uint8_t*>(text.data()),
                                   close + 1, &character_, 0));
}

}  // namespace
