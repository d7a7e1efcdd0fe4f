// The character description file: what is read, which files are opened, and
// what a broken file is refused with. Sound is off here (no audio device);
// tests/platform/test_character_sound.cpp loads sounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../character_fixture.h"
#include "characters/characters.h"
#include "match/match_state.h"
#include "platform/stub/stub.h"
#include "shell/errors.h"

namespace {

// A complete description file with CRLF line ends and two blocks. Its sound counts are not zero,
// so loading it with sound on asks for wave files and is refused when ATTACK_1.wav is missing.
// ATTACKHIGH has AMOUNT=3 and so three rows of eight numbers; only the middle row has an attack
// box that is not all zero.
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

// One valid single-frame block for clip 0. It must go on starting with the five letters of STAND:
// a test below uses kStand + 5 to put the same body behind another header word.
const char* const kStand = "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=INF SPEED=0.1 "
                           "PHYSICS 0.3 0.1 0.7 0.9 0 0 0 0 }\n";

// Base for the loader tests: each test writes a player.ini for "Test", loads it into the one
// character_ record and then looks at the record, lastError and notes_. A test that loads more
// than once must deal with the earlier clips itself.
class CharacterLoader : public CharacterFolder {
protected:
    // The clips are released while the base fixture is still up, then the base cleans up after
    // itself.
    void TearDown() override {
        ReleaseCharacter(&character_);
        CharacterFolder::TearDown();
    }
    // Writes the text as the description file of "Test" and returns the loader's verdict. It does
    // not release what character_ held before. Callers that loaded successfully before call
    // ReleaseCharacter first, or keep a copy of the record to release later, as the loader drops
    // the old table without freeing it.
    bool Load(const std::string& text, int withSound = 0) {
        WriteCharacter("Test", text);
        // Notes would otherwise pile up over several loads, and the tests that compare the whole
        // list of opened files need this load's files alone.
        notes_ = CharacterNotes{};
        return LoadCharacter("Test", &character_, withSound, &notes_);
    }
    // Zeroed, because the loader ORs into clipFlags: a record with leftover bits would keep them
    // after a load.
    Character character_{};
};

TEST_F(CharacterLoader, ExampleFillsItsTwoClipsAndOpensTheirTextures) {
    ASSERT_TRUE(Load(kExample));
    EXPECT_EQ(lastError, 0);
    // STAND adds no flag of its own, so the one bit set comes from ATTACKHIGH.
    EXPECT_EQ(character_.clipFlags, FLAG_ATTACKHIGH);
    // The example fills clip 0 (the default) and clip 2 (ATTACKHIGH); the other four slots must
    // stay null.
    for (int clip : {1, 3, 4, 5}) EXPECT_EQ(character_.clips[clip], nullptr) << clip;

    const AnimationClip* stand = character_.clips[CLIP_DEFAULT];
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->frameCount, 1u);
    // INF is stored as the largest 32-bit value, not as a separate flag, so code that counts loops
    // has to know this value.
    EXPECT_EQ(stand->loopCount, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(stand->frameTime, 0.1f);
    EXPECT_EQ(stand->textures.size(), 1u);
    // Loading fills the box lists but leaves the pointer to the ones in use null.
    EXPECT_EQ(stand->activeBoxes, nullptr);

    const AnimationClip* high = character_.clips[CLIP_ATTACKHIGH];
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->frameCount, 3u);
    EXPECT_EQ(high->loopCount, 1u);
    EXPECT_FLOAT_EQ(high->frameTime, 0.08f);
    ASSERT_EQ(high->boxes.size(), 3u);
    // The seventh number of the second row. A row is body x1 y1 x2 y2, then attack x1 y1 x2 y2, so
    // 0.6 0.5 0.9 0.7 gives attackX2 = 0.9.
    EXPECT_FLOAT_EQ(high->boxes[1].attackX2, 0.9f);
    EXPECT_EQ(high->textures.size(), 3u);

    // Sound off: no wave file is even looked at; one frame has the bare
    // texture name, several frames the numbered ones.
    std::vector<std::string> expected = {
        "Characters\\Test\\player.ini", "Characters\\Test\\stand.dds",
        "Characters\\Test\\high_1.dds", "Characters\\Test\\high_2.dds",
        "Characters\\Test\\high_3.dds"};
    // The order counts too: the description file first, then the textures by block and by frame
    // within a block.
    EXPECT_EQ(notes_.opened, expected);
    // The example asks for two ATTACK sounds and one each for DEATH and DAMAGE, but with sound off
    // those counts leave every list empty.
    for (const SoundList& list : character_.sounds) EXPECT_TRUE(list.Empty());
}

