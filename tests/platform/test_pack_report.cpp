// The pack report both pack tools use: which folders its three argument forms
// take (and that packs outside a folder called Characters still load), the
// loads it makes with sound and without, and how it words what the loader
// said.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "shared/pack_report.h"

namespace {

namespace fs = std::filesystem;

// A pack with one STAND block is enough to be playable. The sound test expects exactly three
// warnings for this text, so a change here can change that count.
const char* const kGood =
    "1\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\n"
    "STAND\n{\n  AMOUNT=1\n  LOOPTIMES=1\n  SPEED=0.1\n  PHYSICS=0.3 0.1 0.7 0.9 0 0 0 0\n}\n";

// The tests change the working directory, which belongs to the whole process, so the fixture
// remembers where it started and goes back there. TearDown runs before the members are destroyed,
// so the process has left the folder by the time folder_ goes.
class PackReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Make("quelm-pack-report"));
        start_ = fs::current_path();
    }
    void TearDown() override { fs::current_path(start_); }
    fs::path Root() const { return folder_.Path(); }
    // Makes the parent folders first, so a test can name a deep path in one call. Binary mode
    // keeps the line ends as written, and the unnamed stream closes at the end of its statement,
    // so the file is complete before a loader opens it. Writing to the same path again replaces
    // the text.
    void Write(const std::string& relative, const std::string& text) {
        const fs::path path = Root() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Joins the whole report into one string for failure messages, so a failed check shows every
    // line and not just the one it looked at.
    std::string All(const PackReport& report) const {
        std::string all;
        for (const PackLine& line : report.lines) all += line.text + "\n";
        return all;
    }

    RunFolder folder_;
    fs::path start_;
};

TEST_F(PackReportTest, TheThreeArgumentFormsFindThePacksWhereverTheyStand) {
    Write("run/Characters/Ken/player.ini", kGood);
    fs::create_directories(Root() / "run/Characters/Empty");
    Write("packs/Ninja/player.ini", kGood);            // a folder not called Characters
    Write("lower/characters/Ken/player.ini", kGood);
    Write("upper/CHARACTERS/Ken/player.ini", kGood);
    Write("loud/Characters/Loud/PLAYER.INI", kGood);
    const std::string root = Root().string() + "/";
    // When found is true, playable must hold one entry for each name FindPacks gives back, in the
    // same order. When it is false nothing is loaded, and the list stays empty.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // The most names the call may give: "Ken", "Ken" with a limit of 1 is a usage error, while
        // three names pass under a limit of 9.
        size_t maxNames;
        bool found;                       // false: a usage error
        std::vector<bool> playable;       // per name
    };
    // In the case with several names, "ken" is expected to load the pack in the folder Ken, so
    // names are matched without regard to case. "Empty" between them is refused without stopping
    // the names after it.
    const Case cases[] = {
        {"character folder", {root + "run/Characters/Ken"}, 1, true, {true}},
        {"character folder with a trailing slash", {root + "run/Characters/Ken/"}, 1, true, {true}},
        {"character folder in a folder of another name", {root + "packs/Ninja"}, 1, true, {true}},
        {"character folder under lower-case characters", {root + "lower/characters/Ken"}, 1, true, {true}},
        {"player.ini in upper case", {root + "loud/Characters/Loud"}, 1, true, {true}},
        // In Characters a missing player.ini is the loader's to report.
        {"character folder without player.ini", {root + "run/Characters/Empty"}, 1, true, {false}},
        {"a folder with no player.ini elsewhere", {root + "packs"}, 1, false, {}},
        {"a run folder alone", {root + "run"}, 1, false, {}},
        {"no such folder", {root + "nowhere"}, 1, false, {}},
        {"a file", {root + "run/Characters/Ken/player.ini"}, 1, false, {}},
        {"run folder and names", {root + "run", "Ken", "Empty", "ken"}, 9, true, {true, false, true}},
        {"run folder with CHARACTERS", {root + "upper", "Ken"}, 1, true, {true}},
        {"Characters folder", {root + "run/Characters", "Ken"}, 1, true, {true}},
        {"Characters folder of another name", {root + "packs", "Ninja"}, 1, true, {true}},
        {"a run folder without the pack", {root + "run", "Nobody"}, 1, true, {false}},
        {"more names than taken", {root + "run", "Ken", "Ken"}, 1, false, {}},
        {"no arguments", {}, 1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same directory, whatever the case before it entered.
        fs::current_path(start_);
        // Declared outside the inner block because it is needed after place has been destroyed.
        fs::path temporary;
        {
            PackPlace place;
            ASSERT_EQ(FindPacks("test", c.args, c.maxNames, &place), c.found);
            if (!c.found) continue;
            // An assertion and not an expectation, because the loop below uses the index of a name
            // to read playable.
            ASSERT_EQ(place.names.size(), c.playable.size());
            ASSERT_TRUE(EnterRunFolder("test", place));
            for (size_t i = 0; i < place.names.size(); ++i) {
                SCOPED_TRACE(place.names[i]);
                PackReport report;
                // False leaves sound out of the check, so this test needs no StartPackSound.
                CheckPack(place.names[i], false, &report);
                EXPECT_EQ(report.playable, c.playable[i]) << All(report);
            }
            temporary = place.temporary;
            // Step out before place is destroyed at the closing brace; otherwise the folder that
            // has to go could still be the working directory.
            fs::current_path(start_);
        }
        // A run folder of the report's own goes, and what it linked to stays.
        if (!temporary.empty()) {
            EXPECT_FALSE(fs::exists(temporary));
        }
    }
    // Looked at once after the loop, since two cases ran over this pack: the one naming
    // packs/Ninja and the one giving packs with the name Ninja.
    EXPECT_TRUE(fs::exists(Root() / "packs/Ninja/player.ini"));
}

