// The running match: fixed steps on the frame clock, the winner's boxes, the
// sounds the steps ask for, pause and resume, what comes in from outside
// between steps, and the paused window's repaint.
#include <algorithm>
#include <string>

#include "graphics/graphics.h"
#include "shell/clock.h"
#include "test_match_fixture.h"

namespace match_test {
namespace {

class MatchFrame : public MatchTest {
protected:
    void StartCase() override {
        MatchTest::StartCase();
        StartRun();
    }
    // The GAME OVER boxes shown, one "GAME OVER: text" line each.
    static std::string BoxLines() {
        std::string boxes;
        for (const StubMessageBox& box : Stub().messageBoxes) {
            if (box.caption == "GAME OVER") boxes += box.caption + ": " + box.text + "\n";
        }
        return boxes;
    }
    static void PutSim(int slot, float x, float y) {
        matchRun.state.obstacles[slot] = SimObstacle{x, y, OBSTACLE_HALF_SIZE};
    }
};

TEST_F(MatchFrame, WinnerBoxesAndQuit) {
    struct Case {
        const char* name;
        float health1, health2;  // before the step
        bool hit1, hit2;         // an obstacle sits on the fighter
        const char* expected;
    };
    const Case cases[] = {
        {"nobody down", 100.0f, 100.0f, false, false, ""},
        {"fighter 2 at exactly 0", 100.0f, 0.0f, false, false, "GAME OVER: Player 1 Wins!\n"},
        {"fighter 1 taken below 0 by a hit", 5.0f, 100.0f, true, false, "GAME OVER: Player 2 Wins!\n"},
        {"a little health left", 0.5f, 100.0f, false, false, ""},
        {"both down by the last obstacles together", 10.0f, 10.0f, true, true,
         "GAME OVER: Player 1 Wins!\nGAME OVER: Player 2 Wins!\n"},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        Sim(0).health = c.health1;
        Sim(1).health = c.health2;
        if (c.hit1) PutSim(0, -0.5f, 0.0f);
        if (c.hit2) PutSim(1, 0.5f, 0.0f);
        // A stall's worth of steps due: the boxes come once, at the first step
        // that has a winner.
        Pass(1.0f);
        EXPECT_EQ(BoxLines(), c.expected);
        EXPECT_EQ(!Stub().quits.empty(), *c.expected != '\0');
        EXPECT_EQ(matchRun.state.frame, *c.expected != '\0' ? 1u : uint32_t(MAX_STEPS_PER_PASS));
    }
}

TEST_F(MatchFrame, EveryDisplayRateGetsTheSameMatchSpeed) {
    struct Case {
        const char* name;
        float hz;
        float jitter;  // seconds, alternately added and taken
    };
    const Case cases[] = {
        {"60 Hz", 60.0f, 0.0f},
        {"60 Hz with jitter", 60.0f, 0.0008f},
        {"144 Hz", 144.0f, 0.0f},
        {"30 Hz: two steps a frame", 30.0f, 0.0f},
        {"75 Hz", 75.0f, 0.0f},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        settings.airControl = 0.01f;  // slow enough to stay off the walls
        StartRun();
        match.currentTime = 0.0f;
        Hold(fighter1.keys.right);
        const int frames = static_cast<int>(c.hz);
        for (int frame = 0; frame < frames; ++frame) {
            const float t = (frame + 1) / c.hz + ((frame % 2) ? -c.jitter : c.jitter);
            match.previousTime = match.currentTime;
            match.currentTime = frame + 1 == frames ? 1.0f : t;
            const uint32_t before = matchRun.state.frame;
            UpdateFrame();
            // At 60 Hz, jitter or not, every frame is one step.
            if (c.hz == 60.0f) {
                ASSERT_EQ(matchRun.state.frame - before, 1u) << "frame " << frame;
            }
        }
        // One second: sixty steps of air control, whatever the display.
        EXPECT_EQ(matchRun.state.frame, uint32_t(SIM_HZ));
        EXPECT_NEAR(fighter1.velocityX, SIM_HZ * 0.01f, 1e-5f);
    }
}

TEST_F(MatchFrame, MouseCountsWaitForTheNextStep) {
    // At 144 Hz most frames have no step: the motion they read still moves.
    settings.airControl = 0.5f;
    StartRun();
    const float x = Sim(0).positionX;
    for (int frame = 0; frame < 144; ++frame) {
        input.mouseState.lX = 1;
        Pass(1.0f / 144.0f);
    }
    // What the last frames read waits for the step after them.
    EXPECT_NEAR(fighter1.positionX + matchRun.mouseDx * 0.5f * 0.01f, x + 144 * 0.5f * 0.01f, 1e-4f);
}

TEST_F(MatchFrame, PauseStopsTheMatchAndResumeStartsItsClockOver) {
    StartClock();
    for (int i = 0; i < 30; ++i) Pass(SIM_STEP_SECONDS);
    matchRun.state.lastSpawnTime = 0.25f;
    const float spawnBefore = matchRun.state.lastSpawnTime;
    const float timeBefore = matchRun.state.currentTime;
    SetPaused(1);
    EXPECT_EQ(matchRun.state.paused, 1);
    EXPECT_EQ(matchRun.state.currentTime, timeBefore);
    // A second pause (the focus lost while paused) adds no step.
    const uint32_t frame = matchRun.state.frame;
    SetPaused(1);
    EXPECT_EQ(matchRun.state.frame, frame);
    SetPaused(0);
    Pass(SIM_STEP_SECONDS);
    // Kept: the spawn time turns round on resume.
    EXPECT_EQ(matchRun.state.lastSpawnTime, timeBefore - spawnBefore);
    EXPECT_EQ(matchRun.state.currentTime, SIM_STEP_SECONDS);
    EXPECT_EQ(matchRun.state.fighters[0].clipStartTime, 0.0f);
    EXPECT_EQ(matchRun.state.paused, 0);
    // A resume without a pause (the focus back) starts the clock over too.
    for (int i = 0; i < 10; ++i) Pass(SIM_STEP_SECONDS);
    SetPaused(0);
    Pass(SIM_STEP_SECONDS);
    EXPECT_EQ(matchRun.state.currentTime, SIM_STEP_SECONDS);
}

TEST_F(MatchFrame, TheLastSoundAFighterHasIsPlayedOncePerStep) {
    struct Case {
        const char* name;
        bool active;
        int playSound;
        bool tauntSounds;  // fighter 1's taunt list
        std::vector<int> played;
    };
    const Case cases[] = {
        // The attack, then the taunt held with it: the taunt's.
        {"the taunt after the attack", true, 1, true, {9, 10}},
        {"no taunt sound: the attack's", true, 1, false, {8, 10}},
        // An obstacle's strike is heard even then.
        {"attacks and taunts need sound on", true, 0, true, {10}},
        {"fighter 2 waiting for its character is silent", false, 1, true, {9}},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        settings.playSound = c.playSound;
        Sounds(fighter1, SOUND_ATTACK) = {FakeSegment(8)};
        if (c.tauntSounds) Sounds(fighter1, SOUND_TAUNT) = {FakeSegment(9)};
        Sounds(fighter2, SOUND_DAMAGE) = {FakeSegment(10)};
        match.fighter2Active = c.active;
        Hold(fighter1.keys.attack);
        Hold(fighter1.keys.taunt);
        PutSim(0, 0.5f, 0.0f);  // on fighter 2
        Pass(SIM_STEP_SECONDS);
        EXPECT_EQ(PlayedSounds(), c.played);
        // Held on, the attack asks no more; the taunt plays again.
        Stub().played.clear();
        Pass(SIM_STEP_SECONDS);
        EXPECT_EQ(PlayedSounds(), c.tauntSounds && c.playSound ? std::vector<int>{9} : std::vector<int>{});
    }
}

TEST_F(MatchFrame, AListOfSoundsIsPickedFromAcrossItsLength) {
    Sounds(fighter1, SOUND_TAUNT) = {FakeSegment(1), FakeSegment(2), FakeSegment(3)};
    Hold(fighter1.keys.taunt);
    for (int i = 0; i < 60; ++i) Pass(SIM_STEP_SECONDS);
    std::vector<int> played = PlayedSounds();
    ASSERT_EQ(played.size(), 60u);
    std::sort(played.begin(), played.end());
    played.erase(std::unique(played.begin(), played.end()), played.end());
    EXPECT_EQ(played, (std::vector<int>{1, 2, 3}));
}

TEST_F(MatchFrame, DamageSoundReplacesTheComputersAttackSound) {
    // Over many seeds: the played sound is always the DAMAGE one, including
    // the steps in which the computer chose its attack sound.
    int attackSteps = 0;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        MatchTest::StartCase();
        settings.playMode = PLAYMODE_COMPUTER;
        Sounds(fighter2, SOUND_ATTACK) = {FakeSegment(11)};
        Sounds(fighter2, SOUND_DAMAGE) = {FakeSegment(12)};
        StartRun();
        ResetSim(matchRun.state, matchRun.config, seed);
        matchRun.state.lastSpawnTime = 1000.0f;
        matchRun.state.decisionTimer = 100.0f;
        Sim(0).positionX = 0.0f;
        Sim(1).positionX = 0.3f;
        SimState alone = matchRun.state;
        SimInput none[2];
        SimEvents events;
        StepSim(alone, matchRun.config, none, &events);
        attackSteps += alone.fighters[1].clipIndex != CLIP_DEFAULT;

        PutSim(0, 0.3f, 0.0f);  // on fighter 2
        Pass(SIM_STEP_SECONDS);
        ASSERT_EQ(fighter2.health, 90.0f);
        ASSERT_EQ(PlayedSounds(), std::vector<int>{12});
    }
    EXPECT_GT(attackSteps, 0);
}

TEST_F(MatchFrame, WhatChangedOutsideGoesIntoTheStateOnce) {
    const uint64_t before = matchRun.overrides;
    SyncMatchRun();
    EXPECT_EQ(matchRun.overrides, before) << "nothing changed";
    // A peer's record: fighter 2 elsewhere, in another clip, with other health.
    fighter2.positionX = -0.25f;
    fighter2.positionY = 0.75f;
    fighter2.health = 40.0f;
    fighter2.clipIndex = CLIP_ATTACKMED;
    match.fighter2HitsCostHealth = false;
    SyncMatchRun();
    EXPECT_EQ(matchRun.overrides, before + 1);
    EXPECT_EQ(Sim(1).positionX, -0.25f);
    EXPECT_EQ(Sim(1).positionY, 0.75f);
    EXPECT_EQ(Sim(1).health, 40.0f);
    EXPECT_EQ(Sim(1).clipIndex, uint32_t(CLIP_ATTACKMED));
    EXPECT_EQ(matchRun.state.fighter2HitsCostHealth, 0);
    SyncMatchRun();
    EXPECT_EQ(matchRun.overrides, before + 1);

    // The peer's character arrives: fighter 2 plays it from its default clip.
    Character arrived = *fighter2.character;
    GiveCharacter(&fighter2, &arrived);
    SyncMatchRun();
    EXPECT_EQ(matchRun.config.packs[1], &arrived);
    EXPECT_EQ(Sim(1).clipStartTime, 0.0f);
    EXPECT_EQ(Sim(1).hasBox, 1);
    EXPECT_EQ(Sim(1).boxMirrored, fighter2.facingLeft ? 1 : 0);
    // Drawn standing from the first frame, before any step chose one.
    EXPECT_EQ(fighter2.shownClip, CLIP_DEFAULT);
    EXPECT_EQ(fighter2.shownFrame, 0u);
}

TEST_F(MatchFrame, AStandInFighter2IsNoPackAndKeepsItsOwnFrame) {
    GivePlaceholderCharacter(&fighter2);
    match.fighter2Active = false;
    settings.playMode = PLAYMODE_CLIENT;
    StartRun();
    EXPECT_EQ(matchRun.config.packs[1], nullptr);
    const FrameBox* standIn = fighter2.currentBox;
    for (int frame = 0; frame < 10; ++frame) {
        fighter2.clipIndex = frame % CLIP_COUNT;  // as the network may send it
        SyncMatchRun();
        Pass(SIM_STEP_SECONDS);
    }
    EXPECT_EQ(fighter2.health, 100.0f);
    EXPECT_EQ(fighter2.currentBox, standIn);
    EXPECT_EQ(ShownTexture(fighter2), nullptr);
}

// A window exposed, resized or restored while the match is paused: no frame
// of the loop comes to cover what it lost, so the window procedure shows the
// last frame again, drawn from the state that has not moved since.
class PausedRepaint : public MatchTest {
protected:
    void StartCase() override {
        MatchTest::StartCase();
        if (folder_.Path().empty()) {
            ASSERT_TRUE(folder_.Make("quelm-repaint"));
        }
        settings.backgroundImage = (folder_.Path() / "sky.bmp").string();
        std::ofstream(settings.backgroundImage) << "a picture";
        graphics = Graphics{};
        settings.windowed = 1;
        settings.screenWidth = 640;
        settings.screenHeight = 480;
        ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
        PlatPresentParams windowed{};
        windowed.windowed = true;
        graphics.device = PlatCreateDevice(graphics.appWindow.window, windowed, PLAT_CREATE_HARDWARE);
        ASSERT_EQ(BuildSceneGeometry(), PLAT_OK);
        const std::string round = (folder_.Path() / "round.dds").string();
        std::ofstream(round) << "a picture";
        graphics.obstacleTexture = PlatCreateTextureFromFile(round.c_str());
        StartRun();
        matchRun.state.obstacles[3] = SimObstacle{0.2f, -0.6f, OBSTACLE_HALF_SIZE};
        PutObstacle(3, 0.2f, -0.6f);
    }
    void TearDown() override {
        graphics = Graphics{};
        MatchTest::TearDown();
    }
    // The quads drawn since `from`, one "texture at x,y" each.
    static std::vector<std::string> DrawnSince(size_t from) {
        std::vector<std::string> drawn;
        for (size_t i = from; i < Stub().draws.size(); ++i) {
            const StubDraw& d = Stub().draws[i];
            drawn.push_back(d.texture + " at " + std::to_string(d.viewX) + "," + std::to_string(d.viewY));
        }
        return drawn;
    }
    RunFolder folder_;
};

TEST_F(PausedRepaint, ThePausedMatchShowsItsLastFrameAgain) {
    struct Case {
        const char* what;
        bool frameShown;  // a match frame was drawn before
        int paused;
        PlatResult device;  // what the device answers at the repaint
        bool presents;
    };
    const Case cases[] = {
        {"paused in the match", true, 1, PLAT_OK, true},
        {"running: the loop's next frame covers it", true, 0, PLAT_OK, false},
        {"no match frame yet (the menu draws its own)", false, 1, PLAT_OK, false},
        {"minimised: nothing can be drawn", true, 1, PLAT_DEVICE_LOST, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCase();
        std::vector<std::string> last;
        if (c.frameShown) {
            const size_t before = Stub().draws.size();
            DrawFrame();
            last = DrawnSince(before);
            ASSERT_EQ(last.size(), 3u);  // two sky copies and the obstacle
        }
        paused = c.paused;
        Stub().cooperativeLevel = c.device;
        const int presents = Stub().presents;
        const size_t before = Stub().draws.size();
        const float scroll = match.backgroundScroll;
        EXPECT_EQ(WindowProc(graphics.appWindow.window, WM_PAINT, 0, 0), 0);
        EXPECT_EQ(Stub().presents - presents, c.presents ? 1 : 0);
        if (c.presents) {
            EXPECT_EQ(DrawnSince(before), last);
            EXPECT_EQ(match.backgroundScroll, scroll) << "the match did not move";
        }
        EXPECT_TRUE(Stub().misuse.empty());
    }
}

}  // namespace
}  // namespace match_test

