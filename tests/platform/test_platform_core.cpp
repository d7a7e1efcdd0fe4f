// The platform core under SDL's dummy drivers: windows, the message queue,
// message boxes, the keyboard, the mouse, controllers and the game's input.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/pause.h"
#include "shell/shell.h"

namespace {

// Pushes synthetic SDL events at the platform layer, pumps them through its message queue, and
// checks which messages, key codes or game state come out. The window procedure appends what it is
// given to a shared list, which the fixture empties once its window has the focus, so a test sees
// its own messages alone. The fixtures stack: a focused window with a keyboard, then a virtual
// pad, then the game's input; each tear-down undoes its own part before calling the one beneath.
// Pushed events reach the devices when the queue is run, so the reading helpers drain it first.
struct Seen {
    PlatWindow* window;
    uint32_t message;
    uintptr_t wParam;
};
std::vector<Seen> seen;  // what the test window's procedure was given

// Behaves as the game's procedure does for the close button.
intptr_t RecordingProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    seen.push_back({window, message, wParam});
    if (message == WM_DESTROY) PlatPostQuitMessage(0);
    return PlatDefWindowProc(window, message, wParam, lParam);
}

constexpr const char* kClass = "CorePlatformTest";

// The event names its window by SDL's id, while the resulting message carries the PlatWindow
// pointer, so these tests also cover the mapping between the two. A failed ASSERT here returns
// from this helper alone; the calling test goes on.
void PushWindowEvent(PlatWindow* window, SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window->sdlId;
    event.window.event = static_cast<Uint8>(id);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Just the scancode is filled in, not the keysym's layout-dependent symbol, so the tests rely on
// the key's position. With repeat set, a press looks like the keyboard's autorepeat rather than a
// new stroke.
void PushKey(PlatWindow* window, SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window->sdlId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Runs the queue as the game's loops do until it is empty; the messages come back.
std::vector<PlatMsg> Drain() {
    // A WM_QUIT is collected like other messages and does not stop the loop. Messages that the
    // window procedure posts while one is dispatched are picked up in the same run, which is how
    // the quit after a close lands in the result.
    std::vector<PlatMsg> out;
    PlatMsg msg;
    while (PlatPeekMessage(&msg)) {
        out.push_back(msg);
        PlatTranslateMessage(&msg);
        PlatDispatchMessage(&msg);
    }
    return out;
}

// One focused window of our own, as the game has once it is running.
class CorePlatform : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_TRUE(SdlEnsureVideo());
        ASSERT_TRUE(PlatRegisterWindowClass(kClass, RecordingProc));
        PlatWindowDesc desc{kClass, "core test", true, 0, 0, 320, 240};
        window = PlatCreateWindow(desc);
        ASSERT_NE(window, nullptr);
        keyboard = PlatCreateInputDevice(PlatInputKind::Keyboard);
        ASSERT_EQ(PlatSetDataFormat(keyboard, 256), PLAT_OK);
        ASSERT_EQ(PlatSetCooperativeLevel(keyboard, window), PLAT_OK);
        ASSERT_EQ(PlatAcquire(keyboard), PLAT_OK);
        Refocus();
        ASSERT_TRUE(KeysCount()) << "the window did not take the focus";
        seen.clear();
    }
    void TearDown() override {
        PlatDestroyWindow(window);
        PlatUnregisterWindowClass(kClass);
        Drain();
    }
    // One keyboard read: the codes that read down.
    std::vector<int> ReadDown() {
        Drain();
        uint8_t keys[256];
        EXPECT_EQ(PlatGetDeviceState(keyboard, sizeof keys, keys), PLAT_OK);
        std::vector<int> down;
        for (int code = 0; code < 256; ++code) {
            if (keys[code]) {
                EXPECT_EQ(keys[code], 0x80) << code;
                down.push_back(code);
            }
        }
        return down;
    }
    // The focus goes and comes back, as when the player switches windows and
    // returns: the platform forgets every key and button held or latched.
    void Refocus() {
        PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
        PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
        Drain();
    }
    // Whether a key tapped now reads down at the next read: a window of ours
    // has the focus. Leaves nothing latched.
    bool KeysCount() {
        PushKey(window, SDL_SCANCODE_SPACE, true);
        PushKey(window, SDL_SCANCODE_SPACE, false);
        return ReadDown() == std::vector<int>{57};
    }
    PlatWindow* window = nullptr;
    PlatInputDevice* keyboard = nullptr;
};

