// The program window and the display graphics.device as the game makes them: sizes,
// the error codes of each failing step, the menu's mode change (a new window
// and graphics.device under the same textures, quads and fonts), a window that goes
// away under its graphics.device, and presents that never run uncapped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "shell/errors.h"
#include "test_render_support.h"

namespace {

// Each RenderDevice test starts from reset globals with no window, sets the size and mode in
// settings, and then makes a window and a device on it, through StartGraphics or through
// CreateDisplayDevice alone. Results are judged by lastError, by PlatTestCooperativeLevel and by
// pixels read back from the device. The window, device and font live in the global graphics, so
// the fixture's TearDown can give them back wherever a test stops. RendererChoice stands apart: it
// uses the platform layer directly, with its own window class and an environment variable that
// must be set before the device is made.
constexpr uint32_t PURPLE = 0xFF8000FF;

class RenderDevice : public ::testing::Test {
protected:
    void SetUp() override {
        SetMatchStartupValues();
        graphics = Graphics{};
        ClearSettings(&settings);
        settings.windowed = 1;
        settings.screenWidth = 640;
        settings.screenHeight = 480;
        // Free slots keep obstacles out of the picture, so none can cover the centre pixel that
        // FighterAndHealthShow reads.
        for (Obstacle& slot : match.obstacles) slot = Obstacle{FREE_SLOT, FREE_SLOT, 0.05f};
        graphics.appWindow = AppWindow{};
    }
    // Runs after a failed ASSERT as well, when some of these pointers may still be null. The reset
    // comes last because it drops the pointers the releases need.
    void TearDown() override {
        PlatReleaseFont(graphics.healthFont);
        PlatReleaseDevice(graphics.device);
        DestroyWindowQS(&graphics.appWindow);
        FreeDisplayModes();
        graphics = Graphics{};
    }
};

TEST_F(RenderDevice, WindowedBackBufferIsTheScreenSize) {
    struct Size {
        uint32_t width, height;
    };
    // 333 x 201 shows that a windowed device needs no listed display mode. The device is not
    // released between passes, so the second and third StartGraphics run while the device of a
    // destroyed window is still held.
    for (Size s : {Size{640, 480}, Size{800, 600}, Size{333, 201}}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        settings.screenWidth = s.width;
        settings.screenHeight = s.height;
        ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
        ASSERT_EQ(StartGraphics(graphics.appWindow.window), PLAT_OK);
        EXPECT_NE(graphics.healthFont, nullptr);
        EXPECT_GT(graphics.displayModeList.count, 0u);
        int w = 0, h = 0;
        PlatGetBackBufferSize(graphics.device, &w, &h);
        EXPECT_EQ(w, static_cast<int>(s.width));
        EXPECT_EQ(h, static_cast<int>(s.height));
        EXPECT_EQ(PlatTestCooperativeLevel(graphics.device), PLAT_OK);
        PlatReleaseFont(graphics.healthFont);
        // Cleared so that the next pass's non-null check proves a new font, and so that TearDown
        // does not release the last one twice.
        graphics.healthFont = nullptr;
        EXPECT_TRUE(DestroyWindowQS(&graphics.appWindow));
    }
}

TEST_F(RenderDevice, FullScreenFailuresLeaveTheDeviceHeld) {
    // Windowed first: the device to keep, and the display's own mode list.
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    ASSERT_EQ(StartGraphics(graphics.appWindow.window), PLAT_OK);
    PlatDevice* held = graphics.device;
    // Valid indices run from 0 to listed - 1, so listed itself is the first one past the end.
    const int listed = static_cast<int>(graphics.displayModeList.count);
    ASSERT_GT(listed, 0);

    struct Case {
        const char* name;
        uint32_t width, height;  // SCREEN_SIZE
        int index;
        bool listFreed;          // the display's list is gone first
        ErrorCode code;
    };
    // An index of -1 asks for a search by SCREEN_SIZE. The row that frees the list has to stay
    // last: nothing in the loop builds the list again, so a row after it would run without one
    // too.
    const Case cases[] = {
        {"no mode of SCREEN_SIZE", 333, 201, -1, false, 11},
        {"an index past the list", 640, 480, listed, false, 11},
        {"an index below the search's -1", 640, 480, -2, false, 11},
        {"no mode list", 640, 480, -1, true, 10},
    };
    settings.windowed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.screenWidth = c.width;
        settings.screenHeight = c.height;
        if (c.listFreed) FreeDisplayModes();
        EXPECT_FALSE(CreateDisplayDevice(c.index, graphics.appWindow.window));
        EXPECT_EQ(lastError, c.code);
        // A failed change must give up before it touches the old device: same pointer, and still
        // usable.
        EXPECT_EQ(graphics.device, held);
        EXPECT_EQ(PlatTestCooperativeLevel(graphics.device), PLAT_OK);
    }
}

