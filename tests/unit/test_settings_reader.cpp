// The settings reader and its scanners, fed from memory and from real files.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../run_folder.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "settings/text_scan.h"
#include "shown_boxes.h"
#include "shell/errors.h"

namespace {

// One parse from fresh records; both taunts start bound to SPACE (57) so that
// a test can see whether the file unbinds them.
struct Parsed {
    Settings s;
    Fighter f1{};
    Fighter f2{};
    bool ok = false;
    // Starts at -1, which is neither 0 nor 14, the two results the cases expect, so a missed copy
    // of lastError would show up as a failure.
    ErrorCode error = -1;
    std::string boxes;  // what the message boxes wrote, one "CAPTION: text" per line
};

// Runs one text through the parser and gathers what it left behind. The records are cleared, the
// taunts preset and earlier boxes forgotten before the call, so what is found afterwards comes
// from this text or from the defaults. lastError is not assigned here, so a case that expects 0
// right after one that left 14 counts on the called code to reset it.
Parsed Parse(const std::string& text, uint8_t presetTaunt = 57) {
    Parsed p;
    ClearSettings(&p.s);
    p.f1.keys.taunt = presetTaunt;
    p.f2.keys.taunt = presetTaunt;
    ForgetBoxes();
    // The size is passed along because the data may hold a NUL byte in its middle, as in
    // NulEndsAText, where a length taken up to the first NUL would drop the rest.
    p.ok = ParseSettingsData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &p.s,
                             &p.f1.keys, &p.f2.keys);
    p.boxes = ShownBoxes();
    p.error = lastError;
    return p;
}

// The complete output of one box: caption, colon, text and line end. Cases compare it for
// equality, so a second box or a changed word fails them.
const std::string kNotFound = "GetKeyCode ERROR: Key name not found.\n";
const std::string kTooLong = "GetKeyCode ERROR: Key name too long to be valid.\n";

// One table row. The text is a std::string so that a row can give an explicit length: NulEndsAText
// passes 15, because a plain literal would be cut at its embedded NUL.
struct ReaderCase {
    const char* name;
    std::string text;
    ErrorCode error;      // lastError after the parse
    std::string boxes;    // exact box output expected
    std::function<void(const Parsed&)> check;
};

// One entry read from fresh records: the error, the boxes and the case's own check.
void ExpectRead(const ReaderCase& c) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.error, c.error);
    // Success and lastError must agree. A box alone is no failure: an unknown key name shows one,
    // yet the parse still returns true with error 0.
    EXPECT_EQ(p.ok, c.error == 0);
    EXPECT_EQ(p.boxes, c.boxes);
    c.check(p);
}

// Far more digits than an int32_t or a float can hold (FLT_MAX has 39), used to check that long
// runs are clamped.
const std::string k600Digits(600, '7');

