// A match played with gamepads: SDL virtual controllers stand in for real
// ones, the demo content's characters and key settings are loaded the way the
// game loads them, and each frame runs the game's own input read and frame
// update. What is checked is what a player sees: the fighter picks up speed
// in the direction held and swings the attack of the button pressed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "../run_folder.h"
#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "shell/match_steps.h"
#include "match/match_state.h"
#include "platform/sdl/sdl_internal.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/pause.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

// Sends virtual controller input through the local match path and checks the fighters' speed and
// clips. A test sets a button or stick; Frame then empties the message queue, polls input, steps
// the match clock and updates the match. Settings, fighters, roster, match and pause flag are the
// game's own state and outlast a test, so SetUp loads and resets them, and tests release what they
// press. Focus and the first pad must be in place before the first frame.
constexpr const char* kClass = "GamepadMatchTest";
constexpr float kFrame = 1.0f / 60.0f;  // seconds per frame

// A virtual pad laid out as a game controller.
struct VirtualPad {
    SDL_Joystick* joystick = nullptr;

    // The device gets as many axes and buttons as the controller enums have, so an enum value
    // serves directly as the raw index in Button and Stick. There are no hats; the d-pad is four
    // of the buttons.
    bool Attach() {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                              SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index < 0 || !SDL_IsGameController(index)) return false;
        joystick = SDL_JoystickOpen(index);
        return joystick != nullptr;
    }
    // Closing does not unplug a virtual device. The instance ID is read while the pointer is still
    // valid and then used to find the device index, which can shift as devices come and go. A pad
    // never attached is skipped.
    void Detach() {
        if (!joystick) return;
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        joystick = nullptr;
    }
    // The state holds until it is set again, so one press lasts over many frames and has to be
    // released. The fatal check needs a void function.
    void Button(SDL_GameControllerButton button, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0), 0);
    }
    void Stick(int16_t x, int16_t y) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, x), 0);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, y), 0);
    }
};

class GamepadMatch : public testing::Test {
protected:
    // The demo content is drawn once into a run folder of the suite's own.
    static void SetUpTestSuite() {
        suiteFolder = new RunFolder;
        runFolder = new fs::path(suiteFolder->Make("quelm-gamepad") ? suiteFolder->Path() : fs::path("."));
        fs::path tool =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quelm-make-demo-content";
        std::string command = "'" + tool.string() + "' '" + runFolder->string() + "' > '" +
                              (*runFolder / "generator.txt").string() + "' 2>&1";
        int status = std::system(command.c_str());
        generated = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    static void TearDownTestSuite() {
        delete suiteFolder;
        delete runFolder;
    }

    void SetUp() override {
        ASSERT_TRUE(generated) << "quelm-make-demo-content failed into " << *runFolder;
        previousFolder = fs::current_path();
        fs::current_path(*runFolder);
        setenv("SDL_VIDEODRIVER", "dummy", 0);

        // What start-up does before the menu, minus the device and the sound.
        SetStartupValues();
        ASSERT_TRUE(StartClock());
        ASSERT_TRUE(LoadSettings(&settings, &fighter1.keys, &fighter2.keys));
        settings.playSound = 0;
        settings.playMode = PLAYMODE_LOCAL;  // fighter 2 is the second pad's
        ASSERT_TRUE(PlatRegisterWindowClass(kClass, WindowProc));
        graphics.appWindow.window = PlatCreateWindow(PlatWindowDesc{kClass, "gamepad match", true, 0, 0,
                                                           640, 480});
        ASSERT_NE(graphics.appWindow.window, nullptr);
        ASSERT_TRUE(LoadCharacter(settings.player1Character.c_str(), &roster.player1, 0));
        GiveCharacter(&fighter1, &roster.player1);
        ASSERT_TRUE(LoadCharacter(settings.player2Character.c_str(), &roster.player2, 0));
        GiveCharacter(&fighter2, &roster.player2);
        match.fighter2Active = true;
        ASSERT_TRUE(StartInput());

        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.windowID = graphics.appWindow.window->sdlId;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        ASSERT_EQ(SDL_PushEvent(&focus), 1);
        ASSERT_TRUE(pads[0].Attach()) << SDL_GetError();
        Pump();
        // The window has the focus: a key tapped now counts (and pads with it).
        for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event key{};
            key.type = type;
            key.key.windowID = graphics.appWindow.window->sdlId;
            key.key.keysym.scancode = SDL_SCANCODE_SPACE;
            ASSERT_EQ(SDL_PushEvent(&key), 1);
        }
        Pump();
        ASSERT_TRUE(ReadKeyboard());
        ASSERT_NE(input.keyState[57], 0) << "the window did not take the focus";

        // The match clock starts here, as the stand clip's timing does; from
        // then on time is stepped by hand, and no obstacle may spawn into the
        // fighters.
        ResetMatch();
        match.previousTime = match.currentTime - kFrame;
        match.lastSpawnTime = 1.0e6f;
    }