// --- Window classes and the message queue ------------------------------------

TEST(CoreWindowClass, RegistryRefusesDuplicatesAndUnknownNames) {
    // The refused duplicate must leave the first registration intact: the unregister further down
    // succeeds once for it and then fails, which shows that exactly one entry existed.
    ASSERT_TRUE(PlatRegisterWindowClass("CoreDup", RecordingProc));
    EXPECT_FALSE(PlatRegisterWindowClass("CoreDup", RecordingProc));
    PlatWindowDesc unknown{"CoreNoSuchClass", "x", true, 0, 0, 64, 64};
    EXPECT_EQ(PlatCreateWindow(unknown), nullptr);
    EXPECT_TRUE(PlatUnregisterWindowClass("CoreDup"));
    EXPECT_FALSE(PlatUnregisterWindowClass("CoreDup"));
    EXPECT_FALSE(PlatDestroyWindow(nullptr));
}

TEST(CoreMessages, PostedQuitNeedsNoWindowAndCarriesItsCode) {
    PlatPostQuitMessage(3);
    PlatMsg msg;
    ASSERT_TRUE(PlatPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PlatPeekMessage(&msg));  // read once
}

// The focus loss is queued before the quit, yet the quit has to come out first. The activate
// message behind it must still arrive, so a quit does not discard what was waiting.
TEST_F(CorePlatform, QuitComesBeforeWaitingEvents) {
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    PlatPostQuitMessage(7);
    std::vector<PlatMsg> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_QUIT);
    EXPECT_EQ(got[0].wParam, 7u);
    EXPECT_EQ(got[1].message, WM_ACTIVATE);
}

// Three events go in and two messages come out. Both the queue's list and the procedure's list are
// counted, so a message that was returned but not dispatched, or invented for the move, would fail
// here.
TEST_F(CorePlatform, FocusBecomesActivateForTheWindowProcedure) {
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(window, SDL_WINDOWEVENT_MOVED);  // no message of its own
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    std::vector<PlatMsg> got = Drain();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window, window);
    EXPECT_EQ(seen[0].message, WM_ACTIVATE);
    EXPECT_EQ(seen[0].wParam, WA_INACTIVE);
    EXPECT_EQ(seen[1].message, WM_ACTIVATE);
    EXPECT_EQ(seen[1].wParam, WA_ACTIVE);
    EXPECT_EQ(got[1].window, window);
}

TEST_F(CorePlatform, CloseButtonDestroysTheWindowAndEndsTheLoop) {
    uint32_t id = window->sdlId;
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    std::vector<PlatMsg> got = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_DESTROY);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_QUIT);
    EXPECT_EQ(got[0].wParam, 0u);
    EXPECT_EQ(SdlFindWindow(id), nullptr);
    EXPECT_FALSE(PlatDestroyWindow(window));  // already gone; the handle stays safe to pass
    EXPECT_FALSE(KeysCount());                // the focus went with the window
    // A message for the dead window reaches nobody.
    PlatMsg stale{window, WM_ACTIVATE, WA_ACTIVE, 0};
    EXPECT_EQ(PlatDispatchMessage(&stale), 0);
    EXPECT_EQ(seen.size(), 1u);
}