TEST(SettingsReader, ReadsLeniently) {
    // Values are searched for, not demanded at once. With BITSPERPIXEL=abc the integer scan runs
    // on over the line end and the next key until it meets 75, so bitsPerPixel becomes 75, the
    // REFRESHRATE entry is used up and the refresh rate keeps its default of 60. The minus of -2.5
    // is skipped in the same way, leaving 2.5. Port 70000 keeps its low 16 bits, 4464. FULLSCREEN
    // is stored inverted, so yes gives windowed 0.
    const ReaderCase cases[] = {
        ReaderCase{"SpacesBeforeValues", "BACKGROUND=   \"sky.png\"\r\nBITSPERPIXEL=  32\r\nGRAVITY= 1.5", 0, "",
                   [](const Parsed& p) {
                       EXPECT_EQ(p.s.backgroundImage, "sky.png");
                       EXPECT_EQ(p.s.bitsPerPixel, 32);
                       EXPECT_EQ(p.s.gravity, 1.5f);
                   }},
        ReaderCase{"ScreenSizeWithX", "SCREEN_SIZE=800x600", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.screenWidth, 800u); EXPECT_EQ(p.s.screenHeight, 600u); }},
        ReaderCase{"ScreenSizeWithSpace", "SCREEN_SIZE=800 600", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.screenWidth, 800u); EXPECT_EQ(p.s.screenHeight, 600u); }},
        ReaderCase{"ScreenStartWithComma", "SCREEN_START=800,600", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.screenStartX, 800u); EXPECT_EQ(p.s.screenStartY, 600u); }},
        ReaderCase{"ScreenSizeOneNumberAtEnd", "SCREEN_SIZE=1024", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.screenWidth, 1024u); EXPECT_EQ(p.s.screenHeight, 480u); }},
        ReaderCase{"PlayModeLocalMixedCase", "PLAYMODE=Local", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.playMode, PLAYMODE_LOCAL); }},
        ReaderCase{"PlayModePrefixIsEnough", "PLAYMODE=clients", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.playMode, PLAYMODE_CLIENT); }},
        ReaderCase{"PlayModeServer", "playmode=SERVER\r\n", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.playMode, PLAYMODE_SERVER); }},
        ReaderCase{"PlayModeEmptyIsComputer", "PLAYMODE=\r\nGRAVITY=3", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.playMode, PLAYMODE_COMPUTER); EXPECT_EQ(p.s.gravity, 3.0f); }},
        ReaderCase{"PlayModeEmptyAtEndOfData", "PLAYMODE=", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.playMode, PLAYMODE_COMPUTER); }},
        ReaderCase{"IntegerSkipsIntoNextEntry", "BITSPERPIXEL=abc\r\nREFRESHRATE=75", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.bitsPerPixel, 75); EXPECT_EQ(p.s.refreshRate, 60u); }},
        ReaderCase{"NumberHasNoSign", "GRAVITY=-2.5", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 2.5f); }},
        ReaderCase{"NumberIsTheNearestFloat", "AIRCONTROL=2.45", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.airControl, 2.45f); }},
        ReaderCase{"LonePointIsZero", "AIRCONTROL=.", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.airControl, 0.0f); }},
        ReaderCase{"PortKeepsLow16Bits", "LOCALPORT=70000", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.localPort, 70000 & 0xFFFF); }},
        ReaderCase{"PortWithoutDigitsIsZero", "LOCALPORT=\r\n", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.localPort, 0); }},
        ReaderCase{"DottedServerName", "SERVERNAME=10.0.0.1", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.serverName, "10.0.0.1"); }},
        ReaderCase{"HyphenatedHostNameWhole", "SERVERNAME=game-box.lan\r\nGRAVITY=3", 0, "",
                   [](const Parsed& p) {
                       // Hyphens and points belong to a host name and the line end closes it, so
                       // GRAVITY is still read as an entry of its own. An underscore is not part
                       // of the name: in the next case a-b is kept and the remainder makes the
                       // parse fail with 14.
                       EXPECT_EQ(p.s.serverName, "game-box.lan");
                       EXPECT_EQ(p.s.gravity, 3.0f);
                   }},
        ReaderCase{"HostNameEndsAtUnderscore", "SERVERNAME=a-b_c", 14, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.serverName, "a-b"); }},
        ReaderCase{"QuotedHostNameIsRefused", "SERVERNAME=\"game-box\"", 14, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.serverName, ""); }},
        ReaderCase{"QuotedValueAcrossLines", "PLAYER1=\"Ken\r\nJr\"\r\n", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.player1Character, "Ken\r\nJr"); }},
        ReaderCase{"UnquotedTakesNextQuotedText", "BACKGROUND=bg.bmp\r\nPLAYER1=\"Ryu\"", 0, "",
                   [](const Parsed& p) {
                       // The search for an opening quote passes over bg.bmp and finds the one in
                       // the PLAYER1 entry. That entry is used up by it, which is why
                       // player1Character keeps its default.
                       EXPECT_EQ(p.s.backgroundImage, "Ryu");
                       EXPECT_EQ(p.s.player1Character, "Strider");
                   }},
        ReaderCase{"UnclosedQuoteRunsToEnd", "PLAYERNAME=\"Ann", 0, "",
                   [](const Parsed& p) { EXPECT_TRUE(p.s.hasPlayerName); EXPECT_EQ(p.s.playerName, "Ann"); }},
        ReaderCase{"EmptyPlayerNameDiffersFromNone", "PLAYERNAME=\"\"", 0, "",
                   [](const Parsed& p) { EXPECT_TRUE(p.s.hasPlayerName); EXPECT_EQ(p.s.playerName, ""); }},
        ReaderCase{"NulEndsAText", std::string("PLAYER2=\"ab\0cd\"", 15), 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.player2Character, "ab"); }},
        ReaderCase{"YesNoInAnyCase", "FULLSCREEN=YES\r\nPLAYSOUND=No", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.windowed, 0); EXPECT_EQ(p.s.playSound, 0); }},
        ReaderCase{"YesPrefixMeansYes", "fullscreen=yesterday\r\nPLAYSOUND=", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.windowed, 0); EXPECT_EQ(p.s.playSound, 0); }},
        ReaderCase{"KeysInLowerCase", "background=\"night.bmp\"\r\nplayer1_right=f10", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.backgroundImage, "night.bmp"); EXPECT_EQ(p.f1.keys.right, 68); }},
        ReaderCase{"LastDuplicateWins", "GRAVITY=1\r\nGRAVITY=2\r\nQUIT=A\r\nQUIT=B", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 2.0f); EXPECT_EQ(p.s.quitKey, 48); }},
        ReaderCase{"HighBytesSeparateEntries", "\xff\xfeGRAVITY=3\x80\x81", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 3.0f); }},
        ReaderCase{"TrailingLineEndsAndSpaces", "GRAVITY=3\r\n\r\n   ", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 3.0f); }},
    };
    for (const ReaderCase& c : cases) ExpectRead(c);
}

