// Keyboard and mouse, read once per frame.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// 256 bytes indexed by DirectInput scan code: non-zero while the key is down
// (0x80 from the keyboard, 1 from the computer opponent).
extern uint8_t KeyState[256];
extern PlatMouseState MouseState;
extern int pauseKeyHeld;  // PAUSE was down at the previous poll
extern PlatInputDevice* keyboardDevice;
extern PlatInputDevice* mouseDevice;

// Starts both devices; false after showing the failing step's message.
bool StartInput();
// Reads keyboard and mouse; acts on QUIT and PAUSE.
void PollInput();
// The menu's own read: false when the read failed (after re-acquiring).
bool ReadKeyboard();
// Points the input and the controllers at the current window and bindings.
void RebindInput();
// Start-up values: keys and mouse clear, no devices.
void SetInputStartupValues();