namespace match_test {
namespace {

TEST_F(MatchFrame, TheJournalReplaysTheMatchAsItWasPlayedAndCatchesAChange) {
    StartClock();
    settings.playMode = PLAYMODE_COMPUTER;
    StartRun();
    matchRun.state.lastSpawnTime = 3.0f;  // obstacles, hits, the computer's draws
    for (int pass = 0; pass < 400; ++pass) {
        input = Input{};
        if (pass % 50 < 20) Hold(fighter1.keys.right);
        if (pass % 70 < 5) Hold(fighter1.keys.attackMed);
        input.mouseState.lY = pass % 3 - 1;
        if (pass == 120) SetPaused(1);
        if (pass == 125) SetPaused(0);
        if (pass == 200) {
            // A peer's record: fighter 2 put elsewhere with other health.
            fighter2.positionX = 0.1f;
            fighter2.health = 55.0f;
            SyncMatchRun();
        }
        if (paused) continue;
        Pass(1.0f / 144.0f + (pass % 4 == 0 ? 0.01f : 0.0f));
    }
    const MatchJournal& journal = matchRun.journal;
    ASSERT_GT(journal.hashes.size(), 2u);
    EXPECT_EQ(ReplayJournal(journal), -1);
    // The peer's record is in it: without, the match goes otherwise.
    MatchJournal lost = journal;
    lost.changes.clear();
    EXPECT_GE(ReplayJournal(lost), 0);
    // One key more in one step shows within the second it was in.
    MatchJournal pressed = journal;
    pressed.inputs[2 * SIM_INPUT_BYTES * 30] ^= 0x40;  // player 1's left at step 30
    EXPECT_EQ(ReplayJournal(pressed), SIM_HZ);
}

}  // namespace
}  // namespace match_test
