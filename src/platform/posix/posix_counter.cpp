// The high-resolution counter: the monotonic clock in nanoseconds.
#include <time.h>

#include "platform/platform.h"

namespace {

constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;

}  // namespace

bool PlatQueryPerformanceFrequency(int64_t* frequency) {
    if (!frequency) return false;
    struct timespec resolution;
    // Only checks that the clock can be queried; the resolution is discarded, because counts are
    // in nanoseconds whatever the clock's step.
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
    *frequency = NANOSECONDS_PER_SECOND;
    return true;
}

// Widens seconds to 64 bits before scaling: 2 s and 5 ns give 2000000005. On failure the count
// stays untouched.
bool PlatQueryPerformanceCounter(int64_t* count) {
    if (!count) return false;
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *count = static_cast<int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
    return true;
}