// With a window open, the request takes the same path as the close button, and the quit comes from
// the window procedure. The second request finds no window and so no procedure to post anything,
// so the platform has to produce WM_QUIT with code 0 itself.
TEST_F(CorePlatform, QuitRequestClosesEveryWindowOrQuitsWithoutOne) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    std::vector<PlatMsg> got = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_DESTROY);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_QUIT);
    ASSERT_EQ(SDL_PushEvent(&quit), 1);  // no window left
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_QUIT);
    EXPECT_EQ(got[0].wParam, 0u);
}

// SIGTERM and SIGINT are the same quit request, through our own handlers.
TEST_F(CorePlatform, TerminationSignalsCloseEveryWindowOrQuitWithoutOne) {
    ASSERT_EQ(raise(SIGTERM), 0);
    std::vector<PlatMsg> got = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_DESTROY);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_QUIT);
    ASSERT_EQ(raise(SIGINT), 0);  // no window left
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_QUIT);
    EXPECT_TRUE(Drain().empty());  // one quit per signal
}

TEST_F(CorePlatform, DestroyingAWindowByHandSendsNoDestroyMessage) {
    // The menu's mode change destroys and re-creates the window; that must not
    // post the quit that the close button does.
    ASSERT_TRUE(PlatDestroyWindow(window));
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(seen.empty());
}

TEST_F(CorePlatform, AnEmptyQueueWaitsUnlessAFrameWasPresented) {
    Drain();
    PlatMsg msg;
    uint64_t start = SDL_GetTicks64();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(PlatPeekMessage(&msg));
    uint64_t idle = SDL_GetTicks64() - start;
    EXPECT_GE(idle, 40u);  // about four refresh intervals, not a spin

    start = SDL_GetTicks64();
    for (int i = 0; i < 5; ++i) {
        SdlNotePresent();
        EXPECT_FALSE(PlatPeekMessage(&msg));
    }
    EXPECT_LT(SDL_GetTicks64() - start, 40u);  // a drawing loop is never held up

    // A loop that is about to draw (the match after the menu's last,
    // unchanged pass) says so, and its first peek does not wait either.
    start = SDL_GetTicks64();
    for (int i = 0; i < 5; ++i) {
        PlatFrameDue();
        EXPECT_FALSE(PlatPeekMessage(&msg));
    }
    EXPECT_LT(SDL_GetTicks64() - start, 250u);  // five waits would be 500 ms
}

// --- Message boxes -----------------------------------------------------------

TEST(CoreMessageBox, WithoutADisplayWritesOneLine) {
    // With a display the box would wait for a person.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // Capturing starts just before the call and ends right after it, so the comparison below
    // covers the box's output alone.
    testing::internal::CaptureStderr();
    int result = PlatMessageBox(nullptr, "Could not create window.\nUsing previous window mode.",
                                "Window Creation", MB_OK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, IDOK);
    // The title goes in front and the line break inside the text becomes a space, so one box
    // yields one line. The result is IDOK, as if the button had been pressed.
    EXPECT_EQ(err, "Window Creation: Could not create window. Using previous window mode.\n");
}

// --- Keyboard ----------------------------------------------------------------

// DirectInput codes that have a name but no key SDL 2.26 knows.
bool HasNoSdlKey(int code) {
    // These codes are expected to map to SDL_SCANCODE_UNKNOWN although the name table lists them.
    // Giving one of them a key makes the mapping test fail until its case is removed here.
    switch (code) {
        case 126:  // ABNT_C2
        case 145:  // AT
        case 146:  // COLON
        case 147:  // UNDERLINE
        case 150:  // AX
        case 151:  // UNLABELED
        case 227:  // WAKE
            return true;
        default:
            return false;
    }
}