TEST(SettingsReader, ReadsKeyNames) {
    // Key names turn into the codes stored in the bindings, and a digit here is a name, not a
    // number: PAUSE=0 stores 11. An empty name stores 0, which shows against the preset 57. An
    // unknown or overlong name shows a box and leaves the default binding, and the parse goes on
    // to the next entry and still succeeds.
    const ReaderCase cases[] = {
        ReaderCase{"DigitsAreNames", "PAUSE=0\r\nPLAYER2_UP=NUMPAD0", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.pauseKey, 11); EXPECT_EQ(p.f2.keys.up, 82); }},
        ReaderCase{"UnderscoreNamesWhole", "PLAYER1_LEFT=OEM_102\r\nQUIT=abnt_c1\r\nPLAYER2_DOWN=ABNT_C2", 0, "",
                   [](const Parsed& p) {
                       // The underscore and the digits after it must be read as part of the name.
                       // OEM on its own is not a key name, as the last case of this table shows
                       // with its box.
                       EXPECT_EQ(p.f1.keys.left, 86);
                       EXPECT_EQ(p.s.quitKey, 115);
                       EXPECT_EQ(p.f2.keys.down, 126);
                   }},
        ReaderCase{"SpacedNameWhole", "PLAYER1_UP=PREVTRA CK\r\nGRAVITY=3", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.f1.keys.up, 144); EXPECT_EQ(p.s.gravity, 3.0f); }},
        ReaderCase{"EmptyNameUnbinds", "PLAYER1_TAUNT=\r\nPLAYER2_TAUNT=", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.f1.keys.taunt, 0); EXPECT_EQ(p.f2.keys.taunt, 0); }},
        ReaderCase{"UnknownNameKeepsBinding", "PLAYER1_UP=NOSUCHKEY\r\nGRAVITY=3", 0, kNotFound,
                   [](const Parsed& p) { EXPECT_EQ(p.f1.keys.up, 87); EXPECT_EQ(p.s.gravity, 3.0f); }},
        ReaderCase{"LongNameIsRefused", "PLAYER2_LEFT=ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, kTooLong,
                   [](const Parsed& p) { EXPECT_EQ(p.f2.keys.left, 65); }},
        // Not one of the whole names: the name is OEM, then 1022 meets the key lookup.
        ReaderCase{"UnderscoreNameWithMoreDigits", "PLAYER1_LEFT=OEM_1022", 14, kNotFound,
                   [](const Parsed& p) { EXPECT_EQ(p.f1.keys.left, 65); }},
    };
    for (const ReaderCase& c : cases) ExpectRead(c);
}

TEST(SettingsReader, RefusesWhatIsNotAKey) {
    // An unknown word stops the parse with 14, but what was stored before it stays. In
    // CharacterFileWord GRAVITY becomes 3, ATTACK is refused, and AIRCONTROL after it is not
    // reached and keeps 0.5. In SecondPoint the number ends before the second point, so 1.2 is
    // stored before the rest is refused.
    const ReaderCase cases[] = {
        ReaderCase{"CommentLine", "; my settings\r\nGRAVITY=3", 14, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 2.45f); }},
        ReaderCase{"CharacterFileWord", "GRAVITY=3\r\nATTACK=1\r\nAIRCONTROL=2", 14, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 3.0f); EXPECT_EQ(p.s.airControl, 0.5f); }},
        ReaderCase{"SpacesAroundEquals", "FULLSCREEN = yes", 14, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.windowed, 1); }},
        ReaderCase{"SecondPoint", "GRAVITY=1.2.3", 14, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 1.2f); }},
        ReaderCase{"KeyPrefixIsNotAKey", "GRAV=3", 14, "", [](const Parsed&) {}},
    };
    for (const ReaderCase& c : cases) ExpectRead(c);
}

