// The settings writer: its exact text, the save on disk, and that what it
// writes reads back to the same settings without a box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../run_folder.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "settings/text_scan.h"
#include "shown_boxes.h"
#include "shell/errors.h"

namespace {

// The settings and both fighters that a writer test works on. Settings is not given a value here,
// so a Records is filled by Defaults or ParseInto before it is read.
struct Records {
    Settings s;
    Fighter f1{};
    Fighter f2{};
};

// Brings the records to the program's defaults. Clearing has to come first, since it would wipe
// defaults that were already set.
void Defaults(Records* r) {
    ClearSettings(&r->s);
    r->f1 = Fighter{};
    r->f2 = Fighter{};
    SetDefaultSettings(&r->s, &r->f1.keys, &r->f2.keys);
}

// Parses `text` into fresh records; `boxes` gets what any message box wrote.
bool ParseInto(const std::string& text, Records* r, std::string* boxes) {
    // Starting from cleared records means that a setting the text fails to carry cannot survive
    // from an earlier use and pass as a round trip.
    ClearSettings(&r->s);
    r->f1 = Fighter{};
    r->f2 = Fighter{};
    ForgetBoxes();
    const bool ok = ParseSettingsData(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                      &r->s, &r->f1.keys, &r->f2.keys);
    *boxes = ShownBoxes();
    return ok;
}

// The expected file for untouched defaults, compared byte for byte. Key codes appear as names:
// pause code 80 is NUMPAD2, quit code 27 is RBRACKET, and the unbound taunt 0 is an empty value.
// Numbers with a fraction carry six decimals, and windowed 1 is written as FULLSCREEN=no. Lines
// end in CR LF except the last, so a server name can be appended directly.
const char kDefaultText[] =
    "BACKGROUND=\"background.bmp\"\r\n"
    "BGSOUND=\"strider.wav\"\r\n"
    "BITSPERPIXEL=8\r\n"
    "PLAYER1=\"Strider\"\r\n"
    "PLAYER2=\"Ken\"\r\n"
    "AIRCONTROL=0.500000\r\n"
    "FULLSCREEN=no\r\n"
    "GRAVITY=2.450000\r\n"
    "PAUSE=NUMPAD2\r\n"
    "PLAYER1_ATTACKHIGH=2\r\n"
    "PLAYER1_ATTACKLOW=ESCAPE\r\n"
    "PLAYER1_ATTACKMED=1\r\n"
    "PLAYER1_ATTACK=Q\r\n"
    "PLAYER1_TAUNT=\r\n"
    "PLAYER1_RIGHT=F10\r\n"
    "PLAYER1_LEFT=F7\r\n"
    "PLAYER1_DOWN=DECIMAL\r\n"
    "PLAYER1_UP=F11\r\n"
    "PLAYER2_ATTACKHIGH=2\r\n"
    "PLAYER2_ATTACKLOW=ESCAPE\r\n"
    "PLAYER2_ATTACKMED=1\r\n"
    "PLAYER2_ATTACK=Q\r\n"
    "PLAYER2_TAUNT=\r\n"
    "PLAYER2_RIGHT=F10\r\n"
    "PLAYER2_LEFT=F7\r\n"
    "PLAYER2_DOWN=DECIMAL\r\n"
    "PLAYER2_UP=F11\r\n"
    "QUIT=RBRACKET\r\n"
    "LOCALPORT=12000\r\n"
    "PLAYSOUND=yes\r\n"
    "PLAYERNAME=\"\"\r\n"
    "PLAYMODE=\r\n"
    "REFRESHRATE=60\r\n"
    "SCREEN_SIZE=640x480\r\n"
    "SCREEN_START=100x100\r\n"
    "SERVERNAME=";

TEST(SettingsWriter, DefaultsGiveTheExactText) {
    Records r;
    Defaults(&r);
    EXPECT_EQ(BuildSettingsText(r.s, r.f1.keys, r.f2.keys), kDefaultText);
}

// The words and numbers that depend on a value, one line each.
TEST(SettingsWriter, ValueDependentLines) {
    // Each row changes one setting in fresh defaults; the lambdas capture nothing, so they fit a
    // plain function pointer. The size 3000000000 does not fit a signed 32-bit number and port
    // 65535 does not fit a signed 16-bit one, so a signed conversion would show. Key code 84 has
    // no name and is written as an empty value, the same as an unbound key.
    struct Case {
        const char* name;
        void (*change)(Records*);
        const char* line;  // must appear in the text, line end included unless last
    } cases[] = {
        {"client", [](Records* r) { r->s.playMode = PLAYMODE_CLIENT; }, "\r\nPLAYMODE=client\r\n"},
        {"server", [](Records* r) { r->s.playMode = PLAYMODE_SERVER; }, "\r\nPLAYMODE=server\r\n"},
        {"otherNegative", [](Records* r) { r->s.playMode = -9; }, "\r\nPLAYMODE=server\r\n"},
        {"local", [](Records* r) { r->s.playMode = PLAYMODE_LOCAL; }, "\r\nPLAYMODE=local\r\n"},
        {"computer", [](Records* r) { r->s.playMode = PLAYMODE_COMPUTER; }, "\r\nPLAYMODE=\r\n"},
        {"fullScreen", [](Records* r) { r->s.windowed = 0; }, "\r\nFULLSCREEN=yes\r\n"},
        {"anyNonZeroIsWindowed", [](Records* r) { r->s.windowed = 7; }, "\r\nFULLSCREEN=no\r\n"},
        {"soundOff", [](Records* r) { r->s.playSound = 0; }, "\r\nPLAYSOUND=no\r\n"},
        {"highPort", [](Records* r) { r->s.localPort = 65535; }, "\r\nLOCALPORT=65535\r\n"},
        {"playerName", [](Records* r) { r->s.hasPlayerName = true; r->s.playerName = "Ann"; },
         "\r\nPLAYERNAME=\"Ann\"\r\n"},
        {"sixDecimals", [](Records* r) { r->s.gravity = 1.0f / 3.0f; }, "\r\nGRAVITY=0.333333\r\n"},
        {"bigSize", [](Records* r) { r->s.screenWidth = 3000000000u; }, "\r\nSCREEN_SIZE=3000000000x480\r\n"},
        {"unnamedCode", [](Records* r) { r->f2.keys.up = 84; }, "\r\nPLAYER2_UP=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        Defaults(&r);
        c.change(&r);
        // The searched text includes the line ends on both sides, so it matches a whole line and
        // not the tail of a longer key or the start of a longer value.
        EXPECT_NE(BuildSettingsText(r.s, r.f1.keys, r.f2.keys).find(c.line), std::string::npos);
    }
}

TEST(SettingsWriter, EndsWithTheServerName) {
    Records r;
    Defaults(&r);
    r.s.serverName = "host.example";
    const std::string text = BuildSettingsText(r.s, r.f1.keys, r.f2.keys);
    const std::string tail = "\r\nSERVERNAME=host.example";
    // Without this check a text shorter than the tail would make the unsigned subtraction below
    // wrap around, and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// A line longer than the buffer ever keeps free is still written whole.
TEST(SettingsWriter, LinesLongerThanTheBufferAreWrittenWhole) {
    Records r;
    Defaults(&r);
    // 5000 letters are more than the reader would keep, so this text is compared directly and not
    // parsed back.
    r.s.backgroundImage = std::string(5000, 'b');
    r.s.serverName = std::string(3000, 'h');
    const std::string defaults = kDefaultText;
    // Points just past the first CR LF. The BACKGROUND line is 27 characters, so this is 29, and
    // the expected text takes the remaining default lines from there. The server name can simply
    // be added at the end because SERVERNAME= closes the defaults.
    const size_t firstLineEnd = defaults.find("\r\n") + 2;
    EXPECT_EQ(BuildSettingsText(r.s, r.f1.keys, r.f2.keys),
              "BACKGROUND=\"" + r.s.backgroundImage + "\"\r\n" + defaults.substr(firstLineEnd) +
                  r.s.serverName);
}

// Every binding to every code that has a name, and the unbound code 0, comes back.
TEST(SettingsWriter, EveryKeyCodeRoundTripsWithoutABox) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        // A code without a name is written as an empty value and would come back as 0, so it
        // cannot round trip. Code 0 is let through because empty is exactly how it is meant to be
        // saved.
        if (code != 0 && KeyNameTable[code][0] == '\0') continue;
        SCOPED_TRACE(testing::Message() << "code " << code);
        Records r;
        Defaults(&r);
        const uint8_t c = static_cast<uint8_t>(code);
        r.s.pauseKey = r.s.quitKey = c;
        // Sets the nine bindings of both fighters to the same code, so one pass tries that code
        // under each key word of the file.
        for (Fighter* f : {&r.f1, &r.f2}) f->keys = KeyBindings{c, c, c, c, c, c, c, c, c};
        Records back;
        std::string boxes;
        EXPECT_TRUE(ParseInto(BuildSettingsText(r.s, r.f1.keys, r.f2.keys), &back, &boxes));
        EXPECT_EQ(boxes, "");
        EXPECT_EQ(back.s.pauseKey, c);
        EXPECT_EQ(back.s.quitKey, c);
        for (const Fighter* f : {&back.f1, &back.f2}) {
            const KeyBindings& k = f->keys;
            const uint8_t got[] = {k.attackHigh, k.attackLow, k.attackMed, k.attack, k.taunt,
                                   k.right,      k.left,      k.down,      k.up};
            for (uint8_t g : got) EXPECT_EQ(g, c);
        }
    }
}

// Values far from the defaults, texts at the reader's limit (which also makes the
// text outgrow its first buffers several times).
TEST(SettingsWriter, EverySettingRoundTrips) {
    Records r;
    Defaults(&r);
    r.s.playMode = PLAYMODE_LOCAL;
    r.s.screenWidth = 1920;
    r.s.screenHeight = 1080;
    // Zero differs from the default of 100, so it comes back only if it is really written and
    // read.
    r.s.screenStartX = 0;
    r.s.screenStartY = 7;
    r.s.bitsPerPixel = 32;
    r.s.refreshRate = 144;
    // 3.75 and 0.125 are exact both in binary and in six decimals, so they can be compared for
    // equality. A value such as 1/3 is written as 0.333333 and would come back changed.
    r.s.gravity = 3.75f;
    r.s.airControl = 0.125f;
    r.s.backgroundImage = std::string(QUOTED_TEXT_LIMIT, 'b');
    r.s.backgroundSound = std::string(QUOTED_TEXT_LIMIT, 's');
    r.s.player1Character = std::string(QUOTED_TEXT_LIMIT, '1');
    // A line break inside quotes must survive, because the reader goes on to the closing quote and
    // not to the end of the line.
    r.s.player2Character = "Two words\r\nand a line";
    r.s.hasPlayerName = true;
    r.s.playerName = std::string(QUOTED_TEXT_LIMIT, 'n');
    r.s.serverName = "10.0.0.1";
    r.s.localPort = 65535;
    r.s.windowed = 0;
    r.s.playSound = 0;
    // Only the first fighter gets a taunt key; the second stays at 0, so mixing up the two
    // players' lines would be noticed.
    r.f1.keys.taunt = 57;

    const std::string text = BuildSettingsText(r.s, r.f1.keys, r.f2.keys);
    // The longest text must stand in the file uncut, with its closing quote and line end.
    EXPECT_NE(text.find("PLAYER1=\"" + r.s.player1Character + "\"\r\n"), std::string::npos);
    Records back;
    std::string boxes;
    ASSERT_TRUE(ParseInto(text, &back, &boxes));
    EXPECT_EQ(boxes, "");
    EXPECT_EQ(back.s.playMode, r.s.playMode);
    EXPECT_EQ(back.s.screenWidth, r.s.screenWidth);
    EXPECT_EQ(back.s.screenHeight, r.s.screenHeight);
    EXPECT_EQ(back.s.screenStartX, r.s.screenStartX);
    EXPECT_EQ(back.s.screenStartY, r.s.screenStartY);
    EXPECT_EQ(back.s.bitsPerPixel, r.s.bitsPerPixel);
    EXPECT_EQ(back.s.refreshRate, r.s.refreshRate);
    EXPECT_EQ(back.s.gravity, r.s.gravity);
    EXPECT_EQ(back.s.airControl, r.s.airControl);
    EXPECT_EQ(back.s.backgroundImage, r.s.backgroundImage);
    EXPECT_EQ(back.s.backgroundSound, r.s.backgroundSound);
    EXPECT_EQ(back.s.player1Character, r.s.player1Character);
    EXPECT_EQ(back.s.player2Character, r.s.player2Character);
    EXPECT_TRUE(back.s.hasPlayerName);
    EXPECT_EQ(back.s.playerName, r.s.playerName);
    EXPECT_EQ(back.s.serverName, r.s.serverName);
    EXPECT_EQ(back.s.localPort, r.s.localPort);
    EXPECT_EQ(back.s.windowed, 0);
    EXPECT_EQ(back.s.playSound, 0);
    EXPECT_EQ(back.f1.keys.taunt, 57);
    EXPECT_EQ(back.f2.keys.taunt, 0);
    // Saving what was read gives the same text again.
    EXPECT_EQ(BuildSettingsText(back.s, back.f1.keys, back.f2.keys), text);
}

TEST(SettingsWriter, DefaultPlayModeIsSavedAsTheComputer) {
    Records r;
    Defaults(&r);
    Records back;
    std::string boxes;
    ASSERT_TRUE(ParseInto(BuildSettingsText(r.s, r.f1.keys, r.f2.keys), &back, &boxes));
    // The default mode 0 is written as an empty PLAYMODE, and the reader takes an empty value for
    // the computer.
    EXPECT_EQ(back.s.playMode, PLAYMODE_COMPUTER);
    EXPECT_TRUE(back.s.hasPlayerName);  // none is written as the empty text
    EXPECT_EQ(back.s.playerName, "");
}

// SaveSettings in a folder of its own, on the program-wide records.
class SettingsSave : public testing::Test {
protected:
    // SaveSettings takes no arguments and saves the global settings and fighters, so they are set
    // back to the defaults for each test. Otherwise the gravity of 5 left by ReplacesTheWholeFile
    // could reach the next one.
    void SetUp() override {
        ASSERT_TRUE(folder_.Enter("quelm_settings"));
        ClearSettings(&settings);
        fighter1 = Fighter{};
        fighter2 = Fighter{};
        SetDefaultSettings(&settings, &fighter1.keys, &fighter2.keys);
    }
    void TearDown() override { folder_.Leave(); }
    // Returns the file's exact bytes; binary mode keeps CR LF intact. A file that cannot be opened
    // gives an empty string, which matches none of the texts expected here.
    static std::string Read(const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static void Write(const char* name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    // Forgets earlier boxes first, so the result holds just what this save showed. An empty result
    // means that no box appeared.
    static std::string Save() {
        ForgetBoxes();
        SaveSettings();
        return ShownBoxes();
    }
    RunFolder folder_;
};

TEST_F(SettingsSave, ReplacesTheWholeFile) {
    // The old file is much longer than the new text, so writing over it without shortening it
    // would leave x characters at the end.
    Write("quelm.ini", std::string(10000, 'x'));
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Read("quelm.ini"), kDefaultText);
    settings.gravity = 5.0f;
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Read("quelm.ini"), BuildSettingsText(settings, fighter1.keys, fighter2.keys));
    // The new text goes through quelm.ini.new, and after a successful save that name must be gone.
    EXPECT_FALSE(std::filesystem::exists("quelm.ini.new"));
    Settings back;
    ClearSettings(&back);
    Fighter f1{}, f2{};
    ASSERT_TRUE(LoadSettings(&back, &f1.keys, &f2.keys));
    EXPECT_EQ(back.gravity, 5.0f);
}

TEST_F(SettingsSave, CreatesAMissingFile) {
    EXPECT_EQ(Save(), "");
    EXPECT_EQ(Read("quelm.ini"), kDefaultText);
}

// Every failure keeps the old file whole and leaves no new file beside it;
// the box says which step failed. (Which files the real platform refuses is
// its own test's: here the failures are scripted.)
TEST_F(SettingsSave, AFailedSaveKeepsTheOldFileAndSaysWhere) {
    // Differs from the defaults being saved, so even a partly replaced file would fail the
    // comparison.
    const std::string old = "GRAVITY=9\r\nPLAYERNAME=\"mine\"";
    // Names the platform call that is made to fail and the box it must lead to. A failed commit is
    // reported with the same words as a failed write; creating has its own.
    const struct {
        const char* failing;
        const char* box;
    } cases[] = {
        {"CreateReplacement", "SaveSettings: Could not create \"quelm.ini\".\n"},
        {"WriteFile", "SaveSettings: Could not write \"quelm.ini\".\n"},
        {"CommitReplacement", "SaveSettings: Could not write \"quelm.ini\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // Clears the failure scripted by the previous case before the old file is laid down again.
        StubReset();
        Write("quelm.ini", old);
        Stub().fail = {c.failing};
        EXPECT_EQ(Save(), c.box);
        EXPECT_EQ(Read("quelm.ini"), old);
        EXPECT_FALSE(std::filesystem::exists("quelm.ini.new"));
        // The failing path must also close what it opened, even when the error comes after the new
        // file was created.
        EXPECT_EQ(StubLiveHandles().files, 0);
        EXPECT_TRUE(Stub().quits.empty());  // the menu goes on
    }
}

}  // namespace