TEST(CoreScancodes, EveryNamedCodeHasAKeyThatMapsBack) {
    // The first SDL key that gives each code, read from the platform's table.
    SDL_Scancode keyOf[256];
    std::fill(std::begin(keyOf), std::end(keyOf), SDL_SCANCODE_UNKNOWN);
    for (int s = SDL_NUM_SCANCODES - 1; s >= 0; --s) {
        const uint8_t code = SdlScancodeToKeyCode(static_cast<SDL_Scancode>(s));
        if (code) keyOf[code] = static_cast<SDL_Scancode>(s);
    }
    for (int code = 0; code < 256; ++code) {
        SDL_Scancode scancode = keyOf[code];
        bool named = KeyNameTable[code][0] != '\0';
        if (!named || HasNoSdlKey(code)) {
            EXPECT_EQ(scancode, SDL_SCANCODE_UNKNOWN) << code << " " << KeyNameTable[code];
            continue;
        }
        ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << "no key for " << KeyNameTable[code];
        EXPECT_EQ(SdlScancodeToKeyCode(scancode), code) << KeyNameTable[code];
    }
    // Every SDL key we map lands on a named code.
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        uint8_t code = SdlScancodeToKeyCode(static_cast<SDL_Scancode>(s));
        if (code) {
            EXPECT_NE(KeyNameTable[code][0], '\0') << SDL_GetScancodeName(SDL_Scancode(s));
        }
    }
    struct Pair {
        SDL_Scancode sdl;
        int code;
    } spot[] = {
        {SDL_SCANCODE_0, 11},          {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RALT, 184},      {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_PAUSE, 197},     {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_AUDIOPREV, 144}, {SDL_SCANCODE_AC_SEARCH, 229},
    };
    for (const Pair& p : spot) EXPECT_EQ(SdlScancodeToKeyCode(p.sdl), p.code) << p.code;
    EXPECT_EQ(SdlScancodeToKeyCode(static_cast<SDL_Scancode>(-1)), 0);
    EXPECT_EQ(SdlScancodeToKeyCode(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), 0);
}

