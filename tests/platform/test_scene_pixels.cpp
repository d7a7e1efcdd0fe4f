// The match as the device draws it, pixel for pixel against the same scene
// drawn the plain way: every quad one SDL_RenderGeometry of the whole picture,
// scaled (and mirrored) by SDL's software renderer itself. The device copies
// pictures it keeps at their drawn size instead; nothing of that may show.
//
// The scenes are the demo content's (its sky, both characters' frames, the
// obstacle) at many places, so that quads cross every edge of the view and
// land on every fraction of a pixel, on back buffers of two sizes and in a
// window the player resized. The health numbers are left out: text is drawn
// the same way on both sides.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../plain_scene.h"
#include "../run_folder.h"
#include "characters/characters.h"
#include "graphics/graphics.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "platform/sdl/sdl_internal.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t SENTINEL = 0xFF402010;  // the clear colour under each picture

class ScenePixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new RunFolder;
        ASSERT_TRUE(folder_->Make("quelm-scene-pixels"));
        const fs::path generator =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quelm-make-demo-content";
        const std::string command =
            "'" + generator.string() + "' '" + folder_->Path().string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(folder_, nullptr);
        previous_ = fs::current_path();
        fs::current_path(folder_->Path());
        SetMatchStartupValues();
        graphics = Graphics{};
        roster = Roster{};
        ASSERT_TRUE(LoadSettings(&settings, &fighter1.keys, &fighter2.keys));
        settings.playSound = 0;
    }

    void TearDown() override {
        Stop();
        ReleaseCharacter(&roster.player1);
        ReleaseCharacter(&roster.player2);
        fs::current_path(previous_);
    }

    // The demo match on a back buffer of this size, as start-up makes it.
    void Start(int width, int height) {
        Stop();
        settings.windowed = 1;
        settings.screenWidth = static_cast<uint32_t>(width);
        settings.screenHeight = static_cast<uint32_t>(height);
        ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
        ASSERT_TRUE(CreateDisplayDevice(-1, graphics.appWindow.window));
        ASSERT_TRUE(SdlDeviceRenderer(graphics.device) != nullptr);
        PlatSetRenderState(graphics.device, PLAT_RS_ALPHAREF, 8);
        ASSERT_EQ(BuildSceneGeometry(), PLAT_OK);
        graphics.obstacleTexture = PlatCreateTextureFromFile("Media\\roundsmooth.dds");
        ASSERT_NE(graphics.obstacleTexture, nullptr);
        if (!roster.player1.clips[CLIP_DEFAULT]) {
            ASSERT_TRUE(LoadCharacter(settings.player1Character.c_str(), &roster.player1, 0));
            ASSERT_TRUE(LoadCharacter(settings.player2Character.c_str(), &roster.player2, 0));
        }
        GiveCharacter(&fighter1, &roster.player1);
        GiveCharacter(&fighter2, &roster.player2);
        match.fighter2Active = true;
    }

    void Stop() {
        PlatReleaseTexture(graphics.backgroundTexture);
        PlatReleaseTexture(graphics.obstacleTexture);
        PlatReleaseVertexBuffer(graphics.backgroundQuad);
        PlatReleaseVertexBuffer(graphics.normalQuad);
        PlatReleaseVertexBuffer(graphics.mirroredQuad);
        PlatReleaseDevice(graphics.device);
        if (graphics.appWindow.window) DestroyWindowQS(&graphics.appWindow);
        graphics = Graphics{};
    }

    // A scene of its own for each seed: the sky anywhere in its scroll, both
    // fighters anywhere in and around the view, facing either way, in any
    // frame of any clip, and up to 32 obstacles.
    void Scene(uint32_t seed) {
        std::mt19937 random(seed);
        auto uniform = [&](float lo, float hi) {
            return std::uniform_real_distribution<float>(lo, hi)(random);
        };
        match.backgroundScroll = uniform(0.0f, backgroundHeight);
        for (Fighter* f : {&fighter1, &fighter2}) {
            f->positionX = uniform(-1.3f, 1.3f);
            f->positionY = uniform(-1.3f, 1.3f);
            f->facingLeft = random() % 2 == 1;
            const Character* c = f->character;
            int clip = static_cast<int>(random() % CLIP_COUNT);
            while (!c->clips[clip]) clip = static_cast<int>(random() % CLIP_COUNT);
            f->shownClip = clip;
            f->shownFrame = static_cast<uint32_t>(random() % c->clips[clip]->frameCount);
        }
        const uint32_t inFlight = random() % (OBSTACLE_SLOTS + 1);
        for (int slot = 0; slot < OBSTACLE_SLOTS; ++slot) {
            match.obstacles[slot] = Obstacle{FREE_SLOT, FREE_SLOT, OBSTACLE_HALF_SIZE};
            if (static_cast<uint32_t>(slot) < inFlight) {
                match.obstacles[slot].positionX = uniform(-1.3f, 1.3f);
                match.obstacles[slot].positionY = uniform(-1.3f, 1.3f);
            }
        }
    }

    std::vector<uint32_t> ReadBack() {
        int w = 0, h = 0;
        PlatGetBackBufferSize(graphics.device, &w, &h);
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        EXPECT_TRUE(PlatReadBackBuffer(graphics.device, pixels.data(), w, h));
        return pixels;
    }

    // The device's picture of the scene and the plain one, as read back.
    void BothPictures(std::vector<uint32_t>* device, std::vector<uint32_t>* plain) {
        PlatClear(graphics.device, SENTINEL);
        DrawScene();
        *device = ReadBack();
        PlatPresent(graphics.device);
        PlatClear(graphics.device, SENTINEL);
        EXPECT_TRUE(plain_scene::Quads());
        *plain = ReadBack();
        PlatPresent(graphics.device);
    }

    // Compares many scenes; each mismatch names its seed and first pixel.
    void CompareScenes(int scenes) {
        int w = 0, h = 0;
        PlatGetBackBufferSize(graphics.device, &w, &h);
        for (int seed = 1; seed <= scenes; ++seed) {
            Scene(static_cast<uint32_t>(seed));
            std::vector<uint32_t> device, plain;
            BothPictures(&device, &plain);
            ASSERT_EQ(device.size(), plain.size());
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < device.size(); ++i) {
                if (device[i] != plain[i] && differing++ == 0) first = i;
            }
            EXPECT_EQ(differing, 0u)
                << "scene " << seed << " (scroll " << match.backgroundScroll << "): first at x "
                << first % w << " y " << first / w << std::hex << ", drawn " << device[first]
                << ", plain " << plain[first];
        }
    }

    static RunFolder* folder_;
    fs::path previous_;
};
RunFolder* ScenePixels::folder_ = nullptr;

TEST_F(ScenePixels, SameAsScaledDrawingOnEitherBackBuffer) {
    // 640 x 480 as the demo runs; 800 x 600 makes every drawn size anew.
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{800, 600}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Start(w, h);
        CompareScenes(60);
    }
}

TEST_F(ScenePixels, SameAsScaledDrawingInAResizedWindow) {
    // The frame then goes into a texture of the back buffer's size, which
    // present stretches over the window.
    Start(640, 480);
    SDL_SetWindowSize(graphics.appWindow.window->sdl, 900, 700);
    PlatMsg msg;
    while (PlatPeekMessage(&msg)) PlatDispatchMessage(&msg);
    CompareScenes(30);
}

}  // namespace