    // gtest runs this even when SetUp stopped halfway, hence the window check. The pads go while
    // the window still exists, and the second Pump clears messages the window left behind. With
    // the pointer cleared, a later tear-down cannot destroy the same window again.
    void TearDown() override {
        for (VirtualPad& pad : pads) pad.Detach();
        Pump();
        if (graphics.appWindow.window) PlatDestroyWindow(graphics.appWindow.window);
        graphics.appWindow.window = nullptr;
        PlatUnregisterWindowClass(kClass);
        Pump();
        PlatSetRelativeMouse(false);
        ReleaseCharacter(&roster.player1);
        ReleaseCharacter(&roster.player2);
        fs::current_path(previousFolder);
    }

    // The queue as the match loop empties it; remembers a quit request.
    void Pump() {
        PlatMsg msg{};
        while (PlatPeekMessage(&msg)) {
            // A quit message does not end the loop: the rest of the queue is still handled, and
            // the flag stays set for the test to check.
            if (msg.message == WM_QUIT) {
                quitRequested = true;
                continue;
            }
            PlatTranslateMessage(&msg);
            PlatDispatchMessage(&msg);
        }
    }

    // One frame of the local match loop.
    void Frame() {
        // Pump goes first so that PollInput sees the newest pad state. Input is polled even while
        // paused, so Start can resume; the clock stands still then, and no time piles up.
        Pump();
        PollInput();
        if (paused) return;
        match.previousTime = match.currentTime;
        match.currentTime += kFrame;
        UpdateFrame();
    }

    // The fighter at rest at (x, 0), in the running match too.
    static void Stand(Fighter* fighter, float x) {
        fighter->positionX = x;
        fighter->positionY = 0.0f;
        fighter->velocityX = 0.0f;
        fighter->velocityY = 0.0f;
        if (!matchRun.started) StartMatchRun();
        SimFighter& f = matchRun.state.fighters[fighter == &fighter1 ? 0 : 1];
        f.positionX = x;
        f.positionY = 0.0f;
        f.velocityX = 0.0f;
        f.velocityY = 0.0f;
    }

    static inline RunFolder* suiteFolder = nullptr;
    static inline fs::path* runFolder = nullptr;
    static inline bool generated = false;
    fs::path previousFolder;
    VirtualPad pads[2];
    bool quitRequested = false;
};

TEST_F(GamepadMatch, DpadAndStickSteerFighterOne) {
    struct Case {
        const char* name;
        SDL_GameControllerButton button;  // SDL_CONTROLLER_BUTTON_INVALID: the stick
        int16_t stickX, stickY;           // SDL axis units, y grows downward
        float dx, dy;                     // direction of the speed gained, y up
    } cases[] = {
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, 1.0f, 0.0f},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0, 0.0f, -1.0f},
        {"stick right", SDL_CONTROLLER_BUTTON_INVALID, 30000, 0, 1.0f, 0.0f},
        {"stick up and left", SDL_CONTROLLER_BUTTON_INVALID, -30000, -30000, -0.70710678f,
         0.70710678f},
    };
    constexpr int kFrames = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stand(&fighter1, -0.5f);
        Stand(&fighter2, 0.5f);
        if (c.button != SDL_CONTROLLER_BUTTON_INVALID) {
            pads[0].Button(c.button, true);
        } else {
            pads[0].Stick(c.stickX, c.stickY);
        }
        float lastSpeed = 0.0f;
        for (int frame = 1; frame <= kFrames; ++frame) {
            Frame();
            // The speed along the case's own direction, as a dot product: for d-pad down, dy is
            // -1, so a velocityY below 0 counts as a gain.
            float speed = fighter1.velocityX * c.dx + fighter1.velocityY * c.dy;
            EXPECT_GT(speed, lastSpeed) << "frame " << frame << ": the held direction adds speed";
            lastSpeed = speed;
        }
        // Each frame adds airControl along the held direction, so 4 frames give 4 times
        // airControl, for a stick at 30000 as for the d-pad. Up and left get 0.7071 of it per
        // axis, so a diagonal is no faster.
        const float gained = kFrames * settings.airControl;
        EXPECT_NEAR(fighter1.velocityX, gained * c.dx, 1e-4f);
        EXPECT_NEAR(fighter1.velocityY, gained * c.dy, 1e-4f);
        EXPECT_GT((fighter1.positionX + 0.5f) * c.dx + fighter1.positionY * c.dy, 0.0f)
            << "fighter 1 moved that way";
        EXPECT_EQ(fighter2.velocityX, 0.0f) << "the first pad does not steer fighter 2";
        EXPECT_EQ(fighter2.velocityY, 0.0f);

        if (c.button != SDL_CONTROLLER_BUTTON_INVALID) {
            pads[0].Button(c.button, false);
        } else {
            pads[0].Stick(0, 0);
        }
        // Nothing slows the fighter either: after the release the speed must stay exactly the
        // same.
        const float vx = fighter1.velocityX, vy = fighter1.velocityY;
        Frame();
        EXPECT_EQ(fighter1.velocityX, vx) << "released: no more speed is added";
        EXPECT_EQ(fighter1.velocityY, vy);
    }
    EXPECT_FALSE(quitRequested);
}