TEST_F(CorePlatform, KeyEventsBetweenReads) {
    // Each step: the key events pushed, then what one read shows.
    struct Event {
        SDL_Scancode key;
        bool down;
        bool repeat;
    };
    struct Step {
        std::vector<Event> events;
        std::vector<int> expect;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a tap reads down exactly once",
         {{{{SDL_SCANCODE_A, true, false}, {SDL_SCANCODE_A, false, false}}, {30}}, {{}, {}}}},
        {"a held key stays down until released",
         {{{{SDL_SCANCODE_LEFT, true, false}}, {203}},
          {{}, {203}},
          {{{SDL_SCANCODE_LEFT, false, false}}, {}}}},
        {"autorepeat presses nothing",
         {{{{SDL_SCANCODE_Q, true, true}}, {}},
          {{{SDL_SCANCODE_W, true, false}}, {17}},
          {{{SDL_SCANCODE_W, false, false}, {SDL_SCANCODE_W, true, true}}, {}}}},
        {"two taps and a held key in one frame",
         {{{{SDL_SCANCODE_RETURN, true, false},
            {SDL_SCANCODE_RETURN, false, false},
            {SDL_SCANCODE_ESCAPE, true, false},
            {SDL_SCANCODE_ESCAPE, false, false},
            {SDL_SCANCODE_RCTRL, true, false}},
           {1, 28, 157}},
          {{{SDL_SCANCODE_RCTRL, false, false}}, {}}}},
        {"a key without a code is ignored", {{{{SDL_SCANCODE_F24, true, false}}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refocus();  // nothing a case before left held
        ReadDown();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            for (const Event& e : c.steps[i].events) PushKey(window, e.key, e.down, e.repeat);
            EXPECT_EQ(ReadDown(), c.steps[i].expect) << "read " << i;
        }
    }
}

TEST_F(CorePlatform, FocusLossForgetsKeysAndIgnoresThemUntilFocusReturns) {
    PushKey(window, SDL_SCANCODE_D, true);
    EXPECT_EQ(ReadDown(), std::vector<int>{32});
    PushKey(window, SDL_SCANCODE_S, true);  // latched, not yet read
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(ReadDown().empty());
    PushKey(window, SDL_SCANCODE_F, true);  // typed into another window
    EXPECT_TRUE(ReadDown().empty());
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(ReadDown().empty());  // D, S and F were never released here, yet none is held
    // A fresh press is read normally, so the empty result above comes from forgotten keys and not
    // from a keyboard that stayed dead after the focus returned.
    PushKey(window, SDL_SCANCODE_G, true);
    EXPECT_EQ(ReadDown(), std::vector<int>{34});
}

TEST_F(CorePlatform, DeviceContract) {
    uint8_t keys[256];
    PlatInputDevice* fresh = PlatCreateInputDevice(PlatInputKind::Keyboard);
    EXPECT_LT(PlatAcquire(fresh), 0);                      // no data format yet
    EXPECT_LT(PlatSetDataFormat(fresh, 20), 0);            // a keyboard is 256 bytes
    ASSERT_EQ(PlatSetDataFormat(fresh, 256), PLAT_OK);
    EXPECT_EQ(PlatGetDeviceState(fresh, 256, keys), DIERR_NOTACQUIRED);
    // The refused null window does no lasting harm, and this device has had no cooperative level
    // set, yet the acquire on the next line succeeds. The data format is what acquiring depends
    // on.
    EXPECT_LT(PlatSetCooperativeLevel(fresh, nullptr), 0);
    EXPECT_EQ(PlatAcquire(fresh), PLAT_OK);
    EXPECT_LT(PlatGetDeviceState(fresh, 255, keys), 0);    // wrong size
    EXPECT_LT(PlatGetDeviceState(nullptr, 256, keys), 0);
    // In the back, acquiring still succeeds (never DIERR_INPUTLOST) and keys read up.
    PushKey(window, SDL_SCANCODE_A, true);
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    Drain();
    EXPECT_EQ(PlatAcquire(fresh), PLAT_OK);
    // Filled with a value no read produces, so that the zeros checked below must have been written
    // by the read. A was pressed before the focus went, so the test also fails if that press
    // survives.
    std::memset(keys, 0xFF, sizeof keys);
    EXPECT_EQ(PlatGetDeviceState(fresh, 256, keys), PLAT_OK);
    for (uint8_t k : keys) EXPECT_EQ(k, 0);
}

// --- Mouse -------------------------------------------------------------------

TEST_F(CorePlatform, MouseMotionButtonsAndWheelSinceTheLastRead) {
    PlatInputDevice* mouse = PlatCreateInputDevice(PlatInputKind::Mouse);
    ASSERT_EQ(PlatSetDataFormat(mouse, sizeof(PlatMouseState)), PLAT_OK);
    ASSERT_EQ(PlatAcquire(mouse), PLAT_OK);
    // SDL_Event is a union, and its motion, button and wheel members hold the window id at the
    // same place. Setting it through motion therefore serves all three kinds.
    auto push = [this](SDL_Event event) {
        event.motion.windowID = window->sdlId;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    };
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 5;
    e.motion.yrel = -2;
    push(e);
    e.motion.xrel = 3;
    e.motion.yrel = 7;
    push(e);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;  // DirectInput's button 1
    push(b);
    b.button.button = SDL_BUTTON_MIDDLE;  // button 2, tapped
    push(b);
    b.type = SDL_MOUSEBUTTONUP;
    push(b);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = -1;
    push(w);
    Drain();
    PlatMouseState state;
    ASSERT_EQ(PlatGetDeviceState(mouse, sizeof state, &state), PLAT_OK);
    // Motion adds up over the two events: 5 + 3 = 8 across and -2 + 7 = 5 down. One wheel step
    // towards the user counts as -120.
    EXPECT_EQ(state.lX, 8);
    EXPECT_EQ(state.lY, 5);
    EXPECT_EQ(state.lZ, -120);
    const uint8_t first[8] = {0, 0x80, 0x80, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(state.rgbButtons, first, 8), 0);
    // The second read shows what each kind of state does: motion and wheel start again from zero,
    // the tapped middle button is used up, and the right button, not yet released, still reads
    // down.
    ASSERT_EQ(PlatGetDeviceState(mouse, sizeof state, &state), PLAT_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.lZ, 0);
    const uint8_t second[8] = {0, 0x80, 0, 0, 0, 0, 0, 0};  // the right button is still held
    EXPECT_EQ(std::memcmp(state.rgbButtons, second, 8), 0);
}

// --- Controllers -------------------------------------------------------------

// A virtual pad shaped like a game controller, opened by the platform when
// its arrival is read from the queue.
class CoreController : public CorePlatform {
protected:
    void SetUp() override {
        CorePlatform::SetUp();
        // A failed ASSERT in the base set-up returns from that function alone, so the failure has
        // to be checked before a pad is attached.
        if (IsSkipped() || HasFatalFailure()) return;
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                              SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(index));
        // The test's own handle is needed to set the virtual pad's buttons and axes. The platform
        // opens the pad separately when the drain below delivers its arrival.
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr);
        PlatSetControllerMenuKeys(true);
        Drain();
    }
    void TearDown() override {
        if (joystick) {
            // The instance id is read before the close, which ends the handle's use. Detaching
            // needs a device index, and indexes can shift as devices come and go, so the pad is
            // searched for by its id.
            SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
            SDL_JoystickClose(joystick);
            for (int i = 0; i < SDL_NumJoysticks(); ++i) {
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
            }
        }
        CorePlatform::TearDown();
    }
    // Setting a virtual button changes the pad's stored state; the event follows when SDL next
    // updates its joysticks while the queue is run. A drain has to come between this call and a
    // read that should show it.
    void Button(SDL_GameControllerButton button, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0), 0);
    }
    void Axis(SDL_GameControllerAxis axis, int16_t value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, axis, value), 0);
    }
    SDL_Joystick* joystick = nullptr;
};

