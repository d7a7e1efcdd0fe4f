// The start-up sequence's failure exits on the stub platform: each shows its
// box (or none) and every path leaves through the one shutdown, which takes
// down what was made exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "platform/stub/stub.h"
#include "shell/shell.h"
#include "shown_boxes.h"

namespace {

namespace fs = std::filesystem;

const char* const kSettings =
    "PLAYSOUND=no\r\nPLAYER1=\"Ken\"\r\nBACKGROUND=\"sky.bmp\"\r\nSCREEN_SIZE=640x480\r\n";
const char* const kKen =
    "1 ATTACK=0 DEATH=0 DAMAGE=0 TAUNT=0\n"
    "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }\n";

class Startup : public testing::Test {
protected:
    void SetUp() override { StartCase(); }
    void TearDown() override { folder_.Leave(); }
    // A fresh run folder with what start-up reads, and a fresh stub.
    void StartCase() {
        folder_.Leave();
        ASSERT_TRUE(folder_.Enter("quelm-startup"));
        StubReset();
        Write("quelm.ini", kSettings);
        Write("sky.bmp", "a picture");
        Write("Media/roundsmooth.dds", "a picture");
        Write("Characters/Ken/player.ini", kKen);
        Write("Characters/Ken/stand.dds", "a picture");
        // A quit waiting in the queue ends the menu phase at its first pass.
        PlatPostQuitMessage(0);
    }
    static void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    RunFolder folder_;
};

TEST_F(Startup, EveryExitShowsItsBoxAndShutsDownOnce) {
    struct Case {
        const char* what;
        void (*breakIt)();
        std::string boxes;
        int windowsMade;  // the sequence got as far as the window
        bool menuReached;
    };
    const Case cases[] = {
        {"healthy", [] {}, "", 1, true},
        {"no timer comes first", [] { Stub().frequencyFails = true; },
         "ERROR: Could not find a high-peformance timer\n", 0, false},
        {"no settings file", [] { fs::remove("quelm.ini"); },
         "quelm.ini: The file could not be opened\n", 0, false},
        {"no window", [] { Stub().fail.insert("CreateWindow"); }, "", 0, false},
        {"no device", [] { Stub().fail.insert("CreateDevice"); }, "", 1, false},
        {"no obstacle picture", [] { fs::remove("Media/roundsmooth.dds"); }, "", 1, false},
        {"no character", [] { fs::remove("Characters/Ken/player.ini"); },
         "ERROR: The player description file could not be opened (\"player.ini\")\n", 1, false},
        {"no audio device, no background sound named",
         [] {
             Write("quelm.ini", std::string(kSettings) + "PLAYSOUND=yes\r\nBGSOUND=\"\"\r\n");
             Stub().fail.insert("SoundStartup");
         },
         "ERROR: Could not initialize DirectSound\n", 1, false},
        {"no keyboard", [] { Stub().fail.insert("InputStartup"); },
         "ERROR: Could not intialize Direct Input\n", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        c.breakIt();
        EXPECT_EQ(WinMain(), 0);
        EXPECT_EQ(ShownBoxes(), c.boxes);
        EXPECT_EQ(static_cast<int>(Stub().windows.size()), c.windowsMade);
        // What start-up made is gone again, each thing once.
        const StubLive live = StubLiveHandles();
        EXPECT_EQ(live.windows, 0);
        EXPECT_EQ(live.devices, 0);
        EXPECT_EQ(live.vertexBuffers, 0);
        EXPECT_EQ(live.fonts, 0);
        EXPECT_TRUE(Stub().misuse.empty()) << Stub().misuse.front();
        EXPECT_EQ(StubCalls("DestroyWindow"), c.windowsMade);
        EXPECT_EQ(StubCalls("SetCooperativeLevel") > 0, c.menuReached);
    }
}

}  // namespace