TEST(SettingsReader, KeepsValuesInTheirLimits) {
    // Oversized values are clamped without an error. In SaturatedPort the number is first held at
    // INT32_MAX, 0x7FFFFFFF, whose low 16 bits are 0xFFFF; masking the unclamped 99999999999 would
    // give 0xE7FF instead. TinyNumberIsZero is 1e-81, below the smallest float, so it rounds to 0.
    const ReaderCase cases[] = {
        ReaderCase{"LongQuotedTextIsCut", "PLAYER1=\"" + std::string(600, 'a') + "\"\r\nGRAVITY=3", 0, "",
                   [](const Parsed& p) {
                       // The text is cut but still read up to its closing quote. If the scan
                       // stopped at the limit, the leftover letters would be taken for a key and
                       // GRAVITY would not be reached.
                       EXPECT_EQ(p.s.player1Character, std::string(QUOTED_TEXT_LIMIT, 'a'));
                       EXPECT_EQ(p.s.gravity, 3.0f);
                   }},
        ReaderCase{"LongDigitRunSaturates", "BITSPERPIXEL=" + k600Digits + "\r\nREFRESHRATE=75", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.bitsPerPixel, INT32_MAX); EXPECT_EQ(p.s.refreshRate, 75u); }},
        ReaderCase{"TwelveDigitsSaturate", "REFRESHRATE=123456789012", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.refreshRate, static_cast<uint32_t>(INT32_MAX)); }},
        ReaderCase{"SaturatedPort", "LOCALPORT=99999999999", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.localPort, 0xFFFF); }},
        ReaderCase{"LongNumberIsFinite", "GRAVITY=" + k600Digits + "\r\nAIRCONTROL=2", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, FLT_MAX); EXPECT_EQ(p.s.airControl, 2.0f); }},
        ReaderCase{"TinyNumberIsZero", "GRAVITY=." + std::string(80, '0') + "1", 0, "",
                   [](const Parsed& p) { EXPECT_EQ(p.s.gravity, 0.0f); }},
        ReaderCase{"LongHostNameIsCut", "SERVERNAME=" + std::string(100, 'h') + "\r\nGRAVITY=3", 0, "",
                   [](const Parsed& p) {
                       // The surplus letters of the host name are skipped as well, so the entry on
                       // the next line still counts.
                       EXPECT_EQ(p.s.serverName, std::string(HOST_NAME_LIMIT, 'h'));
                       EXPECT_EQ(p.s.gravity, 3.0f);
                   }},
    };
    for (const ReaderCase& c : cases) ExpectRead(c);
}

// The full set of defaults, written as literal numbers so that a changed default fails here. The
// same key codes are expected for both fighters.
void ExpectDefaults(const Settings& s, const Fighter& f1, const Fighter& f2) {
    EXPECT_EQ(s.playMode, 0);
    EXPECT_EQ(s.screenWidth, 640u);
    EXPECT_EQ(s.screenHeight, 480u);
    EXPECT_EQ(s.screenStartX, 100u);
    EXPECT_EQ(s.screenStartY, 100u);
    EXPECT_EQ(s.bitsPerPixel, 8);
    EXPECT_EQ(s.refreshRate, 60u);
    EXPECT_EQ(s.pauseKey, 80);
    EXPECT_EQ(s.quitKey, 27);
    EXPECT_EQ(s.gravity, 2.45f);
    EXPECT_EQ(s.airControl, 0.5f);
    EXPECT_EQ(s.player1Character, "Strider");
    EXPECT_EQ(s.player2Character, "Ken");
    EXPECT_EQ(s.backgroundSound, "strider.wav");
    EXPECT_EQ(s.serverName, "");
    // The flag tells a missing player name from an empty one, which playerName alone cannot do.
    EXPECT_FALSE(s.hasPlayerName);
    EXPECT_EQ(s.backgroundImage, "background.bmp");
    EXPECT_EQ(s.localPort, 12000);
    EXPECT_EQ(s.windowed, 1);
    EXPECT_EQ(s.playSound, 1);
    for (const Fighter* f : {&f1, &f2}) {
        const KeyBindings& k = f->keys;
        EXPECT_EQ(k.attackHigh, 3);
        EXPECT_EQ(k.attackLow, 1);
        EXPECT_EQ(k.attackMed, 2);
        EXPECT_EQ(k.attack, 16);
        EXPECT_EQ(k.taunt, 0);
        EXPECT_EQ(k.right, 68);
        EXPECT_EQ(k.left, 65);
        EXPECT_EQ(k.down, 83);
        EXPECT_EQ(k.up, 87);
    }
}