TEST_F(CoreController, PadPressesTheBoundCodes) {
    // The ten actions get ten different codes, so each result tells which action the pad control
    // reached.
    PlatControllerBindings b{};
    b.right = 32, b.left = 30, b.down = 31, b.up = 17;
    b.attack = 36, b.attackHigh = 23, b.attackMed = 24, b.attackLow = 37;
    b.taunt = 22, b.pause = 25;
    PlatSetControllerBindings(0, b);
    struct Case {
        const char* name;
        SDL_GameControllerButton button;  // SDL_CONTROLLER_BUTTON_INVALID: use the stick
        int16_t stickX, stickY;
        std::vector<int> expect;
    } cases[] = {
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, {32}},
        {"d-pad up also steers the menu", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0, {17, 200}},
        {"d-pad down also steers the menu", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0, {31, 208}},
        {"A attacks and is Return", SDL_CONTROLLER_BUTTON_A, 0, 0, {28, 36}},
        {"B attacks high and is Escape", SDL_CONTROLLER_BUTTON_B, 0, 0, {1, 23}},
        {"X attacks medium", SDL_CONTROLLER_BUTTON_X, 0, 0, {24}},
        {"Y attacks low", SDL_CONTROLLER_BUTTON_Y, 0, 0, {37}},
        {"a shoulder taunts", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, 0, {22}},
        {"start pauses", SDL_CONTROLLER_BUTTON_START, 0, 0, {25}},
        {"stick left and down", SDL_CONTROLLER_BUTTON_INVALID, -30000, 30000, {30, 31}},
        {"stick inside the dead zone", SDL_CONTROLLER_BUTTON_INVALID, 12000, -12000, {}},
    };
    // A held control must read the same twice, unlike a tap, and must read up after its release.
    // Up on the d-pad gives {17, 200}: 17 from the binding and 200 for the menu. The stick at
    // -30000, 30000 gives left and down, since a positive Y points down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.button != SDL_CONTROLLER_BUTTON_INVALID) {
            Button(c.button, true);
        } else {
            Axis(SDL_CONTROLLER_AXIS_LEFTX, c.stickX);
            Axis(SDL_CONTROLLER_AXIS_LEFTY, c.stickY);
        }
        EXPECT_EQ(ReadDown(), c.expect);
        EXPECT_EQ(ReadDown(), c.expect) << "held";
        if (c.button != SDL_CONTROLLER_BUTTON_INVALID) {
            Button(c.button, false);
        } else {
            Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
            Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        }
        EXPECT_TRUE(ReadDown().empty()) << "released";
    }
    // Without the menu's keys the pad presses only the fighter's codes.
    PlatSetControllerMenuKeys(false);
    Button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(ReadDown(), std::vector<int>{23});
    Button(SDL_CONTROLLER_BUTTON_B, false);
    PlatSetControllerMenuKeys(true);
    // A tap between two reads counts once, like a key.
    Button(SDL_CONTROLLER_BUTTON_X, true);
    // The virtual pad keeps just its latest state, so press and release without a drain between
    // them would cancel out and no event would be seen.
    Drain();
    Button(SDL_CONTROLLER_BUTTON_X, false);
    EXPECT_EQ(ReadDown(), std::vector<int>{24});
    EXPECT_TRUE(ReadDown().empty());
}

