// The scene as the game draws it: background scroll, fighters facing either
// way, obstacles, the alpha threshold and the health numbers, read back from
// the software renderer under SDL's dummy video driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "graphics/graphics.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "test_render_support.h"

using render_test::MakePicture;
using render_test::Picture;

namespace {

constexpr int W = 640;
constexpr int H = 480;

// The background picture's four bands, top to bottom; the third is fully
// transparent, which must not matter with the alpha test off.
constexpr uint32_t BAND[4] = {0xFF0000C0, 0xFF00C000, 0x00C0C0C0, 0xFF00C0C0};
constexpr uint32_t BAND_SEEN[4] = {0xFF0000C0, 0xFF00C000, 0xFFC0C0C0, 0xFF00C0C0};
constexpr uint32_t SENTINEL = 0xFF402010;  // the clear colour, never in a picture

bool IsRed(uint32_t c) {
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 160 && g < 100 && b < 100;
}

class RenderScene : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Picture bands = MakePicture(8, 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x) bands.At(x, y) = BAND[y / 4];
        }
        // The background is named relative to the working directory, as the
        // game names it: a folder of the suite's own, gone with the suite.
        suiteFolder = new RunFolder;
        ASSERT_TRUE(suiteFolder->Enter("quelm-scene"));
        ASSERT_TRUE(render_test::WriteWithConvert(bands, bandsFile));
    }
    static void TearDownTestSuite() {
        delete suiteFolder;
        suiteFolder = nullptr;
    }
    static inline RunFolder* suiteFolder = nullptr;
    static constexpr const char* bandsFile = "render_bands.png";

    void SetUp() override {
        SetMatchStartupValues();
        graphics = Graphics{};
        ClearSettings(&settings);
        settings.windowed = 1;
        settings.screenWidth = W;
        settings.screenHeight = H;
        settings.backgroundImage = bandsFile;
        for (Obstacle& slot : match.obstacles) slot = Obstacle{FREE_SLOT, FREE_SLOT, 0.05f};
        graphics.appWindow = AppWindow{};
        ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
        ASSERT_TRUE(CreateDisplayDevice(-1, graphics.appWindow.window));
        ASSERT_EQ(BuildSceneGeometry(), PLAT_OK);
        fighter1.facingLeft = false;
        render_test::ShowNothing(&fighter1);
        fighter2.facingLeft = true;
        render_test::ShowNothing(&fighter2);
    }

    void TearDown() override {
        render_test::ShowNothing(&fighter1);
        render_test::ShowNothing(&fighter2);
        for (PlatTexture* t : made_) PlatReleaseTexture(t);
        PlatReleaseFont(graphics.healthFont);
        graphics.healthFont = nullptr;
        PlatReleaseVertexBuffer(graphics.backgroundQuad);
        PlatReleaseVertexBuffer(graphics.normalQuad);
        PlatReleaseVertexBuffer(graphics.mirroredQuad);
        PlatReleaseTexture(graphics.backgroundTexture);
        PlatReleaseDevice(graphics.device);
        DestroyWindowQS(&graphics.appWindow);
        graphics = Graphics{};
    }

    PlatTexture* Texture(const Picture& p) {
        PlatTexture* t = PlatCreateTextureFromPixels(p.argb.data(), p.width, p.height);
        made_.push_back(t);
        return t;
    }

    // Draws the current state over a sentinel colour and reads it back.
    Picture Frame() {
        PlatClear(graphics.device, SENTINEL);
        DrawScene();
        Picture p = MakePicture(W, H);
        EXPECT_TRUE(PlatReadBackBuffer(graphics.device, p.argb.data(), W, H));
        return p;
    }

    std::vector<PlatTexture*> made_;
};