TEST_F(RenderDevice, FullScreenDeviceTakesTheListedModeOfTheScreenSize) {
    PlatDisplayMode desktop;
    // The desktop's own size is one the display can show, so the test does not depend on a fixed
    // resolution being listed.
    ASSERT_TRUE(PlatGetDesktopDisplayMode(&desktop));
    settings.windowed = 0;
    settings.screenWidth = desktop.width;
    settings.screenHeight = desktop.height;
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    ASSERT_EQ(StartGraphics(graphics.appWindow.window), PLAT_OK);
    int w = 0, h = 0;
    PlatGetBackBufferSize(graphics.device, &w, &h);
    EXPECT_EQ(w, static_cast<int>(desktop.width));
    EXPECT_EQ(h, static_cast<int>(desktop.height));
}

TEST_F(RenderDevice, WindowClassIsRegisteredExactlyWhileAWindowExists) {
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    AppWindow second = {};
    // The class is still registered by the first window, so this fails with 3 and leaves second
    // without a window.
    EXPECT_FALSE(CreateWindowQS(&second));
    EXPECT_EQ(lastError, 3);
    EXPECT_EQ(second.window, nullptr);

    EXPECT_TRUE(DestroyWindowQS(&graphics.appWindow));
    EXPECT_EQ(graphics.appWindow.window, nullptr);
    // Without a window the class still goes, once.
    EXPECT_FALSE(DestroyWindowQS(&graphics.appWindow));
    EXPECT_EQ(lastError, 4);
    // Succeeds only if the class is really gone; one left behind would fail here with 3, as above.
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    // This holds no window, but the create above registered the class again, so there is something
    // to remove and the call succeeds where the previous destroy gave 4.
    AppWindow none = {};
    EXPECT_TRUE(DestroyWindowQS(&none));
    EXPECT_EQ(lastError, 0);
}

// Draws fighter 1 (purple) and the health numbers; true when both show.
bool FighterAndHealthShow() {
    int w = 0, h = 0;
    PlatGetBackBufferSize(graphics.device, &w, &h);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    PlatClear(graphics.device, 0xFF000000);
    DrawScene();
    // Leaves before the centre pixel is indexed: a device without its window reports 0 x 0, and
    // the vector is then empty.
    if (!PlatReadBackBuffer(graphics.device, pixels.data(), w, h)) return false;
    // The middle of the view is play position (0, 0), where the caller puts fighter 1. At 640 x
    // 480 this is index 240 * 640 + 320 = 153920.
    bool purple = pixels[static_cast<size_t>(h / 2) * w + w / 2] == PURPLE;
    bool red = false;
    for (int y = 0; y < 40; ++y) {
        // Only the left half is searched, so this finds the left number alone. One fully red pixel
        // is enough; blended glyph edges do not match.
        for (int x = 0; x < w / 2; ++x) red |= pixels[static_cast<size_t>(y) * w + x] == 0xFFFF0000;
    }
    return purple && red;
}

TEST_F(RenderDevice, ModeChangeKeepsTexturesQuadsAndFontsDrawing) {
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    ASSERT_EQ(StartGraphics(graphics.appWindow.window), PLAT_OK);
    // 80 bytes are four vertices of 20 bytes each. The copy below takes sizeof quad, so this size
    // must follow any change to PlatVertex.
    graphics.normalQuad = PlatCreateVertexBuffer(graphics.device, 80);
    const PlatVertex quad[4] = {{0.25f, 0.25f, 0.1f, 1, 0},
                                {-0.25f, 0.25f, 0.1f, 0, 0},
                                {0.25f, -0.25f, 0.1f, 1, 1},
                                {-0.25f, -0.25f, 0.1f, 0, 1}};
    std::memcpy(PlatLockVertexBuffer(graphics.normalQuad), quad, sizeof quad);
    PlatUnlockVertexBuffer(graphics.normalQuad);
    const uint32_t texel = PURPLE;
    PlatTexture* texture = PlatCreateTextureFromPixels(&texel, 1, 1);
    render_test::ShowTexture(&fighter1, texture);
    // Facing right draws with normalQuad, the only fighter quad this test makes.
    fighter1.facingLeft = false;
    fighter1.positionX = 0;
    fighter1.positionY = 0;
    fighter1.health = 100;
    fighter2.health = 100;
    EXPECT_TRUE(FighterAndHealthShow());

    // The video screen's order: the window goes first, the graphics.device after it.
    ASSERT_TRUE(DestroyWindowQS(&graphics.appWindow));
    EXPECT_NE(PlatTestCooperativeLevel(graphics.device), PLAT_OK);
    DrawScene();  // a graphics.device without its window draws nothing and does not crash
    settings.screenWidth = 800;
    settings.screenHeight = 600;
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    // CreateDisplayDevice instead of StartGraphics: the quad, texture and font made before the
    // change must serve the new device.
    ASSERT_TRUE(CreateDisplayDevice(-1, graphics.appWindow.window));
    EXPECT_TRUE(FighterAndHealthShow());

    // fighter1 is global and outlives the test, so it must let go of the texture before the
    // release. The quad is released here too, since TearDown does not do it.
    render_test::ShowNothing(&fighter1);
    PlatReleaseTexture(texture);
    PlatReleaseVertexBuffer(graphics.normalQuad);
    graphics.normalQuad = nullptr;
}

