// The frame clock: seconds of the performance counter since a base count.
#include "shell/clock.h"

#include "platform/platform.h"

FrameClock frameClock;

bool StartClock() {
    if (!PlatQueryPerformanceFrequency(&frameClock.counterFrequency)) return false;
    PlatQueryPerformanceCounter(&frameClock.baseCount);
    return true;
}

double ClockSeconds(bool rebase) {
    if (rebase) PlatQueryPerformanceCounter(&frameClock.baseCount);
    int64_t now = 0;
    PlatQueryPerformanceCounter(&now);
    // Both counts become doubles before the subtraction, as the times are meant
    // to be read: the difference of two large counts, not a wrapped integer.
    return (static_cast<double>(now) - static_cast<double>(frameClock.baseCount)) /
           static_cast<double>(frameClock.counterFrequency);
}
