// A windowed window the player resizes: the frame is still drawn at the size
// the device was made with, and each present stretches it over the whole
// client area as it is then. Under SDL's dummy driver the software renderer
// draws into the window's framebuffer, which the test reads after present.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../run_folder.h"
#include "graphics/graphics.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "platform/sdl/sdl_internal.h"
#include "settings/settings.h"
#include "shell/pause.h"

namespace {

constexpr int BACK_W = 320;
constexpr int BACK_H = 240;
// The picture: a 4 x 3 grid of blocks, 80 pixels square in the back buffer,
// each of its own colour; none black, so a black margin cannot pass.
constexpr int GRID_W = 4;
constexpr int GRID_H = 3;

uint32_t BlockColour(int bx, int by) {
    return 0xFF000000u | static_cast<uint32_t>(0x30 + 0x40 * bx) << 16 |
           static_cast<uint32_t>(0x20 + 0x50 * by) << 8 | 0x80u;
}

class WindowScaling : public ::testing::Test {
protected:
    void SetUp() override {
        SetMatchStartupValues();
        graphics = Graphics{};
        ClearSettings(&settings);
        settings.windowed = 1;
        settings.screenWidth = BACK_W;
        settings.screenHeight = BACK_H;
        ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
        ASSERT_TRUE(CreateDisplayDevice(-1, graphics.appWindow.window));
        window = graphics.appWindow.window;

        uint32_t texels[GRID_W * GRID_H];
        for (int by = 0; by < GRID_H; ++by) {
            for (int bx = 0; bx < GRID_W; ++bx) texels[by * GRID_W + bx] = BlockColour(bx, by);
        }
        texture = PlatCreateTextureFromPixels(texels, GRID_W, GRID_H);
        ASSERT_NE(texture, nullptr);
        quad = PlatCreateVertexBuffer(graphics.device, 80);
        const PlatVertex corners[4] = {
            {1, 1, 0.5f, 1, 0}, {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
        std::memcpy(PlatLockVertexBuffer(quad), corners, sizeof corners);
        PlatUnlockVertexBuffer(quad);
    }
    void TearDown() override {
        PlatReleaseVertexBuffer(quad);
        PlatReleaseTexture(texture);
        PlatReleaseDevice(graphics.device);
        DestroyWindowQS(&graphics.appWindow);
        graphics = Graphics{};
    }

    // Resizes the client area as a window manager would and runs the queue;
    // true when the window procedure was told to paint.
    bool Resize(int width, int height) {
        SDL_SetWindowSize(window->sdl, width, height);
        bool painted = false;
        PlatMsg msg;
        while (PlatPeekMessage(&msg)) {
            painted |= msg.message == WM_PAINT && msg.window == window;
            PlatDispatchMessage(&msg);
        }
        return painted;
    }

    void DrawGrid() {
        PlatClear(graphics.device, 0xFF000000);
        PlatSetRenderState(graphics.device, PLAT_RS_ALPHATESTENABLE, 0);
        PlatSetViewTranslation(graphics.device, 0, 0, 0);
        PlatSetTexture(graphics.device, texture);
        PlatSetStreamSource(graphics.device, quad);
        PlatDrawQuadStrip(graphics.device);
    }

    // The window as shown after the present: its framebuffer.
    std::vector<uint32_t> Shown(int* width, int* height) {
        SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
        std::vector<uint32_t> pixels;
        if (!surface) return pixels;
        *width = surface->w;
        *height = surface->h;
        pixels.resize(static_cast<size_t>(surface->w) * surface->h);
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels.data(), surface->w * 4);
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        return pixels;
    }

    PlatWindow* window = nullptr;
    PlatTexture* texture = nullptr;
    PlatVertexBuffer* quad = nullptr;
};

TEST_F(WindowScaling, OnlyTheWindowedFormIsResizable) {
    EXPECT_NE(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_RESIZABLE, 0u);
    PlatReleaseDevice(graphics.device);
    graphics.device = nullptr;
    ASSERT_TRUE(DestroyWindowQS(&graphics.appWindow));

    PlatDisplayMode desktop;
    ASSERT_TRUE(PlatGetDesktopDisplayMode(&desktop));
    settings.windowed = 0;
    settings.screenWidth = desktop.width;
    settings.screenHeight = desktop.height;
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    window = graphics.appWindow.window;
    EXPECT_EQ(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_RESIZABLE, 0u);
}

TEST_F(WindowScaling, PresentStretchesTheBackBufferOverTheWholeClientArea) {
    struct Size {
        int width, height;
    };
    // Twice the size; three times as wide only (stretched, not letterboxed);
    // smaller than the back buffer; and back to the size it was made with.
    for (Size s : {Size{640, 480}, Size{960, 240}, Size{160, 120}, Size{BACK_W, BACK_H}}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        EXPECT_TRUE(Resize(s.width, s.height));

        int w = 0, h = 0;
        PlatGetBackBufferSize(graphics.device, &w, &h);
        EXPECT_EQ(w, BACK_W);
        EXPECT_EQ(h, BACK_H);

        DrawGrid();
        std::vector<uint32_t> back(static_cast<size_t>(BACK_W) * BACK_H);
        ASSERT_TRUE(PlatReadBackBuffer(graphics.device, back.data(), BACK_W, BACK_H));
        EXPECT_EQ(back[0], BlockColour(0, 0));
        EXPECT_EQ(back.back(), BlockColour(GRID_W - 1, GRID_H - 1));
        PlatPresent(graphics.device);

        int shownW = 0, shownH = 0;
        std::vector<uint32_t> shown = Shown(&shownW, &shownH);
        ASSERT_EQ(shownW, s.width);
        ASSERT_EQ(shownH, s.height);
        // Each block's centre and the window's four corners show that block.
        for (int by = 0; by < GRID_H; ++by) {
            for (int bx = 0; bx < GRID_W; ++bx) {
                const int x = (2 * bx + 1) * s.width / (2 * GRID_W);
                const int y = (2 * by + 1) * s.height / (2 * GRID_H);
                EXPECT_EQ(shown[static_cast<size_t>(y) * shownW + x], BlockColour(bx, by))
                    << "block " << bx << "," << by;
            }
        }
        EXPECT_EQ(shown.front(), BlockColour(0, 0));
        EXPECT_EQ(shown[static_cast<size_t>(shownW) - 1], BlockColour(GRID_W - 1, 0));
        EXPECT_EQ(shown[static_cast<size_t>(shownH - 1) * shownW], BlockColour(0, GRID_H - 1));
        EXPECT_EQ(shown.back(), BlockColour(GRID_W - 1, GRID_H - 1));

        // Read after the present, the back buffer is still the unscaled frame.
        std::vector<uint32_t> again(back.size());
        ASSERT_TRUE(PlatReadBackBuffer(graphics.device, again.data(), BACK_W, BACK_H));
        EXPECT_EQ(again, back);
    }
}

TEST_F(WindowScaling, TheBackBufferIsMadeAgainWithTheDevice) {
    Resize(640, 480);
    ASSERT_TRUE(CreateDisplayDevice(-1, window));
    int w = 0, h = 0;
    PlatGetBackBufferSize(graphics.device, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    std::vector<uint32_t> back(static_cast<size_t>(640) * 480);
    DrawGrid();
    ASSERT_TRUE(PlatReadBackBuffer(graphics.device, back.data(), 640, 480));
    EXPECT_EQ(back.back(), BlockColour(GRID_W - 1, GRID_H - 1));
    EXPECT_FALSE(PlatReadBackBuffer(graphics.device, back.data(), 641, 480));
}

// The game's own scene paused in a window that is then resized, exposed or
// restored: the window procedure puts the last frame up again, stretched
// over the client area as it is then. The sky is a 4 x 4 grid of blocks,
// of which the view shows the middle two rows (scroll 0).
class PausedWindow : public WindowScaling {
protected:
    static constexpr int SKY = 4;  // blocks a side
    static uint32_t SkyColour(int bx, int by) {
        return 0xFF000000u | static_cast<uint32_t>(0x30 + 0x40 * bx) << 16 |
               static_cast<uint32_t>(0x20 + 0x30 * by) << 8 | 0x80u;
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.Enter("quelm-paused-window"));
        WindowScaling::SetUp();
        uint32_t texels[SKY * SKY];
        for (int by = 0; by < SKY; ++by) {
            for (int bx = 0; bx < SKY; ++bx) texels[by * SKY + bx] = SkyColour(bx, by);
        }
        SDL_Surface* sky = SDL_CreateRGBSurfaceWithFormatFrom(texels, SKY, SKY, 32, SKY * 4,
                                                              SDL_PIXELFORMAT_RGB888);
        ASSERT_NE(sky, nullptr);
        ASSERT_EQ(SDL_SaveBMP(sky, "sky.bmp"), 0);
        SDL_FreeSurface(sky);
        settings.backgroundImage = "sky.bmp";
        ASSERT_EQ(BuildSceneGeometry(), PLAT_OK);
        match.backgroundScroll = 0;
        match.fighter2Active = false;
        paused = 0;
    }
    void TearDown() override {
        PlatReleaseVertexBuffer(graphics.backgroundQuad);
        PlatReleaseVertexBuffer(graphics.normalQuad);
        PlatReleaseVertexBuffer(graphics.mirroredQuad);
        PlatReleaseTexture(graphics.backgroundTexture);
        paused = 0;
        WindowScaling::TearDown();
        folder_.Leave();
    }
    // The last frame the match loop drew before the pause.
    void DrawMatchFrame() {
        PlatBeginScene(graphics.device);
        DrawScene();
        PlatEndScene(graphics.device);
        PlatPresent(graphics.device);
        graphics.matchFrameShown = true;
    }
    // Runs the queue as the paused loop does, dispatching to the window procedure.
    void Pump() {
        PlatMsg msg;
        while (PlatPeekMessage(&msg)) PlatDispatchMessage(&msg);
    }
    void PushWindowEvent(SDL_WindowEventID event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window->sdl);
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    // The window shows the sky's middle rows stretched over all of it.
    void ExpectLastFrameShown(int width, int height) {
        int w = 0, h = 0;
        const std::vector<uint32_t> shown = Shown(&w, &h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        for (int row = 0; row < 2; ++row) {
            for (int bx = 0; bx < SKY; ++bx) {
                const int x = (2 * bx + 1) * w / (2 * SKY);
                const int y = (2 * row + 1) * h / 4;
                EXPECT_EQ(shown[static_cast<size_t>(y) * w + x], SkyColour(bx, row + 1))
                    << "block " << bx << "," << row + 1;
            }
        }
        EXPECT_EQ(shown.front(), SkyColour(0, 1));
        EXPECT_EQ(shown.back(), SkyColour(SKY - 1, 2));
    }
    RunFolder folder_;
};

TEST_F(PausedWindow, TheLastFrameIsShownAgainStretched) {
    DrawMatchFrame();
    ExpectLastFrameShown(BACK_W, BACK_H);
    SetPaused(1);
    struct Size {
        int width, height;
    };
    for (Size s : {Size{640, 480}, Size{960, 240}, Size{160, 120}, Size{BACK_W, BACK_H}}) {
        SCOPED_TRACE(testing::Message() << "resized to " << s.width << "x" << s.height);
        ASSERT_TRUE(Resize(s.width, s.height));
        ExpectLastFrameShown(s.width, s.height);
    }
    ASSERT_TRUE(Resize(640, 480));
    for (SDL_WindowEventID event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED}) {
        SCOPED_TRACE(event == SDL_WINDOWEVENT_EXPOSED ? "exposed" : "restored");
        // What the window showed is gone.
        SDL_Surface* surface = SDL_GetWindowSurface(window->sdl);
        ASSERT_NE(surface, nullptr);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
        PushWindowEvent(event);
        Pump();
        ExpectLastFrameShown(640, 480);
    }
    EXPECT_EQ(paused, 1) << "showing the frame again does not end the pause";
}

}  // namespace
