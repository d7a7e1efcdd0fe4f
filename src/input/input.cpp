// Keyboard and mouse, started once and read once per frame.
#include "input/input.h"

#include "graphics/graphics.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/pause.h"

Input input;

namespace {

bool Fail(const char* text) {
    PlatMessageBox(nullptr, text, "ERROR", MB_ICONERROR);
    return false;
}

PlatControllerBindings BindingsOf(const Fighter& fighter) {
    const KeyBindings& k = fighter.keys;
    PlatControllerBindings b{};
    b.right = k.right;
    b.left = k.left;
    b.down = k.down;
    b.up = k.up;
    b.attack = k.attack;
    b.attackHigh = k.attackHigh;
    b.attackMed = k.attackMed;
    b.attackLow = k.attackLow;
    b.taunt = k.taunt;
    b.pause = settings.pauseKey;
    return b;
}

// The menu can rebind keys at any time; the pads follow at the next read.
void BindControllers() {
    PlatSetControllerBindings(0, BindingsOf(fighter1));
    PlatSetControllerBindings(1, BindingsOf(fighter2));
}

}  // namespace

// The texts are the game's own, slips and all ("intialize", "Could not
// keyboard"): players who met them search for them as they stand.
bool StartInput() {
    if (!PlatInputStartup()) return Fail("Could not intialize Direct Input");
    input.keyboardDevice = PlatCreateInputDevice(PlatInputKind::Keyboard);
    if (!input.keyboardDevice) return Fail("Could not keyboard direct input device");
    if (PlatSetDataFormat(input.keyboardDevice, sizeof input.keyState) < 0) {
        return Fail("Could not set keyboard direct input data format");
    }
    if (PlatSetCooperativeLevel(input.keyboardDevice, graphics.appWindow.window) < 0) {
        return Fail("Could not set keyboard direct input cooperative level");
    }
    if (PlatAcquire(input.keyboardDevice) < 0) {
        return Fail("Could not acquire the keyboard direct input device");
    }
    input.mouseDevice = PlatCreateInputDevice(PlatInputKind::Mouse);
    if (!input.mouseDevice) return Fail("CreateDevice() failed");
    if (PlatSetDataFormat(input.mouseDevice, sizeof(PlatMouseState)) < 0) {
        return Fail("SetDataFormat() failed");
    }
    if (PlatAcquire(input.mouseDevice) < 0) return Fail("Could not acquire the mouse direct input device");
    input.padsSetForMatch = false;
    BindControllers();
    return true;
}

void PollInput() {
    // Nothing rebinds keys during a match, so the pads are set up for it once,
    // at its first poll; any read or rebinding outside the match asks again.
    if (!input.padsSetForMatch) {
        BindControllers();
        PlatSetControllerMenuKeys(false);
        input.padsSetForMatch = true;
    }
    // A failed read re-acquires once; the next poll reads again.
    if (PlatGetDeviceState(input.keyboardDevice, sizeof input.keyState, input.keyState) < 0) {
        PlatAcquire(input.keyboardDevice);
        return;
    }
    if (input.keyState[settings.quitKey]) {
        PlatPostQuitMessage(0);
        return;
    }
    if (input.keyState[settings.pauseKey]) {
        if (!input.pauseKeyHeld) {
            input.pauseKeyHeld = true;
            SetPaused(!paused);
        }
    } else {
        input.pauseKeyHeld = false;
    }
    if (PlatGetDeviceState(input.mouseDevice, sizeof input.mouseState, &input.mouseState) < 0) {
        PlatAcquire(input.mouseDevice);
    }
}

bool ReadKeyboard() {
    input.padsSetForMatch = false;
    BindControllers();
    PlatSetControllerMenuKeys(true);
    if (PlatGetDeviceState(input.keyboardDevice, sizeof input.keyState, input.keyState) < 0) {
        PlatAcquire(input.keyboardDevice);
        return false;
    }
    return true;
}

void RebindInput() {
    if (input.keyboardDevice && graphics.appWindow.window) {
        PlatSetCooperativeLevel(input.keyboardDevice, graphics.appWindow.window);
        PlatAcquire(input.keyboardDevice);
    }
    if (input.mouseDevice) PlatAcquire(input.mouseDevice);
    input.padsSetForMatch = false;
    BindControllers();
}