TEST_F(PackReportTest, TheVerdictHoldsWithSoundOnAndOff) {
    ASSERT_TRUE(StartPackSound());
    // The last case keeps only the first 20 characters, "STAND { AMOUNT=1 LOO", which breaks off
    // inside a key and leaves the block open.
    const std::string stand = "STAND { AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }\n";
    struct Case {
        const char* what;
        std::string text;
        bool playable;
        // Only a part of the report's last line: the cases refused one way leave out what precedes
        // "NOT playable", and the last one stops before the reason.
        const char* verdict;
    };
    const Case cases[] = {
        {"playable both ways", kGood, true, "Test: playable, 3 warning(s)"},
        // Without sound the loader counts "=": two stray ones put the blocks elsewhere.
        {"refused without sound", "1 ==ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n" + stand, false,
         "NOT playable with sound off (PLAYSOUND=no): the game refuses it with \"The player file is "
         "corrupted (\"player.ini\")\"; with sound on it loads"},
        {"refused with sound", "1 ATTACK=1 DEATH=0 DAMAGE=0 TAUNT=0\n" + stand, false,
         "NOT playable with sound on (PLAYSOUND=yes): the game refuses it with \"The player file is "
         "corrupted (\"player.ini\")\"; with sound off it loads"},
        {"refused both ways", "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n" + stand.substr(0, 20), false,
         "Test: NOT playable: the game refuses it with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("Characters/Test/player.ini", c.text);
        // Root itself serves as the run folder here, with Characters directly in it, so FindPacks
        // and EnterRunFolder are not needed.
        fs::current_path(Root());
        PackReport report;
        CheckPack("Test", true, &report);
        EXPECT_EQ(report.playable, c.playable);
        // The next check calls back(), which is undefined on an empty vector.
        ASSERT_FALSE(report.lines.empty());
        EXPECT_NE(report.lines.back().text.find(c.verdict), std::string::npos) << All(report);
        // Errors are said only of a refused pack, and a refused one says why.
        bool error = false;
        for (const PackLine& line : report.lines) error = error || line.kind == PackLine::ERROR;
        // Holds in both directions: an error line in a playable pack fails, and so does a refused
        // pack without one.
        EXPECT_EQ(error, !c.playable) << All(report);
    }
    StopPackSound();
}

// A slip is printed with the notes that follow from it right under it, each
// with the file and line it is about; the count takes the slip once.
TEST_F(PackReportTest, NotesArePrintedWithTheirLinesAndFoldedUnderTheirSlip) {
    Write("Characters/Test/player.ini",
          "2\nATTACK=0\nDEATH=0\nDAMAGE=0\nTAUNT=0\n"
          "STAND { AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }\n"
          "ATTACK { AMOUNT=1 LOOPTIMES=1 SPEED=0,5 PHYSICS 0 0 1 1 0 0 0 0 }\n");
    fs::current_path(Root());
    PackReport report;
    CheckPack("Test", false, &report);
    ASSERT_TRUE(report.playable) << All(report);
    // Keeps the order of report.lines, so an index found in one is good for the other.
    std::vector<std::string> texts;
    for (const PackLine& line : report.lines) texts.push_back(line.text);
    // Gives the index of the first line that contains the words, or -1 when there is none.
    auto at = [&](const std::string& words) {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].find(words) != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    };
    const int comma = at("Test/player.ini:7: warning: block ATTACK: SPEED=0,5 reads as 0");
    // Stops at -1, since the checks below index the lines after this one.
    ASSERT_GE(comma, 0) << All(report);
    // Noted at the end of the block and again after every block: both under the comma.
    EXPECT_EQ(texts[comma + 1].rfind("    Test/player.ini:7: warning: block ATTACK: SPEED is missing", 0),
              0u) << All(report);
    // Searching back from position 0 can match only at the very start, so the line has to begin
    // with the four spaces that mark a folded note.
    EXPECT_EQ(texts[comma + 2].rfind("    Test/player.ini:7: warning: ATTACK (1) is shorter", 0), 0u)
        << All(report);
    EXPECT_TRUE(report.lines[comma + 1].followOn);
    // This warning is about a clip the file lacks, so it names the file without a line number.
    EXPECT_GE(at("Test/player.ini: warning: no DAMAGE clip"), 0) << All(report);
    int slips = 0;
    // Adds 1 for each warning that is not a follow-on, which is the number both the report and its
    // last line must give.
    for (const PackLine& line : report.lines) slips += line.kind == PackLine::WARNING && !line.followOn;
    EXPECT_EQ(report.warnings, slips);
    EXPECT_NE(texts.back().find("Test: playable (sound not checked), " + std::to_string(slips) +
                                " warning(s)"),
              std::string::npos)
        << All(report);
}

}  // namespace