// A set flag does not prove that its clip is there: after the second load the ATTACKHIGH bit is
// still set while its slot is null.
TEST_F(CharacterLoader, LoadStartsAFreshClipTableButKeepsEarlierFlags) {
    ASSERT_TRUE(Load(kExample));
    Character earlier = character_;  // the game never frees an abandoned table; the test does
    ASSERT_TRUE(Load(WithBlocks(1, kStand)));
    EXPECT_EQ(character_.clips[CLIP_ATTACKHIGH], nullptr);
    // The first clip is still allocated at this point, so the new one cannot have the same address
    // by chance. Releasing the earlier table before this line would make the comparison
    // unreliable.
    EXPECT_NE(character_.clips[CLIP_DEFAULT], earlier.clips[CLIP_DEFAULT]);
    EXPECT_EQ(character_.clipFlags, FLAG_ATTACKHIGH);  // OR-ed, as a fresh record starts at 0
    // TearDown knows nothing of this copy, which by now holds the last pointers to the first
    // load's clips.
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
    // One row for each field, with the value as read and as mirrored, so that a failure names the
    // field that is wrong.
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
    // The third number of the second row is written -0.25 but stored as 0.25, and its mirror 1 -
    // 0.25 = 0.75 becomes the smaller edge of the body box.
    EXPECT_FLOAT_EQ(clip->boxes[1].bodyX2, 0.25f);
    EXPECT_FLOAT_EQ(clip->mirroredBoxes[1].bodyX1, 0.75f);
}

// A word that starts with ATTACK must go on with a known ending or the file is refused; a word
// that starts with DAMAGE selects the damage clip. The match is by case, and a word that matches
// neither is no error: it fills clip 0.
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
        // Needed for the exact flag check below: the loader ORs its flags in, so without a release
        // that clears them the bits of earlier cases would still be set.
        ReleaseCharacter(&character_);
        // The tested block has two frames and kStand has one, so a frame count of 2 shows that the
        // tested block filled the slot. For "attackhigh" and "Damage" this is what proves that
        // clip 0 was replaced.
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
        // Clip 0 comes from kStand or from the block that replaced it; a file that leaves it empty
        // is refused.
        ASSERT_NE(character_.clips[0], nullptr);
    }
}

// A loop count or frame time of 0 does not make the loader refuse: each of these cases loads, and
// the damage shows only in the values.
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
        // SPEED=0.5 follows the tested text directly. When the integer scan runs on, it takes the
        // 0 of 0.5 as the count and stops at the point; the key SPEED is then already behind the
        // reader, so frameTime stays 0.
        ASSERT_TRUE(Load(WithBlocks(1, std::string("STAND { AMOUNT=1 ") + c.written +
                                           " SPEED=0.5 PHYSICS 0 0 1 1 0 0 0 0 }")));
        EXPECT_EQ(character_.clips[0]->loopCount, c.loopCount);
        EXPECT_FLOAT_EQ(character_.clips[0]->frameTime, c.frameTime);
    }
}

// FILENAME, AMOUNTS and SPEEDY count as FILE, AMOUNT and SPEED because they start with those
// words. XFILE only contains FILE, so it is skipped together with its value. It stands after
// FILENAME on purpose: if it were matched, "wrong" would replace "right" in the opened names.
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

// The cut applies to the name alone: the folder before it and ".dds" after it are added whole.
// With one frame there is no number after the name.
TEST_F(CharacterLoader, LongFileNamesAreCutTo63Characters) {
    std::string longName(80, 'n');
    ASSERT_TRUE(Load(WithBlocks(
        1, "STAND { FILE=\"" + longName + "\" AMOUNT=1 PHYSICS 0 0 1 1 0 0 0 0 LOOPTIMES=INF }")));
    // The description file is entry 0, so the texture is entry 1. The assert keeps the next line
    // from reading past the end if nothing was opened.
    ASSERT_EQ(notes_.opened.size(), 2u);
    EXPECT_EQ(notes_.opened[1], "Characters\\Test\\" + std::string(63, 'n') + ".dds");
}