TEST_F(GamepadMatch, FaceButtonsSwingTheirAttacks) {
    struct Case {
        const char* name;
        SDL_GameControllerButton button;
        uint32_t clip;
    } cases[] = {
        {"A attacks", SDL_CONTROLLER_BUTTON_A, CLIP_ATTACK},
        // B is also Escape in the menu, and Escape is the demo's QUIT key.
        {"B attacks high", SDL_CONTROLLER_BUTTON_B, CLIP_ATTACKHIGH},
        {"X attacks medium", SDL_CONTROLLER_BUTTON_X, CLIP_ATTACKMED},
        {"Y attacks low", SDL_CONTROLLER_BUTTON_Y, CLIP_ATTACKLOW},
    };
    ASSERT_EQ(fighter1.character->clipFlags & (FLAG_ATTACK | FLAG_ATTACKHIGH | FLAG_ATTACKMED | FLAG_ATTACKLOW),
              FLAG_ATTACK | FLAG_ATTACKHIGH | FLAG_ATTACKMED | FLAG_ATTACKLOW)
        << "the demo's fighter 1 has every attack";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stand(&fighter1, -0.5f);
        ASSERT_EQ(fighter1.clipIndex, static_cast<uint32_t>(CLIP_DEFAULT));
        pads[0].Button(c.button, true);
        Frame();
        EXPECT_EQ(fighter1.clipIndex, c.clip);
        pads[0].Button(c.button, false);
        // The swing plays out and the fighter stands again.
        for (int frame = 0; frame < 60 && fighter1.clipIndex != CLIP_DEFAULT; ++frame) Frame();
        EXPECT_EQ(fighter1.clipIndex, static_cast<uint32_t>(CLIP_DEFAULT));
        EXPECT_FALSE(quitRequested) << "a face button never ends the match";
    }
}

TEST_F(GamepadMatch, SecondPadPlaysFighterTwo) {
    ASSERT_TRUE(pads[1].Attach()) << SDL_GetError();
    // Lets the game notice the new pad before its buttons are used. It arrived second, so it goes
    // to fighter 2.
    Pump();
    Stand(&fighter1, -0.5f);
    Stand(&fighter2, 0.5f);
    pads[1].Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pads[1].Button(SDL_CONTROLLER_BUTTON_X, true);
    for (int frame = 0; frame < 3; ++frame) Frame();
    // Three frames to the left add -3 times airControl, so a swing does not take away the
    // steering.
    EXPECT_NEAR(fighter2.velocityX, -3 * settings.airControl, 1e-4f);
    EXPECT_EQ(fighter2.clipIndex, static_cast<uint32_t>(CLIP_ATTACKMED));
    EXPECT_EQ(fighter1.velocityX, 0.0f) << "the second pad does not steer fighter 1";
    EXPECT_EQ(fighter1.clipIndex, static_cast<uint32_t>(CLIP_DEFAULT));
    pads[1].Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    pads[1].Button(SDL_CONTROLLER_BUTTON_X, false);
}

TEST_F(GamepadMatch, StartPausesAndResumes) {
    Stand(&fighter1, -0.5f);
    pads[0].Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Frame();
    const float before = fighter1.velocityX;
    pads[0].Button(SDL_CONTROLLER_BUTTON_START, true);
    // The pause takes hold before Frame reaches the update, so the fighter keeps the speed of the
    // frame before, although right is still held.
    Frame();
    EXPECT_EQ(paused, 1);
    Frame();
    EXPECT_EQ(paused, 1) << "a held Start pauses once";
    EXPECT_EQ(fighter1.velocityX, before) << "nothing moves while paused";
    pads[0].Button(SDL_CONTROLLER_BUTTON_START, false);
    // The release needs a frame of its own: only a new press toggles the pause, and without this
    // frame Start would seem held throughout.
    Frame();
    pads[0].Button(SDL_CONTROLLER_BUTTON_START, true);
    Frame();
    EXPECT_EQ(paused, 0) << "Start again resumes";
    pads[0].Button(SDL_CONTROLLER_BUTTON_START, false);
    pads[0].Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    // The pause flag outlasts the test; left at 1, it would stop a later test's frames before the
    // update.
    SetPaused(0);
    EXPECT_FALSE(quitRequested);
}

}  // namespace
