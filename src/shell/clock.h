// The frame clock, pause and resume, and the window procedure.
#pragma once

#include <cstdint>

struct PlatWindow;

struct FrameClock {
    int64_t counterFrequency = 0;  // counts per second of the performance counter
    int64_t baseCount = 0;         // counter value at which the clock reads 0
};
extern FrameClock frameClock;

// 0 running, 1 paused. The match loops neither advance time nor draw while set.
extern int paused;

// False when the machine has no high-resolution counter.
bool StartClock();
// Seconds since baseCount; with `rebase` the clock first starts over at 0.
double ClockSeconds(bool rebase);
// Non-zero pauses. 0 resumes: re-bases the clock and the match times, so the
// time spent paused does not count (also when the game was not paused).
void SetPaused(int flag);
intptr_t WindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