TEST(SettingsReader, EmptyDataGivesExactlyTheDefaults) {
    // Passes 0 in place of the usual 57, so that the taunts begin at the 0 that ExpectDefaults
    // looks for.
    const Parsed p = Parse("", 0);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.boxes, "");
    ExpectDefaults(p.s, p.f1, p.f2);
    uint32_t gravityBits;
    // Copying the bytes is the defined way to see a float's bits. 2.45 is 1.225 times 2, and its
    // fraction 0.225 times 2^23 is 1887436.8, which rounds up to 0x1CCCCD and gives 0x401CCCCD.
    std::memcpy(&gravityBits, &p.s.gravity, sizeof gravityBits);
    EXPECT_EQ(gravityBits, 0x401CCCCDu);
}

TEST(SettingsReader, KeyAtTheVeryEndHasAnEmptyValue) {
    // No separator and no value: nothing is read past the data.
    const Parsed p = Parse("GRAVITY");
    EXPECT_TRUE(p.ok);
    // A number without digits leaves the target alone, so the default stays. An empty LOCALPORT
    // behaves differently and becomes 0, as PortWithoutDigitsIsZero shows.
    EXPECT_EQ(p.s.gravity, 2.45f);
}

// The scanners on their own, as the character reader uses them.
TEST(SettingsScanners, OffsetsAndUntouchedTargets) {
    auto bytes = [](const char* s) { return reinterpret_cast<const uint8_t*>(s); };
    // Integers are read without a sign, so -7 cannot come from the text and proves that the target
    // was left untouched.
    int32_t integer = -7;
    // The result is the offset just past the last digit used: 12 sits at offsets 2 and 3, so 4. A
    // result of 0 means that no digit was found.
    EXPECT_EQ(ReadInteger(bytes("ab12cd"), 6, &integer), 4u);
    EXPECT_EQ(integer, 12);
    integer = -7;
    EXPECT_EQ(ReadInteger(bytes("abc"), 3, &integer), 0u);
    EXPECT_EQ(integer, -7);
    // The length bounds the scan: the digit beyond it is not seen.
    EXPECT_EQ(ReadInteger(bytes("ab9"), 2, &integer), 0u);

    float number = -1.0f;
    // The second point ends the number, so the scan stops at offset 4 with 1.2 read.
    EXPECT_EQ(ReadNumber(bytes("x1.2.3"), 6, &number), 4u);
    EXPECT_EQ(number, 1.2f);
    number = -1.0f;
    EXPECT_EQ(ReadNumber(bytes("  "), 2, &number), 0u);
    EXPECT_EQ(number, -1.0f);
    EXPECT_EQ(ReadNumber(bytes("5."), 2, &number), 2u);
    EXPECT_EQ(number, 5.0f);

    std::string text = "old";
    // Unlike the number scanners, this one returns the offset of the last character it used, the
    // closing quote at 5, and not the one after it. A caller that goes on from there has to step
    // over the quote itself.
    EXPECT_EQ(ReadQuotedCopy(bytes("  \"ab\"x"), 7, &text), 5u);  // on the closing quote
    EXPECT_EQ(text, "ab");
    text = "old";
    EXPECT_EQ(ReadQuotedCopy(bytes("none"), 4, &text), 0u);
    EXPECT_EQ(text, "old");
    // With no closing quote the result is the length of the data, here 1, and the target becomes
    // empty. That differs from finding no quote at all, which returns 0 and keeps the old text.
    EXPECT_EQ(ReadQuotedCopy(bytes("\""), 1, &text), 1u);  // a lone quote at the end
    EXPECT_EQ(text, "");
}

