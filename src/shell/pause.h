// Pause and resume, the window procedure that pauses on focus loss, and the
// error box that may pause around itself.
#pragma once

#include <cstdint>

#include "shell/errors.h"

struct PlatWindow;

// 0 running, 1 paused. The match loops neither advance time nor draw while
// set. Main thread only (a pause the peer sends on the connection thread
// waits in the handoff); cleared at start-up.
extern int paused;

// Non-zero pauses. 0 resumes: re-bases the clock and the match times, so the
// time spent paused does not count (also when the game was not paused).
void SetPaused(int flag);
// The program window's procedure: focus lost pauses and focus back resumes,
// closing the window quits, an exposed paused match shows its last frame.
intptr_t WindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Shows the message of `code` (caption "ERROR" when none is given) in an OK box
// and returns once it is closed. With `pause` the game is paused around the box,
// so the time it stayed open does not count.
void ShowError(ErrorCode code, PlatWindow* owner, const char* caption, int pause);
