// The menu's passes on the stub platform: input.keyState is set by hand, and
// what the menu draws, shows in boxes and asks of the window and device is
// read back from the stub's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "menu/menu.h"
#include "platform/stub/stub.h"
#include "settings/settings.h"
#include "shell/pause.h"
#include "shell/shell.h"

namespace {

constexpr uint8_t ESC = 1, BACK = 14, RET = 28, UP = 200, DOWN = 208;
constexpr uint8_t KEY_Q = 16, KEY_W = 17, KEY_A = 30, KEY_Z = 44, KEY_UNNAMED = 84;

constexpr uint32_t TITLE = 0xFFFF8080, WHITE = 0xFFFFFFFF, RED = 0xFFFF0000, YELLOW = 0xFFFFFF00;

struct Drawn {
    PlatRect rect;
    uint32_t flags;
    uint32_t color;
    std::string text;
};

struct Box {
    std::string text;
    std::string caption;
};

// What the stub platform saw, in the terms of these tests, and the results
// the next pass is to get.
struct Outside {
    std::vector<Drawn> drawn;  // this pass only
    std::vector<Box> boxes;
    std::vector<std::string> calls;  // "destroy", "window W HxV", "device WxH|windowed", "rebind"
    int quits = 0;
    int saves = 0;
    std::vector<bool> windowResults;  // one per CreateWindowQS, then true
    std::vector<bool> deviceResults;  // one per CreateDisplayDevice, then true
    bool destroyResult = true;
};
Outside outside;

// The calls from the `from`th on, as tokens.
std::vector<std::string> CallTokens(size_t from) {
    std::vector<std::string> tokens;
    const std::vector<StubCall>& calls = Stub().calls;
    for (size_t i = from; i < calls.size(); ++i) {
        const StubCall& call = calls[i];
        const std::string size = std::to_string(call.width) + "x" + std::to_string(call.height);
        if (call.op == "DestroyWindow") {
            tokens.push_back("destroy");
        } else if (call.op == "CreateWindow") {
            tokens.push_back(std::string("window ") + (call.windowed ? "1 " : "0 ") + size);
        } else if (call.op == "CreateDevice" && (call.flags & PLAT_CREATE_HARDWARE)) {
            // One attempt per CreateDisplayDevice: the accelerated one comes first.
            tokens.push_back("device " + (call.windowed ? std::string("windowed") : size));
        } else if (call.op == "SetCooperativeLevel") {
            tokens.push_back("rebind");
        }
    }
    return tokens;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override { StartCase(); }
    void TearDown() override {
        FreeDisplayModes();
        folder_.Leave();
    }
    // A window, the display's three modes listed, a device, the menu font and
    // a keyboard on the stub platform, the menu at its start, and a run
    // folder for Save Settings to write into.
    void StartCase() {
        FreeDisplayModes();
        StubReset();
        Stub().displayModes = {{640, 480, 60, 0}, {800, 600, 60, 0}, {1024, 768, 60, 0}};
        folder_.Leave();
        ASSERT_TRUE(folder_.Enter("quelm-menu"));
        outside = Outside{};
        menu = Menu{};
        graphics = Graphics{};
        input = Input{};
        menuRunning = 1;
        settings.screenWidth = 640;
        settings.screenHeight = 480;
        settings.windowed = 1;
        settings.playSound = 1;
        fighter1.keys = KeyBindings{19, 34, 20, 33, 0, 32, 30, 31, 17};  // R G T F - D A S W
        fighter2.keys = KeyBindings{72, 80, 76, 82, 81, 205, 203, 208, 200};
        ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
        ASSERT_EQ(StartGraphics(graphics.appWindow.window), PLAT_OK);
        ASSERT_EQ(graphics.displayModeList.count, 3u);
        graphics.menuFont = PlatCreateFont(graphics.device, PlatFontDesc{32, 700, "Still Time"});
        ASSERT_TRUE(StartInput());
        callsStart_ = Stub().calls.size();
        presentsSeen_ = 0;
    }

    // The results scripted in `outside` become the stub's failures, counted
    // from the calls made so far.
    void ApplyScript() {
        const int windows = StubCalls("CreateWindow");
        for (size_t k = 0; k < outside.windowResults.size(); ++k) {
            if (!outside.windowResults[k]) Stub().failNth["CreateWindow"].insert(windows + int(k) + 1);
        }
        // A failed CreateDisplayDevice tries the device twice; a good one once.
        const int devices = StubCalls("CreateDevice");
        int attempt = devices;
        for (bool ok : outside.deviceResults) {
            if (ok) break;
            Stub().failNth["CreateDevice"].insert(++attempt);
            Stub().failNth["CreateDevice"].insert(++attempt);
        }
        if (!outside.destroyResult) Stub().fail.insert("DestroyWindow");
        outside.windowResults.clear();
        outside.deviceResults.clear();
        outside.destroyResult = true;
    }
    // What is on screen (the texts of the last pass that presented), and
    // everything else seen since the case began.
    void Observe() {
        if (Stub().presents != presentsSeen_ || !Stub().texts.empty()) {
            outside.drawn.clear();
            for (const StubTextDraw& t : Stub().texts) {
                outside.drawn.push_back(Drawn{t.rect, t.flags, t.argb, t.text});
            }
            presentsSeen_ = Stub().presents;
        }
        outside.boxes.clear();
        for (const StubMessageBox& box : Stub().messageBoxes) {
            EXPECT_EQ(box.ownerId, 0);
            EXPECT_EQ(box.style, MB_OK);
            outside.boxes.push_back(Box{box.text, box.caption});
        }
        outside.calls = CallTokens(callsStart_);
        outside.quits = static_cast<int>(Stub().quits.size());
        for (int code : Stub().quits) EXPECT_EQ(code, 0);
        outside.saves = 0;
        for (const std::string& path : Stub().filesWritten) outside.saves += path == "quelm.ini";
    }

    // One pass with exactly these keys down.
    void Pass(const std::vector<uint8_t>& down = {}) {
        std::memset(input.keyState, 0, sizeof input.keyState);
        for (uint8_t code : down) input.keyState[code] = 0x80;
        ApplyScript();
        Stub().texts.clear();
        RunMenuPass();
        Observe();
    }
    // A press and its release, so the next press is new.
    void Tap(uint8_t code) {
        Pass({code});
        Pass();
    }
    // Main-screen row `row` (0 = Start Game) chosen with the arrows and Return.
    void Choose(int row) {
        for (int i = 0; i < row; ++i) Tap(DOWN);
        Tap(RET);
    }

    // The drawn texts whose colour is `color`.
    std::vector<std::string> TextsIn(uint32_t color) const {
        std::vector<std::string> texts;
        for (const Drawn& d : outside.drawn) {
            if (d.color == color) texts.push_back(d.text);
        }
        return texts;
    }
    const Drawn* Find(const std::string& text, int nth = 0) const {
        for (const Drawn& d : outside.drawn) {
            if (d.text == text && nth-- == 0) return &d;
        }
        return nullptr;
    }

    RunFolder folder_;
    size_t callsStart_ = 0;
    int presentsSeen_ = 0;
};

using Texts = std::vector<std::string>;

void ExpectRect(const Drawn* d, PlatRect rect, uint32_t flags, const std::string& what) {
    ASSERT_NE(d, nullptr) << what;
    EXPECT_EQ(d->rect.left, rect.left) << what;
    EXPECT_EQ(d->rect.top, rect.top) << what;
    EXPECT_EQ(d->rect.right, rect.right) << what;
    EXPECT_EQ(d->rect.bottom, rect.bottom) << what;
    EXPECT_EQ(d->flags, flags) << what;
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(MenuTest, MainScreenTitleAndRowsSitInTheMenuArea) {
    struct Case {
        uint32_t width, height;
        int top, bottom;
    };
    // Lower than the menu area the top goes above the window instead of wrapping.
    const Case cases[] = {{640, 480, 0, 480}, {800, 600, 60, 540}, {1024, 767, 143, 623},
                          {320, 200, -140, 340}, {640, 479, -1, 479}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        settings.screenWidth = c.width;
        settings.screenHeight = c.height;
        Pass();
        ASSERT_EQ(outside.drawn.size(), 9u);
        ExpectRect(Find("MAIN MENU "), {0, c.top + 45, int(c.width), c.bottom}, DT_CENTER, "title");
        EXPECT_EQ(Find("MAIN MENU ")->color, TITLE);
        const char* rows[] = {"Start Game ", "Player 1 Controls ", "Player 2 Controls ", "Sound ",
                              "Video ", "Network ", "Save Settings ", "Exit "};
        for (int k = 0; k < 8; ++k) {
            ExpectRect(Find(rows[k]), {0, c.top + 105 + 36 * k, int(c.width), c.bottom},
                       DT_CENTER, rows[k]);
        }
        EXPECT_EQ(TextsIn(WHITE), Texts{"Start Game "});
    }

    // A nonsense size from the file must not overflow into negative pixels.
    settings.screenWidth = settings.screenHeight = 0xFFFFFFFFu;
    Pass();
    const Drawn* title = Find("MAIN MENU ");
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->rect.top, 0);
    EXPECT_GT(title->rect.right, 0);
    EXPECT_GT(title->rect.bottom, title->rect.top);
}

TEST_F(MenuTest, OtherScreensUseTwoColumnsAroundTheCentre) {
    settings.screenWidth = 801;  // W/2 rounds down: columns end at 380 and start at 420
    settings.screenHeight = 600;
    const int t = 60, b = 540;
    Choose(1);  // Player 1 Controls
    Pass();
    ExpectRect(Find("PLAYER 1 CONTROLS "), {0, t + 30, 801, b}, DT_CENTER, "controls title");
    ExpectRect(Find("Attack high "), {0, t + 90, 380, b}, DT_RIGHT, "first label");
    ExpectRect(Find("R "), {420, t + 90, 801, b}, DT_LEFT, "first key");
    ExpectRect(Find("Up "), {0, t + 90 + 36 * 8, 380, b}, DT_RIGHT, "last label");
    ExpectRect(Find("W "), {420, t + 90 + 36 * 8, 801, b}, DT_LEFT, "last key");

    Tap(ESC);
    Choose(3);  // Sound
    Pass();
    ExpectRect(Find("SOUND "), {0, t + 130, 801, b}, DT_CENTER, "sound title");
    ExpectRect(Find("Sound "), {0, t + 290, 380, b}, DT_RIGHT, "sound label");
    ExpectRect(Find("ON "), {420, t + 290, 801, b}, DT_LEFT, "sound value");
    EXPECT_EQ(TextsIn(WHITE), (Texts{"Sound ", "ON "}));

    Tap(ESC);
    settings.screenWidth = 800;
    settings.screenHeight = 600;
    Choose(4);  // Video: 800x600 is entry 1
    Pass();
    ExpectRect(Find("VIDEO "), {0, t + 130, 800, b}, DT_CENTER, "video title");
    ExpectRect(Find("Fullscreen "), {0, t + 220, 380, b}, DT_RIGHT, "video label");
    ExpectRect(Find("NO "), {420, t + 220, 800, b}, DT_LEFT, "full-screen value");
    ExpectRect(Find("800x600 "), {420, t + 256, 800, b}, DT_LEFT, "mode value");
    ExpectRect(Find("Apply Changes "), {0, t + 292, 380, b}, DT_RIGHT, "apply label");
    EXPECT_EQ(outside.drawn.size(), 6u) << "Apply Changes has no value";

    Tap(ESC);
    Choose(5);  // Network
    Pass();
    ASSERT_EQ(outside.drawn.size(), 1u);
    ExpectRect(Find("NETWORK "), {0, t + 60, 800, b}, DT_CENTER, "network title");
}

TEST_F(MenuTest, AnUnchangedPictureIsNotDrawnAgain) {
    Pass();
    const int first = Stub().presents;
    EXPECT_EQ(first, 1);
    for (int i = 0; i < 10; ++i) Pass();
    EXPECT_EQ(Stub().presents, first) << "an idle menu presents nothing";
    EXPECT_TRUE(Stub().texts.empty());

    Tap(DOWN);  // a new selection: drawn once
    EXPECT_EQ(Stub().presents, first + 1);
    EXPECT_EQ(TextsIn(WHITE), Texts{"Player 1 Controls "});

    // The window was exposed or resized: what it showed is gone.
    WindowProc(graphics.appWindow.window, WM_PAINT, 0, 0);
    Pass();
    EXPECT_EQ(Stub().presents, first + 2);
    Pass();
    EXPECT_EQ(Stub().presents, first + 2);

    // Keys still count while nothing is drawn.
    Tap(ESC);
    EXPECT_EQ(outside.quits, 1);
    EXPECT_EQ(Stub().presents, first + 2);
}

TEST_F(MenuTest, APressShowsInThePassItArrives) {
    // The pass that reads a press acts on it and presents the changed picture
    // at once; the next pass, with the key still down, has nothing to show.
    struct Case {
        const char* what;
        int openRow;                  // main-screen row opened first, -1 for none
        std::vector<uint8_t> before;  // taps before the press
        uint8_t press;
        uint32_t color;
        Texts shown;                  // the texts of that colour in the pass of the press
    };
    const Case cases[] = {
        {"down on main", -1, {}, DOWN, WHITE, {"Player 1 Controls "}},
        {"up on main wraps", -1, {}, UP, WHITE, {"Exit "}},
        {"return opens a screen", -1, {DOWN, DOWN, DOWN}, RET, TITLE, {"SOUND "}},
        {"return starts the wait", 1, {}, RET, YELLOW, {"Attack high ", "R "}},
        {"a key is bound", 1, {RET}, KEY_Q, WHITE, {"Attack high ", "Q "}},
        {"the sound switch", 3, {}, RET, WHITE, {"Sound ", "OFF "}},
        {"back to the main screen", 4, {DOWN}, ESC, WHITE, {"Start Game "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        if (c.openRow >= 0) Choose(c.openRow);
        for (uint8_t key : c.before) Tap(key);
        Pass();
        const int presents = Stub().presents;
        Pass({c.press});
        EXPECT_EQ(Stub().presents, presents + 1);
        EXPECT_EQ(TextsIn(c.color), c.shown);
        Pass({c.press});
        EXPECT_EQ(Stub().presents, presents + 1);
    }
}

TEST_F(MenuTest, FailedKeyboardReadSkipsThePass) {
    // The read fails, and the keys left in input.keyState from before must
    // not be acted on.
    Stub().fail.insert("GetDeviceState");
    input.keyState[RET] = 0x80;
    input.keyState[DOWN] = 0x80;
    Stub().texts.clear();
    RunMenu();
    Observe();
    EXPECT_TRUE(outside.drawn.empty());
    EXPECT_EQ(menuRunning, 1);
    EXPECT_EQ(menu.selection, 0);
    EXPECT_EQ(menu.flags, 0u);
}

// ---------------------------------------------------------------------------
// Moving the selection

TEST_F(MenuTest, SelectionWrapsOnEveryScreen) {
    struct Case {
        const char* what;
        int openRow;  // main-screen row that opens the screen, -1 for the main screen
        std::vector<uint8_t> presses;
        std::string selected;  // the white label afterwards
    };
    const Case cases[] = {
        {"main up from first", -1, {UP}, "Exit "},
        {"main down from last", -1, {UP, DOWN}, "Start Game "},
        {"main down past last", -1, std::vector<uint8_t>(8, DOWN), "Start Game "},
        {"controls up from first", 1, {UP}, "Up "},
        {"controls down from last", 1, {UP, DOWN}, "Attack high "},
        {"video up from first", 4, {UP}, "Apply Changes "},
        {"video down from last", 4, {UP, DOWN}, "Fullscreen "},
        {"video down twice", 4, {DOWN, DOWN}, "Apply Changes "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        if (c.openRow >= 0) Choose(c.openRow);
        for (uint8_t key : c.presses) Tap(key);
        Pass();
        const Texts white = TextsIn(WHITE);
        ASSERT_FALSE(white.empty());
        EXPECT_EQ(white[0], c.selected);
    }
}

TEST_F(MenuTest, HeldArrowMovesOneRowOnly) {
    for (int i = 0; i < 20; ++i) Pass({DOWN});
    Pass();
    EXPECT_EQ(TextsIn(WHITE), Texts{"Player 1 Controls "});
    for (int i = 0; i < 20; ++i) Pass({UP});
    Pass();
    EXPECT_EQ(TextsIn(WHITE), Texts{"Start Game "});
}

// ---------------------------------------------------------------------------
// The main screen's actions

TEST_F(MenuTest, MainScreenActions) {
    struct Case {
        const char* what;
        int row;
        MenuScreen screen;
        int running, quits, saves;
    };
    const Case cases[] = {
        {"start game", 0, MenuScreen::Main, 0, 0, 0},
        {"sound", 3, MenuScreen::Sound, 1, 0, 0},
        {"video", 4, MenuScreen::Video, 1, 0, 0},
        {"network", 5, MenuScreen::Network, 1, 0, 0},
        {"save settings", 6, MenuScreen::Main, 1, 0, 1},
        {"exit", 7, MenuScreen::Main, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        Choose(c.row);
        EXPECT_EQ(menu.screen, c.screen);
        EXPECT_EQ(menuRunning, c.running);
        EXPECT_EQ(outside.quits, c.quits);
        EXPECT_EQ(outside.saves, c.saves);
        EXPECT_EQ(menu.selection, 0) << "the next screen starts on its first row";
    }
}

TEST_F(MenuTest, EscapeOnMainQuitsOncePerPress) {
    for (int i = 0; i < 5; ++i) Pass({ESC});
    EXPECT_EQ(outside.quits, 1);
    EXPECT_EQ(menuRunning, 1);
    Pass();
    Tap(ESC);
    EXPECT_EQ(outside.quits, 2);
}

TEST_F(MenuTest, BackRuleLeavesEveryOtherScreenOnNewPress) {
    for (int row : {1, 3, 4, 5}) {
        for (uint8_t key : {ESC, BACK}) {
            SCOPED_TRACE(testing::Message() << "row " << row << " key " << int(key));
            StartCase();
            Choose(row);
            Tap(DOWN);
            Tap(key);
            EXPECT_EQ(menu.screen, MenuScreen::Main);
            EXPECT_EQ(menu.selection, 0);
            EXPECT_EQ(outside.quits, 0) << "the press that goes back does not quit as well";
        }
    }
    // The Escape that is still down from going back does not quit on the main screen.
    StartCase();
    Choose(3);
    for (int i = 0; i < 5; ++i) Pass({ESC});
    EXPECT_EQ(menu.screen, MenuScreen::Main);
    EXPECT_EQ(outside.quits, 0);
}

// ---------------------------------------------------------------------------
// Controls and rebinding

TEST_F(MenuTest, ControlsScreenShowsTheChosenFightersKeys) {
    Choose(2);
    Pass();
    EXPECT_STREQ(menu.controlsTitle, "PLAYER 2 CONTROLS");
    EXPECT_EQ(TextsIn(TITLE), Texts{"PLAYER 2 CONTROLS "});
    EXPECT_EQ(TextsIn(WHITE), (Texts{"Attack high ", "NUMPAD8 "}));
    EXPECT_NE(Find("NUMPAD3 "), nullptr);
    EXPECT_NE(Find("UP "), nullptr);

    Tap(BACK);
    Choose(1);
    Pass();
    EXPECT_EQ(TextsIn(TITLE), Texts{"PLAYER 1 CONTROLS "});
    EXPECT_EQ(TextsIn(WHITE), (Texts{"Attack high ", "R "}));
    // Taunt's code 0 has no name: only the space of the format is drawn.
    const Drawn* taunt = Find(" ");
    ASSERT_NE(taunt, nullptr);
    EXPECT_EQ(taunt->rect.top, 90 + 36 * 4);
}

TEST_F(MenuTest, WaitingRowTurnsYellowAndEscapeEndsTheWait) {
    Choose(2);
    Tap(DOWN);  // Attack low
    Tap(RET);
    EXPECT_EQ(TextsIn(YELLOW), (Texts{"Attack low ", "NUMPAD2 "}));
    EXPECT_TRUE(TextsIn(WHITE).empty());

    Tap(ESC);
    EXPECT_EQ(menu.screen, MenuScreen::Controls) << "escape while waiting only ends the wait";
    EXPECT_EQ(TextsIn(WHITE), (Texts{"Attack low ", "NUMPAD2 "}));
    EXPECT_EQ(fighter2.keys.attackLow, 80);

    Tap(ESC);
    EXPECT_EQ(menu.screen, MenuScreen::Main);
}

TEST_F(MenuTest, RebindingTakesTheRightCode) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> passes;  // keys down in each pass after Return
        uint8_t bound;                             // fighter 1's attackHigh afterwards
        bool stillWaiting;
    };
    const Case cases[] = {
        {"a letter", {{KEY_Q}}, KEY_Q, false},
        {"the start press still held is not bound", {{RET}, {RET}}, 19, true},
        {"a new Return is bound", {{}, {RET}}, RET, false},
        {"a key without a name keeps waiting", {{KEY_UNNAMED}}, 19, true},
        {"an unnamed key then a named one", {{KEY_UNNAMED}, {KEY_A}}, KEY_A, false},
        {"the highest of several", {{KEY_W, KEY_Z, KEY_A}}, KEY_Z, false},
        {"a named key beside Escape", {{ESC, KEY_Q}}, KEY_Q, false},
        {"Backspace is bound, not a way back", {{BACK}}, BACK, false},
        {"Escape alone", {{ESC}}, 19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        Choose(1);
        Pass({RET});  // starts the wait; Return stays down into the first case pass
        for (const auto& down : c.passes) Pass(down);
        EXPECT_EQ(fighter1.keys.attackHigh, c.bound);
        EXPECT_EQ((menu.flags & MENU_WAITING_FOR_KEY) != 0, c.stillWaiting);
        EXPECT_EQ(menu.screen, MenuScreen::Controls);
    }
}

TEST_F(MenuTest, BindingAnArrowAlsoMovesTheSelection) {
    Choose(1);
    Tap(DOWN);
    Tap(DOWN);  // Attack med
    Tap(RET);
    Pass({UP});  // bound and moved in the same pass
    EXPECT_EQ(fighter1.keys.attackMed, UP);
    Pass({UP});  // still held: no further move
    Pass();
    EXPECT_EQ(TextsIn(WHITE), (Texts{"Attack low ", "G "}));

    Tap(RET);
    Pass({DOWN});
    Pass();
    EXPECT_EQ(fighter1.keys.attackLow, DOWN);
    EXPECT_EQ(TextsIn(WHITE), (Texts{"Attack med ", "UP "}));

    // Up still held from moving onto the row when the wait starts: taking it
    // moves the selection anyway.
    Pass({UP});        // Attack low
    Pass({UP, RET});   // waits; Up held, no move
    Pass({UP});        // bound to Attack low, and the selection moves to Attack high
    Pass();
    EXPECT_EQ(fighter1.keys.attackLow, UP);
    EXPECT_EQ(TextsIn(WHITE), (Texts{"Attack high ", "R "}));
}

// ---------------------------------------------------------------------------
// Sound

TEST_F(MenuTest, SoundFlipsOncePerPressOfUpDownOrReturn) {
    Choose(3);
    int expected = 1;
    for (uint8_t key : {UP, DOWN, RET}) {
        SCOPED_TRACE(testing::Message() << "key " << int(key));
        for (int i = 0; i < 4; ++i) Pass({key});
        expected ^= 1;
        EXPECT_EQ(settings.playSound, expected);
        Pass();
        EXPECT_EQ(TextsIn(WHITE)[1], expected ? "ON " : "OFF ");
    }
    EXPECT_EQ(menu.screen, MenuScreen::Sound);
}

TEST_F(MenuTest, BackAndAnotherKeyInOnePass) {
    // On the sound screen the back rule comes first and the switch after it:
    // both happen. On the controls screen going back wins and no wait starts.
    struct Case {
        const char* what;
        int openRow;
        std::vector<uint8_t> down;
        int sound;    // playSound afterwards (it starts at 1)
        bool waiting;
    };
    const Case cases[] = {
        {"sound: escape and return", 3, {ESC, RET}, 0, false},
        {"sound: backspace and return", 3, {BACK, RET}, 0, false},
        {"sound: escape and up", 3, {ESC, UP}, 0, false},
        {"sound: backspace and down", 3, {BACK, DOWN}, 0, false},
        {"sound: escape alone", 3, {ESC}, 1, false},
        {"controls: escape and return", 1, {ESC, RET}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        Choose(c.openRow);
        Pass(c.down);
        EXPECT_EQ(menu.screen, MenuScreen::Main);
        EXPECT_EQ(settings.playSound, c.sound);
        EXPECT_EQ((menu.flags & MENU_WAITING_FOR_KEY) != 0, c.waiting);
        // The Return still held is no new press on the main screen, where
        // "Start Game" is selected.
        Pass(c.down);
        EXPECT_EQ(menuRunning, 1);
        EXPECT_EQ(outside.quits, 0);
    }
}

// ---------------------------------------------------------------------------
// Video

TEST_F(MenuTest, VideoScreenStartsOnTheModeInUseAndSteps) {
    struct Case {
        uint32_t width, height;
        int32_t windowed;
        const char* shown;
        const char* fullscreen;
    };
    const Case cases[] = {{800, 600, 1, "800x600 ", "NO "},
                          {1024, 768, 0, "1024x768 ", "YES "},
                          {700, 500, 1, "640x480 ", "NO "}};  // no entry of that size: entry 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        StartCase();
        settings.screenWidth = c.width;
        settings.screenHeight = c.height;
        settings.windowed = c.windowed;
        Choose(4);
        Pass();
        EXPECT_NE(Find(c.shown), nullptr);
        EXPECT_NE(Find(c.fullscreen), nullptr);
        EXPECT_EQ(menu.selectedModeIndex, menu.previousModeIndex);
    }

    // From entry 0 through every entry and back to 0.
    Tap(DOWN);  // Video Mode
    for (const char* shown : {"800x600 ", "1024x768 ", "640x480 "}) {
        SCOPED_TRACE(shown);
        Tap(RET);
        const Drawn* d = Find(shown);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->color, WHITE);
    }
    EXPECT_EQ(menu.screen, MenuScreen::Video);

    Tap(UP);  // Fullscreen
    Tap(RET);
    EXPECT_EQ(Find("YES ")->color, WHITE);
    EXPECT_EQ(Find("640x480 ")->color, RED);
}

TEST_F(MenuTest, VideoScreenWithNoModesShowsNoModeAndDoesNotStep) {
    FreeDisplayModes();  // a display that lists no mode
    Choose(4);
    Tap(DOWN);
    Tap(RET);  // Video Mode: nothing to step through
    EXPECT_EQ(menu.selectedModeIndex, 0u);
    for (const Drawn& d : outside.drawn) {
        EXPECT_FALSE(d.rect.left > 0 && d.rect.top == 256)
            << "a value drawn for Video Mode: " << d.text;
    }
    EXPECT_EQ(outside.drawn.size(), 5u);
}

// ---------------------------------------------------------------------------
// Apply Changes

struct ApplyCase {
    const char* what;
    bool destroyResult;
    std::vector<bool> windowResults;
    std::vector<bool> deviceResults;
    std::vector<std::string> captions;
    std::vector<std::string> calls;
    bool quit;
};

TEST_F(MenuTest, ApplyChangesFallsBackToThePreviousMode) {
    // Opened windowed at 800x600 (entry 1); the choice is full screen at 1024x768.
    const ApplyCase cases[] = {
        {"all well", true, {}, {}, {"notice"},
         {"destroy", "window 0 1024x768", "device 1024x768", "rebind"}, false},
        {"destroy fails, goes on", false, {}, {}, {"Memory leak", "notice"},
         {"destroy", "window 0 1024x768", "device 1024x768", "rebind"}, false},
        {"window fails, previous works", true, {false}, {},
         {"notice", "Window Creation"},
         {"destroy", "window 0 1024x768", "window 1 800x600", "device windowed", "rebind"}, false},
        {"window fails twice", true, {false, false}, {},
         {"notice", "Window Creation", "FATAL ERROR"},
         {"destroy", "window 0 1024x768", "window 1 800x600"}, true},
        {"device fails, previous works", true, {}, {false},
         {"notice", "D3D device Creation"},
         {"destroy", "window 0 1024x768", "device 1024x768", "destroy", "window 1 800x600", "device windowed",
          "rebind"},
         false},
        {"device fails, previous window fails", true, {true, false}, {false},
         {"notice", "D3D device Creation", "FATAL ERROR"},
         {"destroy", "window 0 1024x768", "device 1024x768", "destroy", "window 1 800x600"}, true},
        {"device fails twice", true, {}, {false, false},
         {"notice", "D3D device Creation", "FATAL ERROR"},
         {"destroy", "window 0 1024x768", "device 1024x768", "destroy", "window 1 800x600", "device windowed"},
         true},
        {"window then device fail", true, {false}, {false, true},
         {"notice", "Window Creation", "D3D device Creation"},
         {"destroy", "window 0 1024x768", "window 1 800x600", "device windowed", "destroy",
          "window 1 800x600", "device windowed", "rebind"},
         false},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        settings.screenWidth = 800;
        settings.screenHeight = 600;
        Choose(4);
        Tap(RET);  // Fullscreen: YES
        Tap(DOWN);
        Tap(RET);  // Video Mode: 1024x768
        Tap(DOWN);
        outside.destroyResult = c.destroyResult;
        outside.windowResults = c.windowResults;
        outside.deviceResults = c.deviceResults;
        Pass({RET});

        std::vector<std::string> captions;
        for (const Box& b : outside.boxes) captions.push_back(b.caption);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(outside.calls, c.calls);
        EXPECT_EQ(outside.quits, c.quit ? 1 : 0);
        // A fatal end stops the pass before the held keys are remembered.
        EXPECT_EQ((menu.flags & MENU_RETURN_HELD) != 0, !c.quit);
        EXPECT_EQ(menu.screen, MenuScreen::Video);
    }
}

TEST_F(MenuTest, ApplyChangesBoxTexts) {
    outside.windowResults = {false, true};
    outside.deviceResults = {false, true};
    outside.destroyResult = false;
    Choose(4);
    Tap(UP);
    Pass({RET});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Could not destroy window.", "Memory leak"},
        {"about to call CreateWindowQS", "notice"},
        {"Could not create window.\nUsing previous window mode.", "Window Creation"},
        {"Could not create D3D device.\nUsing previous window mode.", "D3D device Creation"},
        {"Could not destroy window.", "Memory leak"},
    };
    ASSERT_EQ(outside.boxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(outside.boxes[i].text, expected[i].first);
        EXPECT_EQ(outside.boxes[i].caption, expected[i].second);
    }

    StartCase();
    outside.windowResults = {false, false};
    Choose(4);
    Tap(UP);
    Pass({RET});
    EXPECT_EQ(outside.boxes.back().text, "Could not create window with previous mode.");

    StartCase();
    outside.deviceResults = {false, false};
    Choose(4);
    Tap(UP);
    Pass({RET});
    EXPECT_EQ(outside.boxes.back().text, "Could not create D3D device with previous mode.");
}

TEST_F(MenuTest, ApplyChangesWithNoModesKeepsTheSize) {
    FreeDisplayModes();  // a display that lists no mode
    settings.screenWidth = 700;
    settings.screenHeight = 500;
    outside.windowResults = {false, true};
    outside.deviceResults = {false, true};
    Choose(4);
    Tap(RET);  // full screen chosen
    Tap(UP);   // Apply Changes
    Pass({RET});
    const std::vector<std::string> calls = {
        "destroy", "window 0 700x500", "window 1 700x500", "device windowed",
        "destroy", "window 1 700x500", "device windowed",        "rebind"};
    EXPECT_EQ(outside.calls, calls);
    EXPECT_EQ(settings.screenWidth, 700u);
    EXPECT_EQ(settings.screenHeight, 500u);
    EXPECT_EQ(settings.windowed, 1);
    EXPECT_EQ(outside.quits, 0);
}

TEST_F(MenuTest, ApplyChangesKeepsTheChosenModeInTheSettings) {
    Choose(4);
    Tap(RET);   // YES
    Tap(DOWN);
    Tap(RET);   // 800x600
    Tap(RET);   // 1024x768
    Tap(DOWN);
    Tap(RET);   // apply
    EXPECT_EQ(settings.windowed, 0);
    EXPECT_EQ(settings.screenWidth, 1024u);
    EXPECT_EQ(settings.screenHeight, 768u);
    Tap(ESC);
    Choose(6);
    EXPECT_EQ(outside.saves, 1);
}

}  // namespace
