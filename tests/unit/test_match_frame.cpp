// The frame update: the winner's boxes, the background scroll, clip playback
// and the sounds a frame chose.
#include <cstdlib>
#include <string>

#include "graphics/graphics.h"
#include "test_match_fixture.h"

namespace match_test {
namespace {

class MatchFrame : public MatchTest {
protected:
    // The GAME OVER boxes shown, one "GAME OVER: text" line each.
    static std::string BoxLines() {
        std::string boxes;
        for (const StubMessageBox& box : Stub().messageBoxes) {
            if (box.caption == "GAME OVER") boxes += box.caption + ": " + box.text + "\n";
        }
        return boxes;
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
        StartCase();
        SCOPED_TRACE(c.name);
        PlaceFighter(&fighter1, -0.5f, 0.0f);
        PlaceFighter(&fighter2, 0.5f, 0.0f);
        fighter1.health = c.health1;
        fighter2.health = c.health2;
        if (c.hit1) PutObstacle(0, -0.5f, 0.0f);
        if (c.hit2) PutObstacle(1, 0.5f, 0.0f);
        UpdateFrame();
        EXPECT_EQ(BoxLines(), c.expected);
        EXPECT_EQ(!Stub().quits.empty(), *c.expected != '\0');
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
        StartCase();
        SCOPED_TRACE(testing::Message() << c.scroll << " + " << c.gravity << " * " << c.dt);
        settings.gravity = c.gravity;
        SetFrame(10.0f, c.dt);
        match.backgroundScroll = c.scroll;
        UpdateFrame();
        EXPECT_NEAR(match.backgroundScroll, c.expected, 1e-5f);
    }
}

TEST_F(MatchFrame, PendingSoundsArePlayedOnceAndClearedForActiveFighters) {
    struct Case {
        int active;
        bool fighter2Played;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        StartCase();
        SCOPED_TRACE(testing::Message() << "fighter2Active " << c.active);
        match.fighter2Active = c.active;
        fighter1.pendingSound = FakeSegment(9);
        fighter2.pendingSound = FakeSegment(10);
        UpdateFrame();
        EXPECT_EQ(fighter1.pendingSound, nullptr);
        const std::vector<int> expected = c.fighter2Played ? std::vector<int>{9, 10} : std::vector<int>{9};
        EXPECT_EQ(PlayedSounds(), expected);
        // Waiting for its character, fighter 2 keeps its sound for later.
        EXPECT_EQ(fighter2.pendingSound, c.fighter2Played ? nullptr : FakeSegment(10));
        // A sound plays in the frame that chose it, not again.
        const size_t after = PlayedSounds().size();
        UpdateFrame();
        EXPECT_EQ(PlayedSounds().size(), after);
    }
}

TEST_F(MatchFrame, Fighter2ClipAdvancesOnlyWhileActive) {
    for (int active : {1, 0}) {
        StartCase();
        SCOPED_TRACE(testing::Message() << "fighter2Active " << active);
        match.fighter2Active = active;
        // A clip with no passes is over at once.
        ClipOf(fighter1, CLIP_ATTACK)->loopCount = 0;
        ClipOf(fighter2, CLIP_ATTACK)->loopCount = 0;
        fighter1.clipIndex = CLIP_ATTACK;
        fighter2.clipIndex = CLIP_ATTACK;
        UpdateFrame();
        EXPECT_EQ(fighter1.clipIndex, uint32_t(CLIP_DEFAULT));
        EXPECT_EQ(fighter2.clipIndex, active ? uint32_t(CLIP_DEFAULT) : uint32_t(CLIP_ATTACK));
    }
}

TEST_F(MatchFrame, PlaceholderFighter2RunsFramesUntouched) {
    GivePlaceholderCharacter(&fighter2);
    match.fighter2Active = false;
    settings.playMode = PLAYMODE_CLIENT;
    for (int frame = 0; frame < 10; ++frame) {
        SetFrame(10.0f + 0.01f * frame, 0.01f);
        fighter2.clipIndex = frame % CLIP_COUNT;  // as the network may send it
        UpdateFrame();
    }
    EXPECT_EQ(fighter2.health, 100.0f);
    // Activated without a character, it still advances without a fault.
    match.fighter2Active = true;
    fighter2.clipIndex = CLIP_DEFAULT;
    UpdateFrame();
    EXPECT_EQ(fighter2.clipIndex, uint32_t(CLIP_DEFAULT));
    EXPECT_NE(fighter2.currentBox, nullptr);
}

TEST_F(MatchFrame, DamageSoundReplacesTheComputersAttackSound) {
    settings.playMode = PLAYMODE_COMPUTER;
    auto arrange = [&] {
        MatchTest::StartCase();
        settings.playMode = PLAYMODE_COMPUTER;
        match.decisionTimer = 100.0f;
        PlaceFighter(&fighter1, 0.0f, 0.0f);
        PlaceFighter(&fighter2, 0.3f, 0.0f);
        Sounds(fighter2, SOUND_ATTACK) = {FakeSegment(11)};
        Sounds(fighter2, SOUND_DAMAGE) = {FakeSegment(12)};
    };
    // Over many seeds: the played sound is always the DAMAGE one, including
    // the frames in which the computer chose its attack sound.
    int attackFrames = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        arrange();
        std::srand(seed);
        ComputerDecide();
        attackFrames += fighter2.pendingSound == FakeSegment(11);

        arrange();
        PutObstacle(0, 0.3f, 0.0f);  // on fighter 2
        std::srand(seed);
        UpdateFrame();
        ASSERT_EQ(fighter2.health, 90.0f);
        ASSERT_EQ(PlayedSounds(), std::vector<int>{12});
    }
    EXPECT_GT(attackFrames, 0);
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
