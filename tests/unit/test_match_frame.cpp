// The frame update: the winner's boxes, the background scroll, clip playback
// and the sounds a frame chose.
#include <cstdlib>
#include <string>

#include "sound/sound.h"
#include "test_match_fixture.h"

namespace match_test {
namespace {

class MatchFrame : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        DrainMessages();
    }
    void TearDown() override {
        DrainMessages();
        MatchTest::TearDown();
    }

    // The message boxes among whatever else went to standard error.
    static std::string BoxLines(const std::string& err) {
        std::string boxes;
        size_t start = 0;
        while (start < err.size()) {
            size_t end = err.find('\n', start);
            if (end == std::string::npos) end = err.size();
            const std::string line = err.substr(start, end - start);
            if (line.rfind("GAME OVER", 0) == 0) boxes += line + "\n";
            start = end + 1;
        }
        return boxes;
    }

    // Whether a quit request was waiting; empties the queue.
    static bool DrainMessages() {
        bool quit = false;
        PlatMsg msg{};
        for (int i = 0; i < 64 && PlatPeekMessage(&msg); ++i) quit |= msg.message == WM_QUIT;
        return quit;
    }
};

TEST_F(MatchFrame, WinnerBoxesAndQuit) {
    struct Case {
        const char* name;
        float health1, health2;  // before the frame
        bool hit1, hit2;         // an obstacle sits on the fighter
        const char* expected;    // stderr
    };
    const Case cases[] = {
        {"nobody down", 100.0f, 100.0f, false, false, ""},
        {"fighter 2 at exactly 0", 100.0f, 0.0f, false, false, "GAME OVER: Player 1 Wins!\n"},
        {"fighter 1 taken below 0 by a hit", 5.0f, 100.0f, true, false,
         "GAME OVER: Player 2 Wins!\n"},
        {"a little health left", 0.5f, 100.0f, false, false, ""},
        {"both down by the last obstacles together", 10.0f, 10.0f, true, true,
         "GAME OVER: Player 1 Wins!\nGAME OVER: Player 2 Wins!\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        PlaceFighter(&fighter1, -0.5f, 0.0f);
        PlaceFighter(&fighter2, 0.5f, 0.0f);
        fighter1Health = c.health1;
        fighter2Health = c.health2;
        if (c.hit1) PutObstacle(0, -0.5f, 0.0f);
        if (c.hit2) PutObstacle(1, 0.5f, 0.0f);
        testing::internal::CaptureStderr();
        UpdateFrame();
        EXPECT_EQ(BoxLines(testing::internal::GetCapturedStderr()), c.expected);
        EXPECT_EQ(DrainMessages(), *c.expected != '\0');
    }
}

TEST_F(MatchFrame, BackgroundScrollsAndWrapsOnce) {
    struct Case {
        float scroll, gravity, dt, expected;
    };
    const Case cases[] = {
        {3.99f, 2.45f, 0.01f, 0.0145f},
        {3.5f, 1.0f, 0.5f, 4.0f},  // exactly the height stays until the next frame
        {4.0f, 1.0f, 0.5f, 0.5f},
        {1.0f, 2.45f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(testing::Message() << c.scroll << " + " << c.gravity << " * " << c.dt);
        settings.gravity = c.gravity;
        SetFrame(10.0f, c.dt);
        backgroundScroll = c.scroll;
        UpdateFrame();
        EXPECT_NEAR(backgroundScroll, c.expected, 1e-5f);
    }
}

TEST_F(MatchFrame, PendingSoundsArePlayedOnceAndClearedForActiveFighters) {
    struct Case {
        int active;
        bool fighter2Played;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SetUp();
        SCOPED_TRACE(testing::Message() << "fighter2Active " << c.active);
        fighter2Active = c.active;
        fighter1.pendingSound = FakeSegment(9);
        fighter2.pendingSound = FakeSegment(10);
        const unsigned long before = secondarySoundsPlayed;
        UpdateFrame();
        EXPECT_EQ(fighter1.pendingSound, nullptr);
        EXPECT_EQ(secondarySoundsPlayed - before, c.fighter2Played ? 2u : 1u);
        EXPECT_EQ(lastSecondarySound, c.fighter2Played ? FakeSegment(10) : FakeSegment(9));
        // Waiting for its character, fighter 2 keeps its sound for later.
        EXPECT_EQ(fighter2.pendingSound, c.fighter2Played ? nullptr : FakeSegment(10));
        // A sound plays in the frame that chose it, not again.
        const unsigned long after = secondarySoundsPlayed;
        UpdateFrame();
        EXPECT_EQ(secondarySoundsPlayed, after);
    }
}

TEST_F(MatchFrame, Fighter2ClipAdvancesOnlyWhileActive) {
    for (int active : {1, 0}) {
        SetUp();
        SCOPED_TRACE(testing::Message() << "fighter2Active " << active);
        fighter2Active = active;
        // A clip with no passes is over at once.
        fighter1.clips[CLIP_ATTACK]->loopCount = 0;
        fighter2.clips[CLIP_ATTACK]->loopCount = 0;
        fighter1.clipIndex = CLIP_ATTACK;
        fighter2.clipIndex = CLIP_ATTACK;
        UpdateFrame();
        EXPECT_EQ(fighter1.clipIndex, uint32_t(CLIP_DEFAULT));
        EXPECT_EQ(fighter2.clipIndex, active ? uint32_t(CLIP_DEFAULT) : uint32_t(CLIP_ATTACK));
    }
}

TEST_F(MatchFrame, PlaceholderFighter2RunsFramesUntouched) {
    GivePlaceholderCharacter(&fighter2);
    fighter2Active = 0;
    settings.playMode = PLAYMODE_CLIENT;
    for (int frame = 0; frame < 10; ++frame) {
        SetFrame(10.0f + 0.01f * frame, 0.01f);
        fighter2.clipIndex = frame % CLIP_COUNT;  // as the network may send it
        UpdateFrame();
    }
    EXPECT_EQ(fighter2Health, 100.0f);
    // Activated without a character, it still advances without a fault.
    fighter2Active = 1;
    fighter2.clipIndex = CLIP_DEFAULT;
    UpdateFrame();
    EXPECT_EQ(fighter2.clipIndex, uint32_t(CLIP_DEFAULT));
    EXPECT_NE(fighter2.currentBox, nullptr);
}

TEST_F(MatchFrame, DamageSoundReplacesTheComputersAttackSound) {
    static PlatSegment* attack[] = {FakeSegment(11)};
    static PlatSegment* damage[] = {FakeSegment(12)};
    settings.playMode = PLAYMODE_COMPUTER;
    auto arrange = [&] {
        MatchTest::SetUp();  // no messages to drain here
        settings.playMode = PLAYMODE_COMPUTER;
        decisionTimer = 100.0f;
        PlaceFighter(&fighter1, 0.0f, 0.0f);
        PlaceFighter(&fighter2, 0.3f, 0.0f);
        fighter2.attackSounds = attack;
        fighter2.attackSoundCount = 1;
        fighter2.damageSounds = damage;
        fighter2.damageSoundCount = 1;
    };
    // Over many seeds: the played sound is always the DAMAGE one, including
    // the frames in which the computer chose its attack sound.
    int attackFrames = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        arrange();
        std::srand(seed);
        ComputerDecide();
        attackFrames += fighter2.pendingSound == attack[0];

        arrange();
        PutObstacle(0, 0.3f, 0.0f);  // on fighter 2
        std::srand(seed);
        const unsigned long before = secondarySoundsPlayed;
        UpdateFrame();
        ASSERT_EQ(fighter2Health, 90.0f);
        ASSERT_EQ(secondarySoundsPlayed - before, 1u);
        ASSERT_EQ(lastSecondarySound, damage[0]);
    }
    EXPECT_GT(attackFrames, 0);
}

}  // namespace
}  // namespace match_test
