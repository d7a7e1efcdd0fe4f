// The frame clock on a hand-driven counter, pause and resume, the window procedure.
#include <gtest/gtest.h>

#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/stub/stub.h"
#include "shell/clock.h"
#include "shell/pause.h"

namespace {

constexpr int64_t kFrequency = 1000000;  // counts per second

class Clock : public testing::Test {
protected:
    void SetUp() override {
        StubReset();
        Stub().frequency = kFrequency;
        Set(5 * kFrequency);
        ASSERT_TRUE(StartClock());
        paused = 0;
        match.currentTime = match.previousTime = 0.0f;
        match.lastSpawnTime = 3.0f;
        fighter1.clipStartTime = fighter2.clipStartTime = 0.0f;
    }
    static void Set(int64_t count) { Stub().count = count; }
    static void SetSeconds(double seconds) { Set(static_cast<int64_t>(seconds * kFrequency)); }
    // One frame of a match loop.
    static void Step() {
        match.previousTime = match.currentTime;
        match.currentTime = static_cast<float>(ClockSeconds(false));
    }
};

TEST_F(Clock, StartAndRead) {
    EXPECT_EQ(frameClock.counterFrequency, kFrequency);
    EXPECT_EQ(frameClock.baseCount, 5 * kFrequency);
    SetSeconds(7.25);
    EXPECT_DOUBLE_EQ(ClockSeconds(false), 2.25);
    EXPECT_DOUBLE_EQ(ClockSeconds(true), 0.0);
    SetSeconds(8.0);
    EXPECT_DOUBLE_EQ(ClockSeconds(false), 0.75);
}

TEST_F(Clock, NoCounterNoStart) {
    Stub().frequencyFails = true;
    frameClock.baseCount = 42;
    EXPECT_FALSE(StartClock());
    EXPECT_EQ(frameClock.baseCount, 42);
}

// Counts far beyond 2^53 still subtract to a sensible time.
TEST_F(Clock, LargeCounts) {
    Set(INT64_C(1) << 60);
    ClockSeconds(true);
    Set((INT64_C(1) << 60) + 3 * kFrequency);
    EXPECT_NEAR(ClockSeconds(false), 3.0, 1e-3);
}

TEST_F(Clock, PauseBeforeTheFirstSpawnAndResume) {
    SetSeconds(7.0);  // match time 2 s
    Step();
    fighter1.clipStartTime = 1.5f;
    fighter2.clipStartTime = 0.5f;
    SetPaused(1);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(match.currentTime, 2.0f);  // pausing alone moves nothing
    EXPECT_EQ(match.lastSpawnTime, 3.0f);

    SetSeconds(600.0);  // a long pause
    SetPaused(0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(match.lastSpawnTime, -1.0f);
    EXPECT_EQ(match.currentTime, 0.0f);
    EXPECT_EQ(match.previousTime, 0.0f);
    EXPECT_EQ(fighter1.clipStartTime, 0.0f);
    EXPECT_EQ(fighter2.clipStartTime, 0.0f);

    SetSeconds(600.016);
    Step();
    EXPECT_NEAR(match.currentTime - match.previousTime, 0.016f, 1e-5f);
    EXPECT_LE(fighter1.clipStartTime, match.currentTime);
    EXPECT_LE(fighter2.clipStartTime, match.currentTime);
}

TEST_F(Clock, ResumeWithoutPauseStillRebases) {
    SetSeconds(9.0);
    Step();  // 4 s
    match.lastSpawnTime = 3.5f;
    fighter1.clipStartTime = 3.9f;
    SetPaused(0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(match.lastSpawnTime, 0.5f);
    EXPECT_EQ(match.currentTime, 0.0f);
    EXPECT_EQ(fighter1.clipStartTime, 0.0f);
    EXPECT_EQ(frameClock.baseCount, 9 * kFrequency);
}

TEST_F(Clock, WindowProcActivation) {
    SetSeconds(6.0);
    Step();
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        int pausedAfter;
    } cases[] = {
        {WM_ACTIVATE, WA_INACTIVE, 1},
        {WM_ACTIVATE, WA_ACTIVE, 0},
        {WM_ACTIVATE, WA_INACTIVE, 1},
        {WM_ACTIVATE, 2, 0},  // activated by a click
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "WM_ACTIVATE " << c.wParam);
        EXPECT_EQ(WindowProc(nullptr, c.message, c.wParam, 0), 0);
        EXPECT_EQ(paused, c.pausedAfter);
    }
    EXPECT_EQ(match.currentTime, 0.0f);  // the activations re-based the clock
}

TEST_F(Clock, WindowProcKeepsTheScreenAwakeAndQuitsOnDestroy) {
    for (uintptr_t command : {SC_SCREENSAVE, SC_SCREENSAVE | 0x2, SC_MONITORPOWER, SC_MONITORPOWER | 0xF}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(WindowProc(nullptr, WM_SYSCOMMAND, command, 2), 0);
    }
    EXPECT_EQ(paused, 0);

    EXPECT_EQ(WindowProc(nullptr, WM_DESTROY, 0, 0), 0);
    PlatMsg msg{};
    ASSERT_TRUE(PlatPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
}

}  // namespace
