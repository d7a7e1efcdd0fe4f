// The high-resolution counter: the monotonic clock in nanoseconds.
#include <time.h>

#include <atomic>

#include "platform/platform.h"

namespace {

struct TestCounter {
    std::atomic<bool> enabled{false};    // tests drive the counter by hand
    std::atomic<int64_t> frequency{0};   // counts per second while enabled; 0 fails the query
    std::atomic<int64_t> count{0};       // counter value while enabled
};
TestCounter testCounter;

constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;

}  // namespace

bool PlatQueryPerformanceFrequency(int64_t* frequency) {
    if (!frequency) return false;
    if (testCounter.enabled.load()) {
        int64_t f = testCounter.frequency.load();
        if (f == 0) return false;
        *frequency = f;
        return true;
    }
    struct timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
    *frequency = NANOSECONDS_PER_SECOND;
    return true;
}

bool PlatQueryPerformanceCounter(int64_t* count) {
    if (!count) return false;
    if (testCounter.enabled.load()) {
        *count = testCounter.count.load();
        return true;
    }
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *count = static_cast<int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
    return true;
}

void PlatSetTestCounter(bool enabled, int64_t frequency, int64_t count) {
    testCounter.frequency.store(frequency);
    testCounter.count.store(count);
    testCounter.enabled.store(enabled);
}
