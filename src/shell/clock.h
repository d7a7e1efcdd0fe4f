// The frame clock: seconds of the high-resolution counter since a base count.
#pragma once

#include <cstdint>

// Started at start-up (StartClock); re-based when a match starts and on every
// resume. Main thread only.
struct FrameClock {
    int64_t counterFrequency = 0;  // counts per second of the performance counter
    int64_t baseCount = 0;         // counter value at which the clock reads 0
};
extern FrameClock frameClock;

// False when the machine has no high-resolution counter.
bool StartClock();
// Seconds since baseCount; with `rebase` the clock first starts over at 0.
double ClockSeconds(bool rebase);