TEST_F(RenderDevice, ADeviceWhoseWindowWentDrawsNothing) {
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    ASSERT_TRUE(CreateDisplayDevice(-1, graphics.appWindow.window));
    ASSERT_TRUE(DestroyWindowQS(&graphics.appWindow));
    EXPECT_NE(PlatTestCooperativeLevel(graphics.device), PLAT_OK);
    uint32_t pixel = 0;
    EXPECT_FALSE(PlatReadBackBuffer(graphics.device, &pixel, 1, 1));
    // Starting at -1 shows that the zeros are written by the call and not left over.
    int w = -1, h = -1;
    PlatGetBackBufferSize(graphics.device, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    PlatClear(graphics.device, 0xFFFFFFFF);
    PlatPresent(graphics.device);
}

TEST_F(RenderDevice, PresentNeverRunsUncapped) {
    // The software renderer cannot wait for a retrace: presents are paced to
    // the display's rate (60 Hz under the dummy driver). 30 presents then span
    // at least 29 periods, however fast the machine.
    ASSERT_TRUE(CreateWindowQS(&graphics.appWindow));
    ASSERT_TRUE(CreateDisplayDevice(-1, graphics.appWindow.window));
    // An unmeasured present first, so that the timed ones are already paced against an earlier
    // one.
    PlatPresent(graphics.device);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
        PlatClear(graphics.device, 0xFF000000);
        PlatPresent(graphics.device);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 29 / 60 is about 0.483 s, and the slack lowers the bound to about 0.473 s. There is no upper
    // bound, so a slow machine cannot fail this.
    EXPECT_GE(seconds, 29.0 / 60.0 - 0.01);
}

}  // namespace

namespace {

intptr_t PlainProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return PlatDefWindowProc(window, message, wParam, lParam);
}

// SDL's dummy video driver has no GL: the hardware attempt fails as it always
// did, unless QUELM_RENDERER asks for the software renderer, which it then
// gets; the software attempt never depends on the variable.
TEST(RendererChoice, QuelmRendererDecidesTheHardwareAttemptWhereNoGlAnswers) {
    ASSERT_TRUE(PlatRegisterWindowClass("renderer choice", PlainProc));
    struct Case {
        const char* value;  // null: unset
        bool hardwareMade;
    };
    // The match on "software" ignores case; an unknown value acts like an unset one.
    const Case cases[] = {{nullptr, false}, {"accelerated", false}, {"software", true},
                          {"SOFTWARE", true}, {"something else", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) {
            setenv("QUELM_RENDERER", c.value, 1);
        } else {
            unsetenv("QUELM_RENDERER");
        }
        PlatWindow* window = PlatCreateWindow({"renderer choice", "choice", true, 0, 0, 320, 200});
        ASSERT_NE(window, nullptr);
        const PlatPresentParams params = {true, 320, 200, 60, 0};
        PlatDevice* hardware = PlatCreateDevice(window, params, PLAT_CREATE_HARDWARE);
        EXPECT_EQ(hardware != nullptr, c.hardwareMade);
        int w = 0, h = 0;
        // hardware is null in three of the five cases, and the size must then stay 0.
        PlatGetBackBufferSize(hardware, &w, &h);
        EXPECT_EQ(w, c.hardwareMade ? 320 : 0);
        // Where the variable gave a first device, this makes a second one on the same window while
        // the first is still held.
        PlatDevice* software = PlatCreateDevice(window, params, PLAT_CREATE_SOFTWARE);
        EXPECT_NE(software, nullptr);
        PlatReleaseDevice(software);
        PlatReleaseDevice(hardware);
        EXPECT_TRUE(PlatDestroyWindow(window));
    }
    // The environment belongs to the whole process, so the last case's value would otherwise reach
    // later tests.
    unsetenv("QUELM_RENDERER");
    EXPECT_TRUE(PlatUnregisterWindowClass("renderer choice"));
}

}  // namespace