// Keys are forgotten when the focus goes, but the pad's state is tracked throughout and merely
// hidden. So a button pressed in the back appears once the focus returns, and one released in the
// back does not stay stuck.
TEST_F(CoreController, PadCountsOnlyWithTheFocusButStaysKnown) {
    PlatControllerBindings b{};
    b.up = 17;
    PlatSetControllerBindings(0, b);
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);  // pressed while in the back
    EXPECT_TRUE(ReadDown().empty());
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(ReadDown(), (std::vector<int>{17, 200}));  // still held, so it counts now
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);  // released in the back
    PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(ReadDown().empty());
}

TEST_F(CoreController, RemovedPadPressesNothing) {
    PlatControllerBindings b{};
    b.right = 32;
    PlatSetControllerBindings(0, b);
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(ReadDown(), std::vector<int>{32});
    SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    // Cleared so that the tear-down does not close the same handle a second time.
    joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0);
        }
    }
    // The button was not released before the pad went, so the removal itself must let go of the
    // bound code. Otherwise the fighter would keep walking right.
    EXPECT_TRUE(ReadDown().empty());
}

// --- The game's input --------------------------------------------------------

class CoreGameInput : public CoreController {
protected:
    void SetUp() override {
        CoreController::SetUp();
        if (HasFatalFailure()) return;
        // The defaults go in first, so the keys and the window set below are what the input starts
        // with.
        SetStartupValues();
        ASSERT_TRUE(StartClock());
        settings.quitKey = 1;    // ESCAPE
        settings.pauseKey = 25;  // P
        graphics.appWindow.window = window;
        ASSERT_TRUE(StartInput());
        Drain();
    }
    void TearDown() override {
        // Cleared before the base tear-down destroys the window, so the global does not keep
        // pointing at it.
        graphics.appWindow.window = nullptr;
        CoreController::TearDown();
    }
    // One pass of a match loop: messages first, then the poll.
    bool Pass() {
        bool quit = false;
        for (const PlatMsg& msg : Drain()) quit = quit || msg.message == WM_QUIT;
        PollInput();
        // The poll can post a quit itself, after the first drain has finished. Reading the queue
        // once more reports it in the same pass; these messages are not dispatched.
        PlatMsg msg;
        while (PlatPeekMessage(&msg)) quit = quit || msg.message == WM_QUIT;
        return quit;
    }
};

