// The real counter and threads.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platform.h"

namespace {

TEST(CoreCounter, NanosecondsThatNeverGoBack) {
    PlatSetTestCounter(false, 0, 0);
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

TEST(CoreCounter, TestHookAndAZeroFrequency) {
    PlatSetTestCounter(true, 0, 5);
    int64_t value = 0;
    EXPECT_FALSE(PlatQueryPerformanceFrequency(&value));  // "no high-resolution counter"
    PlatSetTestCounter(true, 1000, 77);
    ASSERT_TRUE(PlatQueryPerformanceFrequency(&value));
    EXPECT_EQ(value, 1000);
    ASSERT_TRUE(PlatQueryPerformanceCounter(&value));
    EXPECT_EQ(value, 77);
    PlatSetTestCounter(false, 0, 0);
    ASSERT_TRUE(PlatQueryPerformanceFrequency(&value));
    EXPECT_EQ(value, 1000000000);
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
