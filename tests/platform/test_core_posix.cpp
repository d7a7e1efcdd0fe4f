// The real counter and threads.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platform.h"

namespace {

TEST(CoreCounter, NanosecondsThatNeverGoBack) {
    int64_t frequency = 0;
    ASSERT_TRUE(PlatQueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 1000000000);
    int64_t a = 0, b = 0;
    ASSERT_TRUE(PlatQueryPerformanceCounter(&a));
    PlatSleep(5);
    ASSERT_TRUE(PlatQueryPerformanceCounter(&b));
    EXPECT_GE(b - a, 5000000);  // the sleep lasted at least 5 ms
    EXPECT_LT(b - a, 2000000000);
}

TEST(CoreCounter, BackToBackReadsNeverDecrease) {
    // A frame step is the difference of two reads: it must never be negative,
    // however close together they come.
    int64_t previous = 0;
    ASSERT_TRUE(PlatQueryPerformanceCounter(&previous));
    EXPECT_GT(previous, 0);
    for (int i = 0; i < 10000; ++i) {
        int64_t now = 0;
        ASSERT_TRUE(PlatQueryPerformanceCounter(&now));
        ASSERT_GE(now, previous) << "read " << i;
        previous = now;
    }
}

TEST(CoreCounter, NullOutputsFail) {
    EXPECT_FALSE(PlatQueryPerformanceFrequency(nullptr));
    EXPECT_FALSE(PlatQueryPerformanceCounter(nullptr));
}

TEST(CoreThreads, JoinWaitsForTheEnd) {
    static std::atomic<int> done{0};
    static int nine = 9;
    done = 0;
    PlatThread* thread = PlatCreateThread(
        [](void* arg) {
            PlatSleep(20);
            done.store(*static_cast<int*>(arg));
        },
        &nine);
    ASSERT_NE(thread, nullptr);
    PlatJoinThread(thread);
    EXPECT_EQ(done.load(), 9);
    PlatJoinThread(nullptr);
    EXPECT_EQ(PlatCreateThread(nullptr, nullptr), nullptr);
}

}  // namespace
