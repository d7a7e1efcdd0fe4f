// quelm-draw-plain-scene <run-folder> <out-prefix>: a match just begun on the
// folder's content (two players at one keyboard, nobody at the keys, GRAVITY
// 0, so nothing moves) drawn the plain way (tests/plain_scene.h: every quad
// scaled by SDL's software renderer itself) on SDL's dummy video driver, with
// the health numbers as the game draws them. One picture for each pair of the
// fighters' standing frames, the only thing that still changes in such a
// match: <out-prefix>-<frame of fighter 1>-<frame of fighter 2>.ppm (P6, the
// size of SCREEN_SIZE). Prints the names it wrote.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../plain_scene.h"
#include "characters/characters.h"
#include "graphics/graphics.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/shell.h"

namespace {

bool WritePpm(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            row[3 * x] = static_cast<unsigned char>(p >> 16);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

int Fail(const char* what) {
    std::fprintf(stderr, "quelm-draw-plain-scene: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quelm-draw-plain-scene <run-folder> <out-prefix>\n");
        return 2;
    }
    const std::string prefix = std::filesystem::absolute(argv[2]).string();
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) return Fail("no such run folder");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");

    // The start-up sequence's drawing part and the match reset, as the game
    // runs them on this content.
    SetStartupValues();
    if (!LoadSettings(&settings, &fighter1.keys, &fighter2.keys)) {
        return Fail("quelm.ini does not load");
    }
    settings.playSound = 0;
    if (!CreateWindowQS(&graphics.appWindow)) return Fail("no window");
    if (StartGraphics(graphics.appWindow.window) < 0) return Fail("no display device");
    if (BuildSceneGeometry() < 0) return Fail("no scene geometry");
    graphics.obstacleTexture = PlatCreateTextureFromFile("Media\\roundsmooth.dds");
    if (!LoadCharacter(settings.player1Character.c_str(), &roster.player1, 0) ||
        !LoadCharacter(settings.player2Character.c_str(), &roster.player2, 0)) {
        return Fail("a character does not load");
    }
    GiveCharacter(&fighter1, &roster.player1);
    GiveCharacter(&fighter2, &roster.player2);
    match.fighter2Active = true;
    fighter1.health = fighter2.health = 100.0f;
    fighter1.positionX = -0.5f;
    fighter1.positionY = fighter2.positionY = 0.0f;
    fighter2.positionX = 0.5f;
    match.backgroundScroll = 0.0f;
    for (Obstacle& slot : match.obstacles) slot = Obstacle{FREE_SLOT, FREE_SLOT, OBSTACLE_HALF_SIZE};

    int w = 0, h = 0;
    PlatGetBackBufferSize(graphics.device, &w, &h);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    const uint32_t frames1 = roster.player1.clips[CLIP_DEFAULT]->frameCount;
    const uint32_t frames2 = roster.player2.clips[CLIP_DEFAULT]->frameCount;
    for (uint32_t a = 0; a < frames1; ++a) {
        for (uint32_t b = 0; b < frames2; ++b) {
            fighter1.shownClip = fighter2.shownClip = CLIP_DEFAULT;
            fighter1.shownFrame = a;
            fighter2.shownFrame = b;
            PlatClear(graphics.device, 0xFF000000);
            if (!plain_scene::Quads()) return Fail("a picture cannot be drawn");
            plain_scene::HealthNumbers();
            if (!PlatReadBackBuffer(graphics.device, pixels.data(), w, h)) return Fail("no read-back");
            PlatPresent(graphics.device);
            const std::string name = prefix + "-" + std::to_string(a) + "-" + std::to_string(b) + ".ppm";
            if (!WritePpm(name, pixels, w, h)) return Fail("cannot write a picture");
            std::printf("%s\n", name.c_str());
        }
    }
    ReleaseAll();
    DestroyWindowQS(&graphics.appWindow);
    FreeDisplayModes();
    ReleaseCharacter(&roster.player1);
    ReleaseCharacter(&roster.player2);
    return 0;
}
