// Keyboard and mouse, started once and read once per frame.
#include "input/input.h"

#include <cstring>

#include "graphics/graphics.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/clock.h"

uint8_t KeyState[256];
PlatMouseState MouseState;
int pauseKeyHeld;
PlatInputDevice* keyboardDevice;
PlatInputDevice* mouseDevice;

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

// Nothing rebinds keys during a match, so the pads are set up for it once, at
// its first poll; any read or rebinding outside the match asks for it again.
bool padsSetForMatch = false;

// Re-acquires after a failed read. The platform's Acquire never answers
// DIERR_INPUTLOST for a window in the back, so this ends.
void Reacquire(PlatInputDevice* device) {
    while (PlatAcquire(device) == DIERR_INPUTLOST) {
    }
}

}  // namespace

bool StartInput() {
    if (!PlatInputStartup()) return Fail("Could not intialize Direct Input");
    keyboardDevice = PlatCreateInputDevice(PlatInputKind::Keyboard);
    if (!keyboardDevice) return Fail("Could not keyboard direct input device");
    if (PlatSetDataFormat(keyboardDevice, 256) < 0) {
        return Fail("Could not set keyboard direct input data format");
    }
    if (PlatSetCooperativeLevel(keyboardDevice, appWindow.window) < 0) {
        return Fail("Could not set keyboard direct input cooperative level");
    }
    if (PlatAcquire(keyboardDevice) < 0) {
        return Fail("Could not acquire the keyboard direct input device");
    }
    mouseDevice = PlatCreateInputDevice(PlatInputKind::Mouse);
    if (!mouseDevice) return Fail("CreateDevice() failed");
    if (PlatSetDataFormat(mouseDevice, sizeof(PlatMouseState)) < 0) {
        return Fail("SetDataFormat() failed");
    }
    if (PlatAcquire(mouseDevice) < 0) return Fail("Could not acquire the mouse direct input device");
    padsSetForMatch = false;
    BindControllers();
    return true;
}

void PollInput() {
    if (!padsSetForMatch) {
        BindControllers();
        PlatSetControllerMenuKeys(false);
        padsSetForMatch = true;
    }
    if (PlatGetDeviceState(keyboardDevice, sizeof KeyState, KeyState) < 0) {
        Reacquire(keyboardDevice);
        return;
    }
    if (KeyState[settings.quitKey]) {
        PlatPostQuitMessage(0);
        return;
    }
    if (KeyState[settings.pauseKey]) {
        if (!pauseKeyHeld) {
            pauseKeyHeld = 1;
            SetPaused(!paused);
        }
    } else {
        pauseKeyHeld = 0;
    }
    if (PlatGetDeviceState(mouseDevice, sizeof MouseState, &MouseState) < 0) {
        Reacquire(mouseDevice);
    }
}

bool ReadKeyboard() {
    padsSetForMatch = false;
    BindControllers();
    PlatSetControllerMenuKeys(true);
    if (PlatGetDeviceState(keyboardDevice, sizeof KeyState, KeyState) < 0) {
        Reacquire(keyboardDevice);
        return false;
    }
    return true;
}

void RebindInput() {
    if (keyboardDevice && appWindow.window) {
        PlatSetCooperativeLevel(keyboardDevice, appWindow.window);
        PlatAcquire(keyboardDevice);
    }
    if (mouseDevice) PlatAcquire(mouseDevice);
    padsSetForMatch = false;
    BindControllers();
}

void SetInputStartupValues() {
    std::memset(KeyState, 0, sizeof KeyState);
    MouseState = PlatMouseState{};
    pauseKeyHeld = 0;
    padsSetForMatch = false;
    keyboardDevice = nullptr;
    mouseDevice = nullptr;
}