TEST_F(CharacterLoader, SoundOffCountsFourEqualsSignsWhateverTheyName) {
    // The names are not looked at without sound: none of these is a keyword.
    EXPECT_TRUE(Load(std::string("1 FOO=1 BAR=2 BAZ=3 QUX=4\n") + kStand, 0));
    // The block after the fourth "=" is still found, so the unknown names did no harm.
    EXPECT_NE(character_.clips[0], nullptr);
    ReleaseCharacter(&character_);
    // With sound on the same file fails on its first name, before any file.
    EXPECT_FALSE(Load(std::string("1 FOO=1 BAR=2 BAZ=3 QUX=4\n") + kStand, 1));
    EXPECT_EQ(lastError, 15);
    // The one file opened is player.ini itself.
    EXPECT_EQ(notes_.opened.size(), 1u);

    // The digits after the fourth "=" belong to the section; a header word
    // made of digits would otherwise be read from them.
    ReleaseCharacter(&character_);
    // kStand + 5 drops the word STAND, which leaves " { FILE=..." to follow ATTACKHIGH. The result
    // is two blocks with the same body, one for ATTACKHIGH and one for clip 0.
    EXPECT_TRUE(Load(std::string("2 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=17\nATTACKHIGH") +
                     (kStand + 5) + kStand, 0));
    EXPECT_NE(character_.clips[CLIP_ATTACKHIGH], nullptr);
    EXPECT_NE(character_.clips[0], nullptr);
}

// Three entries use up three of the four equals signs, so the reader goes on into the block and
// stops after FILE=. The only "{" is then behind it, and the block it looks for next never opens.
TEST_F(CharacterLoader, SoundOffWithThreeEntriesReadsTheClipsFromTheWrongPlace) {
    // The fourth "=" is FILE's inside the block; what follows is no playable clip.
    EXPECT_FALSE(Load(std::string("1\nATTACK=0\nDEATH=0\nDAMAGE=0\n") + kStand, 0));
    EXPECT_EQ(lastError, 15);
}

TEST_F(CharacterLoader, UnsafeNamesAreRefusedBeforeAnyFileIsOpened) {
    // A folder the escape would reach, so the refusal is not just a missing file.
    WriteFile("x/player.ini", WithBlocks(1, kStand));
    // Covers the empty name, the parent folder, both kinds of slash, a colon, and control
    // characters at the start and at the end of a name, DEL (0x7f) among them.
    const char* const refused[] = {"", "../x", "..", "a/b", "a\\b", "c:", "\x01", "Ken\x7f",
                                   "Ken\n"};
    for (const char* name : refused) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        EXPECT_FALSE(IsSafeCharacterName(name));
        notes_ = CharacterNotes{};
        EXPECT_FALSE(LoadCharacter(name, &character_, 0, &notes_));
        EXPECT_EQ(lastError, 13);
        // The error code is not enough here, since a missing description file also gives 13. The
        // empty list is what shows that the name was turned down before a path was tried.
        EXPECT_TRUE(notes_.opened.empty());
        EXPECT_EQ(character_.clips[0], nullptr);
    }
    // Null is tested on the name check alone and is not passed to LoadCharacter.
    EXPECT_FALSE(IsSafeCharacterName(nullptr));
    // Dots and spaces are allowed within a name, and so is a leading dot; what is refused above is
    // the name that is just "..".
    for (const char* name : {"Ken", "Strider", "Ken Masters", "v1.2", ".hidden"}) {
        EXPECT_TRUE(IsSafeCharacterName(name)) << name;
    }
}

// Called without notes, which are optional. The code is the same 13 that an unsafe name gives.
TEST_F(CharacterLoader, MissingDescriptionFileIsError13) {
    EXPECT_FALSE(LoadCharacter("Nobody", &character_, 0));
    EXPECT_EQ(lastError, 13);
}

// A refused file must leave the caller's record as it was, even when an earlier block in the file
// was good: in the cases that put kStand first, a playable clip 0 has been read before the error
// comes.
TEST_F(CharacterLoader, BlocksTheGameCannotPlayAreError15AndLeaveTheFighterAlone) {
    // The eight numbers of one frame, with a space at each end so that it can be joined to other
    // words.
    const std::string physics1 = " PHYSICS 0 0 1 1 0 0 0 0 ";
    struct Case {
        const char* what;
        std::string text;
        int withSound;
    };
    // A frame needs eight numbers, so AMOUNT=2 with one row has 8 of 16 and fails, and so does
    // raising AMOUNT from 1 to 2 after the row was read. The last column turns sound on for the
    // cases where the names of the sound entries are what is wrong.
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
    // Clip 0 points at a clip on the stack, as a marker that the loader must neither replace nor
    // free. For the same reason these records must not be passed to ReleaseCharacter.
    Character before{};
    AnimationClip kept;
    before.clips[0] = &kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that one case that changes the record does not make the
        // later ones fail as well.
        Character fighter = before;
        WriteCharacter("Broken", c.text);
        EXPECT_FALSE(LoadCharacter("Broken", &fighter, c.withSound));
        EXPECT_EQ(lastError, 15);
        EXPECT_EQ(fighter.clips[0], &kept);
        // No clip from a block that was read before the error may be left behind in the record.
        for (int clip = 1; clip < CLIP_COUNT; ++clip) EXPECT_EQ(fighter.clips[clip], nullptr);
    }
}