TEST(SettingsScanners, FindKeywordWholeWordsAnyCase) {
    // The index is the word's place among the keywords and -1 means no match. PLAYER and PLAYER1_
    // are there to show that neither a shortened nor a lengthened keyword is accepted.
    struct Case {
        const char* word;
        int index;
    } cases[] = {{"background", 0}, {"Player1", 3}, {"PLAYER1_", -1}, {"PLAYER", -1},
                 {"serverName", 35}, {"SHIFT", 36}, {"taunt", 55}, {"", -1}};
    for (const Case& c : cases) {
        // Printing the word as a std::string puts quotes around it, so the empty word is visible
        // in a failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(c.word)));
        EXPECT_EQ(FindKeyword(c.word, std::strlen(c.word)), c.index);
    }
    // Only `length` bytes are the word.
    EXPECT_EQ(FindKeyword("GRAVITYX", 7), 7);
}

// LoadSettings and ReadWholeFile on real files, each test in its own folder.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so the bare file names used below
        // are not written into whatever folder the run started in. TearDown still runs.
        ASSERT_TRUE(folder_.Enter("quelm_settings"));
        ClearSettings(&s_);
    }
    void TearDown() override { folder_.Leave(); }
    static void Write(const char* name, const std::string& bytes) {
        // Binary mode keeps CR LF pairs and other bytes as given on every platform. The temporary
        // stream closes at the end of the statement, so the file is complete before a test loads
        // it.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    RunFolder folder_;
    Settings s_;
    Fighter f1_{};
    Fighter f2_{};
};

TEST_F(SettingsFile, MissingFileFailsWithoutDefaults) {
    // A value that is neither the cleared 0 nor the default 2.45 shows that a failed load writes
    // nothing into the settings.
    s_.gravity = 9.0f;
    EXPECT_FALSE(LoadSettings(&s_, &f1_.keys, &f2_.keys));
    EXPECT_EQ(lastError, 12);
    EXPECT_EQ(s_.gravity, 9.0f);
    EXPECT_EQ(s_.screenWidth, 0u);
    EXPECT_EQ(f1_.keys.up, 0);
}

TEST_F(SettingsFile, ReadsTheFileAndResetsLastError) {
    Write("quelm.ini", "GRAVITY=4.5\r\nPLAYER2_ATTACK=W");
    // A stale error from earlier work; a successful load must replace it with 0.
    lastError = 22;
    EXPECT_TRUE(LoadSettings(&s_, &f1_.keys, &f2_.keys));
    EXPECT_EQ(lastError, 0);
    EXPECT_EQ(s_.gravity, 4.5f);
    EXPECT_EQ(f2_.keys.attack, 17);
    EXPECT_EQ(s_.player1Character, "Strider");
}

TEST_F(SettingsFile, EmptyFileSucceeds) {
    Write("quelm.ini", "");
    EXPECT_TRUE(LoadSettings(&s_, &f1_.keys, &f2_.keys));
    ExpectDefaults(s_, f1_, f2_);
}

TEST_F(SettingsFile, CorruptFileGives14) {
    // The space ends the first entry, so gravity is stored before DEATH is refused.
    Write("quelm.ini", "GRAVITY=3 DEATH=1");
    EXPECT_FALSE(LoadSettings(&s_, &f1_.keys, &f2_.keys));
    EXPECT_EQ(lastError, 14);
    EXPECT_EQ(s_.gravity, 3.0f);
}

TEST_F(SettingsFile, ReadWholeFileGivesEveryByte) {
    std::string bytes(70000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values, including NUL, CR and LF, so
    // translated line ends or a stop at a zero byte would be noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    Write("data.bin", bytes);
    FileData data;
    ASSERT_TRUE(ReadWholeFile("data.bin", &data));
    // The sizes must match before memcmp, which would otherwise read past the shorter buffer.
    ASSERT_EQ(data.size, bytes.size());
    EXPECT_EQ(std::memcmp(data.bytes, bytes.data(), bytes.size()), 0);
    // Releases the first buffer before data is handed to ReadWholeFile again.
    FreeFileData(&data);
    EXPECT_EQ(data.bytes, nullptr);
    EXPECT_FALSE(ReadWholeFile("absent.bin", &data));
    // A folder opens on some systems but cannot be read as a file.
    std::filesystem::create_directory("folder");
    EXPECT_FALSE(ReadWholeFile("folder", &data));
}

}  // namespace