TEST_F(RenderScene, BackgroundRowsLandWhereTheScrollPutsThem) {
    // The view shows play heights 1 (top row) to -1 (bottom row); a copy drawn
    // at translation t shows picture row v = (2 - (y - t)) / 4.
    struct Probe {
        int row;
        int band;
    };
    struct Case {
        float scroll;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {0.0f, {{1, 1}, {238, 1}, {242, 2}, {478, 2}}},             // first copy alone
        {3.5f, {{1, 0}, {118, 0}, {122, 1}, {358, 1}, {362, 2}, {478, 2}}},  // second alone
        {2.0f, {{1, 3}, {238, 3}, {242, 0}, {478, 0}}},             // each copy fills half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scroll);
        match.backgroundScroll = c.scroll;
        const Picture frame = Frame();
        for (const Probe& p : c.probes) {
            for (int x : {0, W / 2, W - 1}) {
                EXPECT_EQ(frame.At(x, p.row), BAND_SEEN[p.band])
                    << "row " << p.row << " x " << x << std::hex << " got " << frame.At(x, p.row);
            }
        }
    }
}

TEST_F(RenderScene, FightersFaceRightOrMirroredLeft) {
    // Left half red, right half green; fighter 1 at the centre covers
    // x 240..399 and rows 180..299.
    Picture halves = MakePicture(2, 1);
    halves.At(0, 0) = 0xFFFF0000;
    halves.At(1, 0) = 0xFF00FF00;
    render_test::ShowTexture(&fighter1, Texture(halves));
    fighter1.positionX = 0;
    fighter1.positionY = 0;

    struct Case {
        const char* name;
        bool facingLeft;
        uint32_t left, right;
    };
    const Case cases[] = {{"facing right", false, 0xFFFF0000, 0xFF00FF00},
                          {"facing left", true, 0xFF00FF00, 0xFFFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fighter1.facingLeft = c.facingLeft;
        const Picture frame = Frame();
        EXPECT_EQ(frame.At(242, 182), c.left);
        EXPECT_EQ(frame.At(318, 297), c.left);
        EXPECT_EQ(frame.At(322, 182), c.right);
        EXPECT_EQ(frame.At(397, 297), c.right);
        // Just outside the quad the background shows.
        EXPECT_EQ(frame.At(237, 200), BAND_SEEN[1]);
        EXPECT_EQ(frame.At(402, 200), BAND_SEEN[1]);
        EXPECT_EQ(frame.At(300, 176), BAND_SEEN[1]);
        EXPECT_EQ(frame.At(300, 303), BAND_SEEN[2]);
    }
}

TEST_F(RenderScene, FighterTwoOnlyWhileActiveAndWithoutPictureNothing) {
    Picture blue = MakePicture(1, 1, 0xFF0000FF);
    PlatTexture* slot = Texture(blue);
    fighter1.positionX = -0.5f;
    fighter2.positionX = 0.5f;
    render_test::ShowTexture(&fighter2, slot);

    enum Shown { Picture1, NoPicture, NoCharacter };
    struct Case {
        const char* name;
        bool active;
        Shown fighter1Shows;
        bool fighter1Seen, fighter2Seen;
    };
    const Case cases[] = {
        {"fighter 2 inactive", false, Picture1, true, false},
        {"fighter 2 active", true, Picture1, true, true},
        {"fighter 1's frame has no texture", true, NoPicture, false, true},
        {"fighter 1 has no character", true, NoCharacter, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        match.fighter2Active = c.active;
        if (c.fighter1Shows == NoCharacter)
            render_test::ShowNothing(&fighter1);
        else
            render_test::ShowTexture(&fighter1, c.fighter1Shows == Picture1 ? slot : nullptr);
        const Picture frame = Frame();
        EXPECT_EQ(frame.At(160, 200) == 0xFF0000FF, c.fighter1Seen);
        EXPECT_EQ(frame.At(480, 200) == 0xFF0000FF, c.fighter2Seen);
    }
}

TEST_F(RenderScene, ObstaclesDrawAtFighterSizeOnlyInUsedSlots) {
    Picture magenta = MakePicture(1, 1, 0xFFFF00FF);
    graphics.obstacleTexture = Texture(magenta);
    match.obstacles[3].positionX = 0.5f;  // x 400..559, rows 60..179
    match.obstacles[3].positionY = 0.5f;
    match.obstacles[7].positionX = -1.2f;  // only its right edge (-0.95) reaches into view: x 0..15
    match.obstacles[7].positionY = -0.5f;  // rows 300..419

    const Picture frame = Frame();
    int count = 0;
    for (uint32_t c : frame.argb) count += c == 0xFFFF00FF;
    // 160 x 120 for the whole one, 16 x 120 for the cut one: the half-size of
    // 0.05 plays no part in drawing.
    EXPECT_EQ(count, 160 * 120 + 16 * 120);
    EXPECT_EQ(frame.At(401, 61), 0xFFFF00FF);
    EXPECT_EQ(frame.At(558, 178), 0xFFFF00FF);
    EXPECT_EQ(frame.At(14, 301), 0xFFFF00FF);
    EXPECT_NE(frame.At(17, 301), 0xFFFF00FF);
}

TEST_F(RenderScene, AlphaBelowEightIsNotDrawn) {
    struct Case {
        uint32_t alpha;
        bool drawn;
    };
    const Case cases[] = {{0, false}, {7, false}, {8, true}, {200, true}};
    Picture strip = MakePicture(4, 1);
    for (int i = 0; i < 4; ++i) strip.At(i, 0) = cases[i].alpha << 24 | 0x00FF0000;
    render_test::ShowTexture(&fighter1, Texture(strip));
    fighter1.positionX = 0;
    fighter1.positionY = 0;

    const Picture frame = Frame();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "alpha " << cases[i].alpha);
        const uint32_t got = frame.At(240 + 40 * i + 20, 200);  // centre of texel i
        // Drawn texels are opaque red; the rest leave the background untouched.
        EXPECT_EQ(got, cases[i].drawn ? 0xFFFF0000 : BAND_SEEN[1]) << std::hex << got;
    }
}

