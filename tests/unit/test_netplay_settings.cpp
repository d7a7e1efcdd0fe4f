// "netplay.ini": its three keys read in any case and layout, and every word
// it does not know refused whole with a message that names it and its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../run_folder.h"
#include "platform/stub/stub.h"
#include "settings/netplay_settings.h"

namespace {

// Passes the bytes with an explicit length, so the reader under test gets no promise of a
// terminating zero.
bool Parse(const std::string& text, NetplaySettings* out, std::string* error) {
    return ParseNetplayData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out, error);
}

TEST(NetplaySettingsReader, ReadsTheThreeKeysInAnyCaseAndLayout) {
    struct Case {
        const char* text;
        bool rollback;
        int delay;
        bool autoDelay;
        bool udp;
    };
    // A key that is absent keeps its default: rollback on, delay 2, no auto delay, UDP on. The
    // value auto sets autoDelay and leaves inputDelay at 2, so the two fields have to be read
    // together.
    const Case cases[] = {
        {"", true, 2, false, true},
        {"\r\n\r\n  \t\n", true, 2, false, true},
        {"ROLLBACK=no", false, 2, false, true},
        {"rollback = No\r\nInputDelay=0\r\nudp=NO\r\n", false, 0, false, false},
        {"INPUTDELAY=8\n", true, 8, false, true},
        {"INPUTDELAY=auto\nUDP=yes", true, 2, true, true},
        {"  \tUDP\t=\tno  \r\n", true, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetplaySettings s;
        // Starts non-empty so that the check below proves a successful parse clears the message,
        // not merely that it leaves it alone.
        std::string error = "unset";
        ASSERT_TRUE(Parse(c.text, &s, &error)) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(s.rollback, c.rollback);
        EXPECT_EQ(s.inputDelay, c.delay);
        EXPECT_EQ(s.autoDelay, c.autoDelay);
        EXPECT_EQ(s.udp, c.udp);
    }
}

TEST(NetplaySettingsReader, RefusesAnyWordItDoesNotKnowAndSaysWhere) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"ROLLBACK=yes\nGRAVITY=1", "line 2: unknown word \"GRAVITY\""},
        {"PLAYMODE=server", "line 1: unknown word \"PLAYMODE\""},
        {"ROLLBACKS=yes", "line 1: unknown word \"ROLLBACKS\""},
        {"ROLL_BACK=yes", "line 1: unknown word \"ROLL\""},
        {"# a comment", "line 1: unknown word \"#\""},
        {"ROLLBACK=maybe", "line 1: unknown value \"maybe\" for ROLLBACK (yes or no)"},
        {"ROLLBACK=yes please", "line 1: unknown value \"yes please\" for ROLLBACK"},
        {"ROLLBACK=", "line 1: unknown value \"\" for ROLLBACK"},
        {"ROLLBACK yes", "line 1: ROLLBACK has no \"=\" and value"},
        {"INPUTDELAY=9", "unknown value \"9\" for INPUTDELAY (a number of frames 0 to 8, or auto)"},
        {"INPUTDELAY=02", "unknown value \"02\" for INPUTDELAY"},
        {"INPUTDELAY=-1", "unknown value \"-1\" for INPUTDELAY"},
        {"INPUTDELAY=2.5", "unknown value \"2.5\" for INPUTDELAY"},
        {"UDP=yes\nudp=no", "line 2: udp is given twice"},
        {"\n\n\x01\x02", "line 3: unknown word \"??\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetplaySettings s;
        // The opposite of the default, so that finding true afterwards shows the refusal reset the
        // struct and did not just leave it untouched.
        s.rollback = false;
        std::string error;
        EXPECT_FALSE(Parse(c.text, &s, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(error.rfind("netplay.ini, ", 0), 0u) << error;
        // Nothing of a refused file is taken.
        EXPECT_TRUE(s.rollback);
        EXPECT_EQ(s.inputDelay, NETPLAY_DEFAULT_DELAY);
    }
    // A long word is quoted back cut, never whole.
    std::string error;
    NetplaySettings s;
    EXPECT_FALSE(Parse(std::string(5000, 'A') + "=1", &s, &error));
    EXPECT_LT(error.size(), 120u) << error;
}

TEST(NetplaySettingsFile, IsOptionalAndReadFromTheWorkingFolder) {
    RunFolder folder;
    ASSERT_TRUE(folder.Enter("quelm-netplay-ini"));
    StubReset();
    NetplaySettings s;
    // With no file present, a successful load must still overwrite this with the default.
    s.rollback = false;
    std::string error = "unset";
    EXPECT_TRUE(LoadNetplaySettings(&s, &error));
    EXPECT_TRUE(s.rollback);
    EXPECT_TRUE(error.empty());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. Binary mode keeps the line endings exactly as written.
    std::ofstream("netplay.ini", std::ios::binary) << "ROLLBACK=no\r\nINPUTDELAY=4\r\n";
    EXPECT_TRUE(LoadNetplaySettings(&s, &error));
    EXPECT_FALSE(s.rollback);
    EXPECT_EQ(s.inputDelay, 4);
    // Opening the file again truncates it, so the earlier INPUTDELAY line is gone and SPEED is the
    // one unknown word.
    std::ofstream("netplay.ini", std::ios::binary) << "ROLLBACK=no\r\nSPEED=4\r\n";
    EXPECT_FALSE(LoadNetplaySettings(&s, &error));
    EXPECT_NE(error.find("SPEED"), std::string::npos) << error;
    folder.Leave();
}

}  // namespace