// The toggle acts on the press, not on the level: pauseKeyHeld remembers that the key was already
// down, so ten polls leave paused at 1. Releasing clears that flag without touching paused. The
// later tap is latched, reads down in one poll, takes paused from 1 to 0, and the next poll
// changes nothing.
TEST_F(CoreGameInput, PauseHeldTogglesOnceAndAgainAfterRelease) {
    PushKey(window, SDL_SCANCODE_P, true);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(Pass());
        EXPECT_EQ(paused, 1) << "poll " << i;
    }
    PushKey(window, SDL_SCANCODE_P, false);
    Pass();
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(input.pauseKeyHeld, 0);
    // A tap between two polls toggles back.
    PushKey(window, SDL_SCANCODE_P, true);
    PushKey(window, SDL_SCANCODE_P, false);
    Pass();
    EXPECT_EQ(paused, 0);
    Pass();
    EXPECT_EQ(paused, 0);
}

// Both keys are down in the same poll. That very pass must report the quit, and neither the pause
// nor its held flag may remain set afterwards.
TEST_F(CoreGameInput, QuitWithPausePostsQuitAndLeavesThePause) {
    PushKey(window, SDL_SCANCODE_P, true);
    PushKey(window, SDL_SCANCODE_ESCAPE, true);
    EXPECT_TRUE(Pass());
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(input.pauseKeyHeld, 0);
}

TEST_F(CoreGameInput, FailedKeyboardReadActsOnNothing) {
    // Stale bytes from the previous frame must not count as this frame's keys.
    input.keyState[settings.quitKey] = 0x80;
    input.keyState[settings.pauseKey] = 0x80;
    input.mouseState.lX = 42;
    PlatInputDevice* kept = input.keyboardDevice;
    input.keyboardDevice = nullptr;  // every read of it fails
    EXPECT_FALSE(Pass());
    EXPECT_EQ(paused, 0);
    // A mouse read would have replaced 42 with the motion since the last read, so the value shows
    // that the mouse state was left alone too.
    EXPECT_EQ(input.mouseState.lX, 42);
    EXPECT_FALSE(ReadKeyboard());
    input.keyboardDevice = kept;
    EXPECT_TRUE(ReadKeyboard());
    EXPECT_EQ(input.keyState[settings.quitKey], 0);  // a good read overwrites all 256 bytes
}

TEST_F(CoreGameInput, PadStandsInForEscapeInTheMenuOnly) {
    // QUIT is ESCAPE here, as in the demo settings: the pad's B (attack high)
    // must not end the match, though it backs out of a menu screen.
    fighter1.keys.attackHigh = 23;
    // B stays down through all three reads, so the differences come from the reader alone: the
    // match's poll leaves the menu keys out, while a direct ReadKeyboard adds them.
    Button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_FALSE(Pass());
    EXPECT_EQ(input.keyState[23], 0x80);
    EXPECT_EQ(input.keyState[1], 0);
    EXPECT_TRUE(ReadKeyboard());
    EXPECT_EQ(input.keyState[1], 0x80);
    EXPECT_EQ(input.keyState[23], 0x80);
    // Back in the match after the menu: B is an attack again, not ESCAPE.
    EXPECT_FALSE(Pass());
    EXPECT_EQ(input.keyState[1], 0);
    EXPECT_EQ(input.keyState[23], 0x80);
}

TEST_F(CoreGameInput, PadFollowsFighterOnesBindingsAndThePauseKey) {
    fighter1.keys.right = 205;
    fighter2.keys.right = 32;
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_FALSE(Pass());
    EXPECT_EQ(input.keyState[205], 0x80);
    EXPECT_EQ(input.keyState[32], 0);  // fighter 2's key belongs to the second pad
    // Rebinding in the menu takes effect at the next read.
    fighter1.keys.right = 19;
    // The d-pad has not moved since the last read, so code 19 can appear only if the bindings are
    // taken from the fighter again at this read.
    EXPECT_TRUE(ReadKeyboard());
    EXPECT_EQ(input.keyState[19], 0x80);
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    Button(SDL_CONTROLLER_BUTTON_START, true);
    // Start gives the code in settings.pauseKey, 25 here, and the poll then toggles the pause as
    // it would for the key itself.
    Pass();
    EXPECT_EQ(paused, 1);
}

}  // namespace
