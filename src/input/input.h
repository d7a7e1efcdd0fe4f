// Keyboard and mouse, read once per frame.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// What the keyboard and mouse last said, and the devices that say it.
// Wiped at start-up; every poll overwrites the key and mouse state. Main
// thread only.
struct Input {
    // 256 bytes indexed by DirectInput scan code: non-zero while the key is
    // down (0x80 from the keyboard, 1 from the computer opponent).
    uint8_t keyState[256] = {};
    PlatMouseState mouseState = {};       // motion since the previous read, buttons
    bool pauseKeyHeld = false;            // PAUSE was down at the previous poll
    bool padsSetForMatch = false;         // the pads were pointed at the match's bindings
    PlatInputDevice* keyboardDevice = nullptr;
    PlatInputDevice* mouseDevice = nullptr;
};
extern Input input;

// Starts both devices; false after showing the failing step's message.
bool StartInput();
// Reads keyboard and mouse; acts on QUIT and PAUSE.
void PollInput();
// The menu's own read: false when the read failed (after re-acquiring).
bool ReadKeyboard();
// Points the input and the controllers at the current window and bindings.
void RebindInput();
