// The frame clock on a hand-driven counter, pause and resume, the window procedure.
#include <gtest/gtest.h>

#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/stub/stub.h"
#include "shell/clock.h"
#include "shell/match_steps.h"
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
        matchRun = MatchRun{};
        StartMatchRun();
        // Match time 2 s, the first spawn due at 4 s; no spawn in the way of
        // the times a resume turns round.
        SimState& s = matchRun.state;
        s.currentTime = 2.0f;
        s.lastSpawnTime = 3.0f;
        s.spawnInterval = 100.0f;
    }
    // The frame clock's pass and the match steps it makes due.
    static void Pass() {
        Step();
        UpdateFrame();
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
    // Passing true returns 0 and moves the base to the present count, so 8.0 below reads 0.75 and
    // not 3.
    EXPECT_DOUBLE_EQ(ClockSeconds(true), 0.0);
    SetSeconds(8.0);
    EXPECT_DOUBLE_EQ(ClockSeconds(false), 0.75);
}

TEST_F(Clock, NoCounterNoStart) {
    Stub().frequencyFails = true;
    // A marker value, to show that a failed start leaves the base as it was.
    frameClock.baseCount = 42;
    EXPECT_FALSE(StartClock());
    EXPECT_EQ(frameClock.baseCount, 42);
}

// Counts far beyond 2^53 still subtract to a sensible time.
TEST_F(Clock, LargeCounts) {
    // Doubles near 2^60 are 256 counts apart, about 0.26 ms at this frequency, which the 1e-3
    // tolerance covers.
    Set(INT64_C(1) << 60);
    ClockSeconds(true);
    Set((INT64_C(1) << 60) + 3 * kFrequency);
    EXPECT_NEAR(ClockSeconds(false), 3.0, 1e-3);
}

TEST_F(Clock, PauseBeforeTheFirstSpawnAndResume) {
    SetSeconds(7.0);  // frame clock 2 s
    Step();
    SimState& s = matchRun.state;
    s.fighters[0].clipStartTime = 1.5f;
    s.fighters[1].clipStartTime = 0.5f;
    SetPaused(1);
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(match.currentTime, 2.0f);  // pausing alone moves nothing
    EXPECT_EQ(s.currentTime, 2.0f);
    EXPECT_EQ(s.lastSpawnTime, 3.0f);
    EXPECT_EQ(s.paused, 1);

    SetSeconds(600.0);  // a long pause
    SetPaused(0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(match.currentTime, 0.0f);
    EXPECT_EQ(match.previousTime, 0.0f);

    // The first step after it starts the match clock over.
    SetSeconds(600.017);
    Pass();
    EXPECT_EQ(s.lastSpawnTime, -1.0f);
    EXPECT_EQ(s.previousTime, 0.0f);
    EXPECT_EQ(s.currentTime, SIM_STEP_SECONDS);
    EXPECT_EQ(s.fighters[0].clipStartTime, 0.0f);
    EXPECT_EQ(s.fighters[1].clipStartTime, 0.0f);
    EXPECT_NEAR(match.currentTime - match.previousTime, 0.017f, 1e-5f);
}

TEST_F(Clock, ResumeWithoutPauseStillRebases) {
    SetSeconds(9.0);
    Step();
    SimState& s = matchRun.state;
    s.currentTime = 4.0f;
    s.lastSpawnTime = 3.5f;
    s.fighters[0].clipStartTime = 3.9f;
    SetPaused(0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(match.currentTime, 0.0f);
    EXPECT_EQ(frameClock.baseCount, 9 * kFrequency);
    SetSeconds(9.017);
    Pass();
    EXPECT_EQ(s.lastSpawnTime, 0.5f);
    EXPECT_EQ(s.currentTime, SIM_STEP_SECONDS);
    EXPECT_EQ(s.fighters[0].clipStartTime, 0.0f);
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