// The columns holding red pixels in the rows of the health numbers.
struct RedSpan {
    int first = -1, last = -1;
};
RedSpan RedColumns(const Picture& frame, int x0, int x1) {
    RedSpan s;
    for (int x = x0; x < x1; ++x) {
        for (int y = 0; y < 60; ++y) {
            if (IsRed(frame.At(x, y))) {
                if (s.first < 0) s.first = x;
                s.last = x;
                break;
            }
        }
    }
    return s;
}

TEST_F(RenderScene, HealthNumbersSitLeftAndEndTwentyFourPixelsFromTheRight) {
    ASSERT_TRUE(CreateHealthFont());
    // "%4.0f": leading blanks push the left number right by whole characters
    // of the monospace face (about 17 pixels at this size).
    struct Case {
        float health;
        int minFirst, maxFirst;  // first red column of the left number
    };
    const Case cases[] = {{100.0f, 12, 34}, {0.0f, 44, 68}, {-10.0f, 12, 34}, {99.6f, 12, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "health " << c.health);
        fighter1.health = c.health;
        fighter2.health = c.health;
        const Picture frame = Frame();
        const RedSpan left = RedColumns(frame, 0, W / 2);
        const RedSpan right = RedColumns(frame, W / 2, W);
        EXPECT_GE(left.first, c.minFirst);
        EXPECT_LE(left.first, c.maxFirst);
        // Fighter 2's number ends at x = 616; nothing red beyond it.
        EXPECT_LE(right.last, 615);
        EXPECT_GE(right.last, 604);
        for (int y = 0; y < H; ++y) {
            for (int x = 616; x < W; ++x) ASSERT_FALSE(IsRed(frame.At(x, y))) << x << "," << y;
        }
    }
}

}  // namespace
