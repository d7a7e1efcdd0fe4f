// Error texts and the boxes that show them.
#include <gtest/gtest.h>

#include <string>

#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/stub/stub.h"
#include "shown_boxes.h"
#include "shell/clock.h"
#include "shell/match_steps.h"
#include "shell/pause.h"
#include "shell/errors.h"

namespace {

// Compares fixed wording with entries of the error table, then shows boxes through ShowError and
// reads them back as text. The frame clock, the pause flag and the match run are globals that
// ShowError can change, so the fixture sets them to known values before each test. The pause tests
// check that the frame clock is re-based while the match's own clock follows only at the next
// UpdateFrame.
constexpr int64_t kFrequency = 1000;  // counts per second

TEST(Errors, TextsThatAreQuoted) {
    EXPECT_STREQ(errorMessages[0], "The operation completed successfully");
    EXPECT_STREQ(errorMessages[12], "The file could not be opened");
    EXPECT_STREQ(errorMessages[13], "The player description file could not be opened (\"player.ini\")");
    EXPECT_STREQ(errorMessages[14], "The configuration file is corrupted (\"quelm.ini\")");
    EXPECT_STREQ(errorMessages[28], "Could not set the socket to non-blocking mode");
}

class ShowErrorBox : public testing::Test {
protected:
    void SetUp() override {
        StubReset();
        Stub().frequency = kFrequency;
        Stub().count = 5 * kFrequency;
        ASSERT_TRUE(StartClock());
        paused = 0;
        // The counter moves on after StartClock, so the base stays at 5 s while the clock reads 7
        // - 5 = 2 s. A re-base then shows as baseCount going from 5 to 7 times kFrequency.
        Stub().count = 7 * kFrequency;
        match.currentTime = match.previousTime = 2.0f;
        matchRun = MatchRun{};
        StartMatchRun();
        matchRun.state.currentTime = 2.0f;
        matchRun.state.lastSpawnTime = 1.5f;
        matchRun.state.spawnInterval = 100.0f;
    }
    // The box shown, as "CAPTION: text" and a line end.
    static std::string Show(ErrorCode code, const char* caption, int pause) {
        // Captions calls this once per row, so earlier boxes must be dropped or they would be part
        // of the next result.
        ForgetBoxes();
        ShowError(code, nullptr, caption, pause);
        return ShownBoxes();
    }
};

TEST_F(ShowErrorBox, Captions) {
    struct Case {
        ErrorCode code;
        const char* caption;
        std::string box;
    } cases[] = {
        {12, "quelm.ini", "quelm.ini: The file could not be opened\n"},
        {5, nullptr, "ERROR: Could not create the program window\n"},
        {27, "FATAL NETWORK ERROR", "FATAL NETWORK ERROR: Could not receive data from the remote host\n"},
        {29, nullptr, "ERROR: An unknown error occurred\n"},   // outside the table
        {-1, nullptr, "ERROR: An unknown error occurred\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Show(c.code, c.caption, 0), c.box);
    }
}

TEST_F(ShowErrorBox, WithoutPauseTheClockIsUntouched) {
    Show(14, "quelm.ini", 0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(match.currentTime, 2.0f);
    EXPECT_EQ(matchRun.state.paused, 0);
    EXPECT_EQ(matchRun.state.frame, 0u);
    EXPECT_EQ(frameClock.baseCount, 5 * kFrequency);
}

TEST_F(ShowErrorBox, WithPauseTheClockRestartsAfterTheBox) {
    Show(27, "FATAL NETWORK ERROR", 1);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(frameClock.baseCount, 7 * kFrequency);
    EXPECT_EQ(match.currentTime, 0.0f);
    EXPECT_EQ(match.previousTime, 0.0f);
    // The match stopped for the box; its next step starts the match clock over.
    EXPECT_EQ(matchRun.state.paused, 1);
    // Both frame times were just set to 0, so this makes one step's worth of time due.
    match.currentTime = SIM_STEP_SECONDS;
    UpdateFrame();
    // The spawn time becomes relative to the old match time: 1.5 was 0.5 s before 2.0.
    EXPECT_EQ(matchRun.state.lastSpawnTime, 0.5f);
    EXPECT_EQ(matchRun.state.currentTime, SIM_STEP_SECONDS);
}

TEST_F(ShowErrorBox, AlreadyPausedGameIsResumed) {
    paused = 1;
    Show(1, nullptr, 1);
    EXPECT_EQ(paused, 0);
}

}  // namespace