TEST_F(CharacterLoader, LenientFormsThatStillGiveAPlayableCharacter) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t standFrames;
    };
    // The block left unread in "count below the blocks" would be refused if it were read, as
    // AMOUNT=2 needs 16 numbers and it has one. That the file loads with one frame shows that
    // reading stops at the count. IDLE is no known word, so it goes to clip 0 and replaces STAND.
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
    // The index of "}" used as a size covers the bytes before it and leaves it out. The brace is
    // still there in memory, so a parser that read one byte too far would accept the data and fail
    // the first check. With close + 1 the brace is included.
    size_t close = text.rfind('}');
    EXPECT_FALSE(ParseCharacterData("Test", reinterpret_cast<const uint8_t*>(text.data()), close,
                                    &character_, 0));
    EXPECT_EQ(lastError, 15);
    EXPECT_TRUE(ParseCharacterData("Test", reinterpret_cast<const uint8_t*>(text.data()),
                                   close + 1, &character_, 0));
}

}  // namespace

namespace {

// The stub's decoded sizes are per game path.
std::string TexturePath(const std::string& file) { return "Characters\\Test\\" + file; }

// Adds the stub platform and some helpers to the loader fixture for the tests of the notes. A note
// has a line, an error mark and a cause: the index of an earlier note that it follows from, or -1
// when it stands on its own.
class CharacterNotesTest : public CharacterLoader {
protected:
    // The stub's settings are shared by the whole program, so each test starts by resetting them;
    // otherwise picture sizes or the device limit set by one test would reach the next.
    void SetUp() override {
        CharacterLoader::SetUp();
        StubReset();
    }
    // The note whose text holds `words`, or -1.
    int Find(const std::string& words) const {
        // The first match wins, so words that occur in several notes give the earliest. Callers
        // have to pick words that are particular to the note they mean.
        for (size_t i = 0; i < notes_.notes.size(); ++i) {
            if (notes_.notes[i].text.find(words) != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    }
    // Printed with failed checks, one note to a line with its severity, line and cause, so that a
    // wrong note can be seen without a debugger.
    std::string AllNotes() const {
        std::string all;
        for (const CharacterNotes::Note& note : notes_.notes) {
            all += (note.error ? "error " : "warning ") + std::to_string(note.line) + " <- " +
                   std::to_string(note.cause) + ": " + note.text + "\n";
        }
        return all;
    }
};

// The verdict is the loader's, with notes or without, and a note marked as an
// error is there exactly when the loader refused: the one reason it did.
TEST_F(CharacterNotesTest, TheOneErrorNoteIsThereExactlyWhenTheLoaderRefuses) {
    // Starts with a space and the seven letters of PHYSICS, so substr(8) leaves the numbers alone.
    // One case below uses this to write 16 numbers after a single PHYSICS.
    const std::string physics1 = " PHYSICS 0 0 1 1 0 0 0 0 ";
    const std::string sounds = "ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n";
    struct Case {
        const char* what;
        std::string text;
        int withSound;
        const char* refusal;  // words of the error note; null: the pack loads
    };
    // With PHYSICS one number short, the loader takes the 0.1 of SPEED=0.1 as the eighth number
    // and the pack loads. In 0.71875O the number ends at the letter O, which is skipped, so the
    // count of numbers is still right. An AMOUNT raised to 2 is accepted if a second PHYSICS then
    // gives all 16 numbers.
    const Case cases[] = {
        {"the example", kExample, 0, nullptr},
        {"the example with sound", kExample, 1, "ATTACK_1.wav is missing"},
        // Once an error note above a "playable" verdict: a letter after a
        // number, or a word among the numbers, is skipped and the numbers read on.
        {"a letter glued to a number",
         WithBlocks(1, "STAND { AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0.3 0.1 0.71875O 0.9 0 0 0 0 }"),
         0, nullptr},
        {"PHYSICS short, SPEED's number taken",
         WithBlocks(1, "STAND { AMOUNT=1 LOOPTIMES=1 PHYSICS 0 0 1 1 0 0 0 SPEED=0.1 }"), 0, nullptr},
        {"AMOUNT changed after PHYSICS, boxes read again",
         WithBlocks(1, "STAND { AMOUNT=1" + physics1 + "AMOUNT=2" + physics1 + physics1.substr(8) + "}"),
         0, nullptr},
        {"sound names no keywords, sound off", "1 FOO=1 BAR=2 BAZ=3 QUX=4\n" + std::string(kStand), 0,
         nullptr},
        {"sound names no keywords, sound on", "1 FOO=1 BAR=2 BAZ=3 QUX=4\n" + std::string(kStand), 1,
         "\"FOO\" is not a word the loader knows"},
        {"misspelt sound name, sound on", "1 ATACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n" + std::string(kStand),
         1, "did you mean ATTACK?"},
        {"three sound entries, sound off", "1\nATTACK=0\nDEATH=0\nDAMAGE=0\n" + std::string(kStand), 0,
         "is cut off"},
        {"three sound entries, sound on", "1\nATTACK=0\nDEATH=0\nDAMAGE=0\n" + std::string(kStand), 1,
         "sound entry 4"},
        {"no = before the end, sound on", "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT", 1, "no \"=\" before"},
        {"fewer than four =, sound off", "1 ATTACK=0 DEATH=0 DAMAGE=0", 0, "fewer than four \"=\""},
        {"empty file", "", 0, "fewer than four \"=\""},
        {"no number at all", "ATTACK= DEATH= DAMAGE= TAUNT= STAND { }", 0,
         "clip count at the head of the file is missing or 0"},
        {"a count of 0", WithBlocks(0, kStand), 0, "missing or 0"},
        {"no clip 0", WithBlocks(1, "ATTACK { AMOUNT=1 LOOPTIMES=1" + physics1 + "}"), 0,
         "no default clip"},
        {"AMOUNT 0", WithBlocks(1, "STAND { AMOUNT=0 LOOPTIMES=INF" + physics1 + "}"), 0,
         "PHYSICS comes before any AMOUNT"},
        {"no AMOUNT, no PHYSICS", WithBlocks(1, "STAND { LOOPTIMES=INF }"), 0, "has no frames"},
        {"no PHYSICS", WithBlocks(1, "STAND { FILE=\"s\" AMOUNT=1 LOOPTIMES=INF }"), 0,
         "has no PHYSICS"},
        {"too few numbers", WithBlocks(1, "STAND { AMOUNT=2" + physics1 + "}"), 0,
         "needs 16 PHYSICS numbers"},
        {"AMOUNT changed after PHYSICS", WithBlocks(1, "STAND { AMOUNT=1" + physics1 + "AMOUNT=2 }"), 0,
         "AMOUNT changes from 1 to 2 after PHYSICS"},
        {"absurd AMOUNT before PHYSICS", WithBlocks(1, "STAND { AMOUNT=100000" + physics1 + "}"), 0,
         "more frames than the loader accepts"},
        {"absurd AMOUNT, no PHYSICS", WithBlocks(1, "STAND { AMOUNT=100000 }"), 0,
         "more frames than the loader accepts"},
        {"cut before {", WithBlocks(2, std::string(kStand) + "ATTACK "), 0, "is cut off"},
        {"cut before }", WithBlocks(2, std::string(kStand) + "ATTACK { AMOUNT=1" + physics1), 0,
         "is cut off"},
        {"bad ATTACK word", WithBlocks(2, std::string(kStand) + "ATTACKS {}"), 0,
         "after ATTACK only LOW, MED or HIGH may follow; did you mean ATTACK?"},
        {"misspelt AMOUNT", WithBlocks(1, "STAND { AMOUTN=1 LOOPTIMES=1" + physics1 + "}"), 0,
         "PHYSICS comes before any AMOUNT"},
        {"words before the count", "STAND 1 " + sounds + kStand, 0, nullptr},
        {"unsafe name", "", 0, "cannot be a character name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseCharacter(&character_);
        // This case is picked out by its description, so the two strings must stay the same. It is
        // the one case that needs a different name rather than a different text.
        const bool unsafe = std::string(c.what) == "unsafe name";
        const char* name = unsafe ? "../Test" : "Test";
        WriteCharacter("Test", c.text);
        notes_ = CharacterNotes{};
        const bool loaded = LoadCharacter(name, &character_, c.withSound, &notes_);
        // Kept aside because the second load below sets lastError again.
        const int error = lastError;
        Character quiet{};
        // The same file is loaded again into a fresh record and without notes; verdict, error code
        // and flags must agree. Collecting notes may not change what the loader accepts.
        EXPECT_EQ(LoadCharacter(name, &quiet, c.withSound), loaded) << "the notes changed the verdict";
        EXPECT_EQ(lastError, error);
        EXPECT_EQ(quiet.clipFlags, character_.clipFlags);
        ReleaseCharacter(&quiet);

        EXPECT_EQ(loaded, c.refusal == nullptr) << AllNotes();
        // A refused file has exactly one error note, even if several things are wrong with it; the
        // rest are warnings.
        EXPECT_EQ(notes_.Errors(), loaded ? 0 : 1) << AllNotes();
        if (c.refusal != nullptr) {
            const int found = Find(c.refusal);
            // An assert, because Find gives -1 for no match and the next line uses the result as
            // an index.
            ASSERT_GE(found, 0) << AllNotes();
            EXPECT_TRUE(notes_.notes[found].error) << AllNotes();
        }
        for (size_t i = 0; i < notes_.notes.size(); ++i) {
            // A cause must come earlier in the list than the note itself, so following causes
            // moves towards the front and ends. The first note can therefore have no cause but -1.
            EXPECT_LT(notes_.notes[i].cause, static_cast<int>(i)) << AllNotes();
        }
    }
}

// One slip, one note at the top: what follows from it is folded under it.
TEST_F(CharacterNotesTest, SlipsSayWhatWasMeantAndTheirEffectsFoldUnderThem) {
    // Has all five keys with a speed and loop count above 0. Notes about a missing or zero SPEED
    // or LOOPTIMES then come from the block under test and not from this one.
    const std::string stand = "STAND { FILE=\"s\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }\n";
    struct Case {
        const char* what;
        std::string text;
        int withSound;
        const char* slip;    // words of the first note, which follows from nothing
        const char* effect;  // words of a note that follows from it
    };
    // With decimal commas, "0,3 0,1 0,7 0,9" is read as 0 3 0 1 0 7 0 9. That is already eight
    // numbers, so the four zeros meant for the attack box become the extra ones that are ignored.
    // LOOPTIME is a slip and not a match, because a word has to start with the whole key.
    const Case cases[] = {
        {"decimal comma in SPEED",
         WithBlocks(1, "STAND { FILE=\"s\" AMOUNT=1 LOOPTIMES=1 SPEED=0,1 PHYSICS 0 0 1 1 0 0 0 0 }"), 0,
         "SPEED=0,1 reads as 0: the comma is not a decimal point (write SPEED=0.1)",
         "SPEED is missing or 0"},
        {"decimal comma in SPEED, clip too short",
         WithBlocks(2, stand + "ATTACK { FILE=\"a\" AMOUNT=1 LOOPTIMES=1 SPEED=0,2 PHYSICS 0 0 1 1 0 0 0 0 }"),
         0, "SPEED=0,2 reads as 0", "ATTACK (1) is shorter than one pass"},
        {"decimal commas in PHYSICS",
         WithBlocks(1, "STAND { FILE=\"s\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0,3 0,1 0,7 0,9 0 0 0 0 }"),
         0, "0,3 is read as two numbers: the comma is not a decimal point (write 0.3)",
         "the extra ones are ignored"},
        {"misspelt header",
         WithBlocks(2, stand + "ATACKHIGH { FILE=\"h\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }"),
         0, "did you mean ATTACKHIGH?", "replaces block \"STAND\""},
        {"misspelt header, its clip missing",
         WithBlocks(3, stand + "ATTACK { FILE=\"a\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }" +
                           "ATACKHIGH { FILE=\"h\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }"),
         0, "did you mean ATTACKHIGH?", "no ATTACKHIGH (2) clip"},
        {"header in lower case",
         WithBlocks(2, stand + "damage { FILE=\"d\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }"),
         0, "header \"damage\" selects the default clip 0, not DAMAGE (5)", "no DAMAGE clip"},
        {"misspelt AMOUNT refuses",
         WithBlocks(1, "STAND { AMOUTN=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }"), 0,
         "\"AMOUTN\" is not one of FILE, AMOUNT, LOOPTIMES, SPEED, PHYSICS and is skipped; did you "
         "mean AMOUNT?",
         "PHYSICS comes before any AMOUNT"},
        {"misspelt LOOPTIMES",
         WithBlocks(1, "STAND { FILE=\"s\" AMOUNT=1 LOOPTIME=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }"), 0,
         "did you mean LOOPTIMES?", "LOOPTIMES is missing or 0"},
        {"PHYSICS short of numbers before SPEED",
         WithBlocks(1, "STAND { FILE=\"s\" AMOUNT=1 LOOPTIMES=1 PHYSICS 0 0 1 1 0 0 0 SPEED=0.1 }"), 0,
         "PHYSICS has 7 of its 8 numbers before SPEED", "SPEED is missing or 0"},
        {"three sound entries, sound on", "1\nATTACK=0\nDEATH=0\nDAMAGE=0\n" + stand, 1,
         "fewer than four sound entries", "sound entry 4"},
        {"three sound entries, sound off", "1\nATTACK=0\nDEATH=0\nDAMAGE=0\n" + stand, 0,
         "fewer than four sound entries", "is cut off"},
        {"a sound count missing", "1\nATTACK=\nDEATH=0\nDAMAGE=0\nTAUNT=0\n" + stand, 1,
         "sound entry ATTACK has no count after \"=\": the loader takes the next number",
         "sound entry 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseCharacter(&character_);
        // The verdict is not looked at: some of these files load and others are refused, and both
        // must explain themselves in the same way.
        Load(c.text, c.withSound);
        const int slip = Find(c.slip);
        const int effect = Find(c.effect);
        ASSERT_GE(slip, 0) << AllNotes();
        ASSERT_GE(effect, 0) << AllNotes();
        EXPECT_EQ(notes_.notes[slip].cause, -1) << AllNotes();
        // The root is compared and not the direct cause, as an effect may hang under another
        // effect. What counts is that the chain ends at the slip.
        EXPECT_EQ(notes_.RootOf(effect), static_cast<size_t>(slip)) << AllNotes();
    }
    // Words that are no slip of a key get no guess.
    ReleaseCharacter(&character_);
    // COLOUR is still reported as an unknown word, but it is not close enough to a key for a
    // suggestion; nor does the header IDLE get one.
    Load(WithBlocks(1, "IDLE { FILE=\"s\" COLOUR=\"red\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 "
                       "PHYSICS 0 0 1 1 0 0 0 0 }"));
    EXPECT_EQ(Find("did you mean"), -1) << AllNotes();
    EXPECT_GE(Find("\"COLOUR\" is not one of"), 0) << AllNotes();
}

// Every note names the line of player.ini it is about, whatever ends the lines.
TEST_F(CharacterNotesTest, NotesNameTheLineTheyAreAbout) {
    const std::string lines[] = {
        "3",                                        // 1
        "ATTACK=0",                                 // 2
        "DEATH=0",                                  // 3
        "DAMAGE=0",                                 // 4
        "TAUNT=-0",                                 // 5
        "STAND",                                    // 6
        "{",                                        // 7
        "  FILE=\"stand\"",                         // 8
        "  AMOUNT=1",                               // 9
        "  LOOPTIMES=1",                            // 10
        "  SPEED=0,1",                              // 11
        "  PHYSICS=0.3 0.1 -0.7 0.9 0 0 0 0",       // 12
        "}",                                        // 13
        "ATTAK",                                    // 14
        "{ FILE=\"punch\" AMOUNT=1 LOOPTIMES=1 SPEED=0.2",  // 15
        "  PHYSICS=0 0 1 1 0 0 0 0 0 }",            // 16
        "DAMAGE { AMOUNT=1 LOOPTIMS=1 SPEED=0.2 PHYSICS 0 0 1 1 0 0 0 0 }",  // 17
    };
    struct Expected {
        const char* words;
        uint32_t line;
    };
    const Expected expected[] = {
        {"sound entry TAUNT: the minus sign", 5},
        {"texture Characters/Test/punch.dds is missing", 15},
        {"SPEED=0,1 reads as 0", 11},
        {"-0.7 is read as 0.7", 12},
        {"did you mean ATTACK?", 14},
        {"replaces block \"STAND\"", 14},
        {"the extra ones are ignored", 16},
        {"did you mean LOOPTIMES?", 17},
        {"neither ATTACK nor ATTACKMED", 0},  // the pack as a whole
    };
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        std::string text;
        for (const std::string& line : lines) text += line + end;
        ReleaseCharacter(&character_);
        // The slips in this file cost clips and values but are no reason to refuse it, so it has
        // to load.
        ASSERT_TRUE(Load(text));
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.words);
            const int found = Find(e.words);
            ASSERT_GE(found, 0) << AllNotes();
            EXPECT_EQ(notes_.notes[found].line, e.line) << AllNotes();
        }
    }
}

// Sizes come from the pictures' headers: a picture larger than the device
// takes is an empty frame, and a pack whose pictures would pass the budget is
// refused before one of them is decoded.
TEST_F(CharacterNotesTest, PicturesLargerThanTheDeviceOrPastTheBudget) {
    // Marks a frame whose picture file is not written; it stands in the width, where no real size
    // is negative.
    constexpr int MISSING = -1;
    struct Case {
        const char* what;
        std::vector<StubSize> frames;  // {MISSING, 0}: no such file
        int largestSide;
        const char* refusal;           // null: the pack loads
        std::vector<bool> drawn;       // which frames get a texture, when it loads
        const char* said;              // words of a note, or null
    };
    // The budget counts four bytes for each pixel: 16384 x 8192 x 4 is exactly 512 MiB and passes,
    // and a further 1x1 picture goes over it. 16384 x 16384 comes to 1024 MiB, and five of them to
    // 5120 MiB, which no longer fits in 32 bits, so the sum needs a wider type. Pictures too large
    // for this device but not for every device still count.
    const Case cases[] = {
        {"small frames", {{64, 64}, {64, 64}}, 8192, nullptr, {true, true}, nullptr},
        {"one side over the device", {{8193, 16}, {64, 64}}, 8192, nullptr, {false, true},
         "is 8193x16, larger than the largest texture the display takes (8192 pixels a side): "
         "frame 1 of the default clip (0) is drawn empty"},
        {"a larger device takes it", {{8193, 16}, {64, 64}}, 16384, nullptr, {true, true}, nullptr},
        {"exactly the budget", {{16384, 8192}}, 16384, nullptr, {true}, nullptr},
        {"one pixel past the budget", {{16384, 8192}, {1, 1}}, 16384, "more than the 512 MiB", {},
         nullptr},
        // The verdict does not depend on the display the pack is tried on.
        {"past the budget, none on this device", {{16384, 16384}}, 8192, "1024 MiB decoded", {},
         nullptr},
        {"five bombs", {{16384, 16384}, {16384, 16384}, {16384, 16384}, {16384, 16384}, {16384, 16384}},
         16384, "5120 MiB decoded", {}, nullptr},
        {"beyond any device: not counted", {{16385, 16}, {64, 64}}, 8192, nullptr, {false, true},
         "is 16385x16"},
        {"a missing frame", {{MISSING, 0}, {64, 64}}, 8192, nullptr, {false, true},
         "texture Characters/Test/f_1.dds is missing or cannot be decoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseCharacter(&character_);
        StubReset();
        // Pictures written for an earlier case would still be on disk, and the case with a missing
        // frame would then find its f_1.dds.
        std::filesystem::remove_all(folder_.Path() / "Characters/Test");
        // Has to come after StubReset, which would undo it.
        Stub().largestTextureSide = c.largestSide;
        const size_t count = c.frames.size();
        // One row of eight numbers for each frame, so that a refusal comes from the pictures and
        // not from PHYSICS.
        std::string physics;
        for (size_t i = 0; i < count; ++i) physics += " 0 0 1 1 0 0 0 0";
        WriteCharacter("Test", WithBlocks(1, "STAND { FILE=\"f\" AMOUNT=" + std::to_string(count) +
                                                 " LOOPTIMES=1 SPEED=0.1 PHYSICS" + physics + " }"));
        std::vector<std::string> files;
        for (size_t i = 0; i < count; ++i) {
            // Follows the loader's naming: the bare name for one frame, and _1, _2 and so on for
            // several.
            const std::string file = count == 1 ? "f.dds" : "f_" + std::to_string(i + 1) + ".dds";
            files.push_back(TexturePath(file));
            if (c.frames[i].width == MISSING) continue;
            // The content does not matter, the file just has to exist. The size comes from the
            // stub's table, which is keyed by the game path with backslashes, while the file is
            // written with forward slashes.
            WriteFile("Characters/Test/" + file, "a picture");
            Stub().textureSizes[files.back()] = c.frames[i];
        }
        notes_ = CharacterNotes{};
        const bool loaded = LoadCharacter("Test", &character_, 0, &notes_);
        EXPECT_EQ(loaded, c.refusal == nullptr) << AllNotes();
        if (c.refusal != nullptr) {
            EXPECT_EQ(lastError, 15);
            const int found = Find(c.refusal);
            ASSERT_GE(found, 0) << AllNotes();
            EXPECT_TRUE(notes_.notes[found].error);
            EXPECT_TRUE(Stub().texturesLoaded.empty()) << "decoded before the budget was known";
            // Refused cases have an empty drawn list, so they must not reach the loop over the
            // frames below.
            continue;
        }
        ASSERT_TRUE(loaded);
        const AnimationClip* clip = character_.clips[CLIP_DEFAULT];
        ASSERT_NE(clip, nullptr);
        std::vector<std::string> decoded;
        // There is a slot for every frame, and a picture that is missing or too large leaves a
        // null there. The frames after it keep their places.
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(clip->textures[i] != nullptr, c.drawn[i]) << "frame " << i + 1;
            if (c.drawn[i]) decoded.push_back(files[i]);
        }
        // Only the pictures drawn are decoded at all.
        EXPECT_EQ(Stub().texturesLoaded, decoded);
        // The notes list the file of each frame, including those that were missing or too large to
        // draw.
        EXPECT_EQ(notes_.frameFiles[CLIP_DEFAULT], files);
        if (c.said != nullptr) {
            EXPECT_GE(Find(c.said), 0) << AllNotes();
        }
    }
}

}  // namespace
