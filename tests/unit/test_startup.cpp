// The start-up sequence's failure exits on the stub platform: each shows its
// box (or none) and every path leaves through the one shutdown, which takes
// down what was made exactly once.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <initializer_list>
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
    void StartCase(bool quitAtMenu = true) {
        folder_.Leave();
        ASSERT_TRUE(folder_.Enter("quelm-startup"));
        StubReset();
        Write("quelm.ini", kSettings);
        Write("sky.bmp", "a picture");
        Write("Media/roundsmooth.dds", "a picture");
        Write("Characters/Ken/player.ini", kKen);
        Write("Characters/Ken/stand.dds", "a picture");
        // A quit waiting in the queue ends the menu phase at its first pass.
        if (quitAtMenu) PlatPostQuitMessage(0);
    }
    // The settings with full screen asked for, at SCREEN_SIZE.
    static std::string FullScreen() { return std::string(kSettings) + "FULLSCREEN=yes\r\n"; }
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
        {"full screen in a mode the display lists", [] { Write("quelm.ini", FullScreen()); }, "", 1,
         true},
        {"full screen, the display lists no mode",
         [] {
             Write("quelm.ini", FullScreen());
             Stub().displayModes.clear();
         },
         "", 1, false},
        {"full screen, the display's modes cannot be read",
         [] {
             Write("quelm.ini", FullScreen());
             Stub().failNth["EnumDisplayMode"] = {2};
         },
         "GetDisplayModes ERROR: Could not get display modes.\n", 1, false},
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

// From the menu into the match, driven by the keys a player presses: the
// match's first frame does not wait for the queue, and sound switched on in
// the menu is started (or found missing) before a character loads its sounds.
class MenuToMatch : public Startup {
protected:
    static constexpr uint8_t DOWN = 208, RET = 28, ESC = 1, QUIT = 27;  // QUIT: RBRACKET

    void StartMatchCase(const std::string& extraSettings) {
        StartCase(false);  // the menu runs this time
        Write("quelm.ini", std::string(kSettings) + extraSettings);
        Write("Characters/Ryu/player.ini",
              "1 ATTACK=1 DEATH=0 DAMAGE=0 TAUNT=0\n"
              "STAND { FILE=\"stand\" AMOUNT=1 LOOPTIMES=1 SPEED=0.1 PHYSICS 0 0 1 1 0 0 0 0 }\n");
        Write("Characters/Ryu/stand.dds", "a picture");
        Write("Characters/Ryu/ATTACK.wav", "a sound");
    }
    // One keyboard read per menu pass: each key pressed and let go.
    static void Press(std::initializer_list<uint8_t> keys) {
        for (uint8_t key : keys) {
            std::array<uint8_t, 256> down{};
            down[key] = 0x80;
            Stub().keyReads.push_back(down);
            Stub().keyReads.push_back({});
        }
    }
    // The calls after the match reset hid the cursor.
    static std::vector<StubCall> InMatch() {
        std::vector<StubCall> calls;
        bool inMatch = false;
        for (const StubCall& call : Stub().calls) {
            if (call.op == "ShowCursor" && call.value == 0) inMatch = true;
            if (inMatch) calls.push_back(call);
        }
        return calls;
    }
    static bool Presents(const std::vector<StubCall>& calls) {
        for (const StubCall& call : calls) {
            if (call.op == "Present") return true;
        }
        return false;
    }
};

TEST_F(MenuToMatch, SoundSwitchedOnStartsBeforeTheCharactersThatNeedIt) {
    struct Case {
        const char* what;
        std::string settings;
        bool switchSoundOn;  // in the menu, before Start Game
        bool audioDevice;
        std::string boxes;
        bool matchPlays;
        std::vector<std::string> segments;
    };
    const std::string ryu = "PLAYER2=\"Ryu\"\r\n";
    const Case cases[] = {
        {"sound stays off", ryu, false, false, "", true, {}},
        {"switched on, no audio device", ryu, true, false,
         "ERROR: Could not initialize DirectSound\n", false, {}},
        {"switched on with an audio device", ryu, true, true, "", true,
         {"Characters\\Ryu\\ATTACK.wav"}},
        {"switched on, no device, one character for both: nothing needs it", "", true, false, "",
         true, {}},
        {"switched on, no device, serving a network game", ryu + "PLAYMODE=server\r\n", true, false,
         "ERROR: Could not initialize DirectSound\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartMatchCase(c.settings);
        if (!c.audioDevice) Stub().fail.insert("SoundStartup");
        if (c.switchSoundOn) Press({DOWN, DOWN, DOWN, RET, RET, ESC});
        Press({RET});  // Start Game
        Stub().keys[QUIT] = 0x80;  // the match's first read ends it
        EXPECT_EQ(WinMain(), 0);
        EXPECT_EQ(ShownBoxes(), c.boxes);
        for (const StubMessageBox& box : Stub().messageBoxes) {
            EXPECT_EQ(box.ownerId, 1) << "owned by the game window, as at start-up";
            EXPECT_EQ(box.style, MB_ICONERROR);
        }
        EXPECT_EQ(Presents(InMatch()), c.matchPlays);
        EXPECT_EQ(Stub().segmentsLoaded, c.segments);
        EXPECT_EQ(StubCalls("Bind"), 0) << "no network game starts without its sound";
        EXPECT_TRUE(Stub().misuse.empty());
    }
}

TEST_F(MenuToMatch, TheFirstMatchFrameDoesNotWaitForTheQueue) {
    // The menu idles for a few passes (the queue may wait there), then Start
    // Game, whose pass has nothing new to draw: the match's first look at the
    // queue must not sleep, or the first frame comes up to 100 ms late.
    for (const std::string& mode : {std::string(""), std::string("PLAYMODE=computer\r\n")}) {
        SCOPED_TRACE(mode);
        StartMatchCase("PLAYER2=\"Ryu\"\r\n" + mode);
        for (int i = 0; i < 4; ++i) Stub().keyReads.push_back({});
        Press({RET});
        Stub().keys[QUIT] = 0x80;
        EXPECT_EQ(WinMain(), 0);
        EXPECT_GT(Stub().idleWaits, 0) << "the idle menu still sleeps between events";
        // The match's first turn: an empty queue, no sleep, a frame.
        std::vector<StubCall> turns;
        for (const StubCall& call : InMatch()) {
            if (call.op == "PeekMessage" || call.op == "Present") turns.push_back(call);
        }
        ASSERT_GE(turns.size(), 2u);
        EXPECT_EQ(turns[0].op, "PeekMessage");
        EXPECT_EQ(turns[0].value, int64_t{WM_NULL}) << "the queue is empty";
        EXPECT_FALSE(turns[0].waits);
        EXPECT_EQ(turns[1].op, "Present");
    }
}

}  // namespace
