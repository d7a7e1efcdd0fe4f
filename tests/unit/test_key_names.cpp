// The key-name table and the lookup from a name back to its code.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "settings/settings.h"
#include "shown_boxes.h"

namespace {

// Checks the table that gives each key code from 0 to 255 its name, and GetKeyCode, which goes
// from a name back to the code. The table's shape and chosen entries come first, then lookups of
// good and bad names, then a round trip over every named code. A failed lookup is seen in two
// ways: the text of its box, compared with these constants, and a target byte that keeps its old
// value.
const std::string kNotFound = "GetKeyCode ERROR: Key name not found.\n";
const std::string kTooLong = "GetKeyCode ERROR: Key name too long to be valid.\n";

TEST(KeyNames, TableShape) {
    int named = 0;
    std::set<std::string> seen;
    for (int code = 0; code < 256; ++code) {
        const char* name = KeyNameTable[code];
        ASSERT_NE(name, nullptr) << code;
        // An empty name marks a code without one. Several codes have it, so it must not reach the
        // duplicate check.
        if (name[0] == '\0') continue;
        ++named;
        EXPECT_LE(std::strlen(name), 12u) << name;
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        for (const char* p = name; *p; ++p) EXPECT_FALSE(*p >= 'a' && *p <= 'z') << name;
    }
    EXPECT_EQ(named, 144);
    EXPECT_STREQ(KeyNameTable[0], "");
}

TEST(KeyNames, EntriesThatAreEasyToGetWrong) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {{1, "ESCAPE"},   {2, "1"},         {10, "9"},     {11, "0"},
                 {27, "RBRACKET"}, {80, "NUMPAD2"}, {83, "DECIMAL"}, {84, ""},
                 {86, "OEM_102"}, {115, "ABNT_C1"}, {126, "ABNT_C2"}, {144, "PREVTRA CK"},
                 {150, "AX"},     {197, "PAUSE"},   {237, "MEDIASELECT"}, {255, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(KeyNameTable[c.code], c.name);
    }
}

TEST(KeyNames, GetKeyCode) {
    struct Case {
        const char* name;
        int code;           // expected target; -1 keeps the starting value
        std::string boxes;  // what the box wrote
    } cases[] = {
        {"F10", 68, ""},
        {"f10", 68, ""},
        {"nUmPaD0", 82, ""},
        {"PREVTRA CK", 144, ""},
        {"prevtra ck", 144, ""},
        {"PREVTRACK", -1, kNotFound},
        {"", -1, kNotFound},
        {"F10 ", -1, kNotFound},
        {"ABCDEFGHIJKLMNO", -1, kNotFound},   // 15 characters: looked up
        {"ABCDEFGHIJKLMNOP", -1, kTooLong},   // 16 characters: refused
        {"MEDIASELECT", 237, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
        // No row expects code 200, so a target still at 200 means the lookup wrote nothing.
        uint8_t target = 200;
        ForgetBoxes();
        GetKeyCode(c.name, &target);
        EXPECT_EQ(ShownBoxes(), c.boxes);
        EXPECT_EQ(target, c.code < 0 ? 200 : c.code);
    }
}

// Every name finds its own code (no earlier entry shadows it).
TEST(KeyNames, EveryNameFindsItsCode) {
    for (int code = 1; code < 256; ++code) {
        if (KeyNameTable[code][0] == '\0') continue;
        // The loop starts at code 1, so a target left at 0 by a failed lookup can't pass as a
        // match.
        uint8_t target = 0;
        GetKeyCode(KeyNameTable[code], &target);
        EXPECT_EQ(target, code) << KeyNameTable[code];
    }
}

}  // namespace
