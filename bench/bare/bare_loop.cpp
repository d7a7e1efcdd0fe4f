// quelm-bare-loop [SECONDS [RUN_FOLDER]]: the cheapest SDL2 program that shows
// what a match against the computer shows, as a yardstick for the game's own
// cost (scripts/measure-cpu.sh runs the two in turn).
//
// It draws the run folder's own pictures (the demo content's background,
// Strider's and Ken's standing frames, the obstacle) in a 640 x 480 window at
// the place the game's window takes: the sky as two bands of one picture
// scaled once to its on-screen 640 x 960, only their visible rows; the two
// fighters at their on-screen 160 x 120, fighter 2 as a mirrored picture of
// its own; the obstacles as the game spawns them (the first 4 s in, then one
// a second, rising from below the view at the game's speed until they leave
// it above), each a 160 x 120 copy clipped to the view; and the two health
// numbers, rendered once in the game's font. Every draw is one unscaled
// SDL_RenderCopy, alpha blended like the game's alpha test. SDL's software
// renderer draws into the window's framebuffer, as the game's does under
// Xvfb (QUELM_RENDERER=accelerated takes SDL's accelerated renderer with
// vsync instead), paced to the display's refresh rate as the game paces when
// the renderer does not wait for the retrace.
//
// Runs until killed, the window is closed, or SECONDS have passed (0: for
// ever). RUN_FOLDER (default: the working directory) holds the demo content.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "bare_drawing.h"
#include "platform/sdl/sdl_internal.h"

namespace {

constexpr int WIDTH = 640;          // the demo's SCREEN_SIZE
constexpr int HEIGHT = 480;
constexpr int WINDOW_X = 100;       // the demo's SCREEN_START
constexpr int WINDOW_Y = 100;
constexpr float RISE = 2.45f;       // the demo's GRAVITY: units a second, sky and obstacles
constexpr float SKY_HEIGHT = 4.0f;  // units
constexpr int OBSTACLES = 32;
constexpr float FIRST_SPAWN = 4.0f;  // seconds into the match
constexpr float SPAWN_EVERY = 1.0f;  // seconds
constexpr float GONE = 2.0f;         // an obstacle this high leaves
constexpr float FREE = -2.0f;        // a free slot; a new obstacle starts this low
constexpr int HEALTH_RIGHT = WIDTH - 24;  // where fighter 2's number ends

// The top-left pixel of a 0.5 x 0.5-unit quad centred at (x, y).
int Left(float x) { return static_cast<int>((x - 0.25f + 1.0f) * 0.5f * WIDTH); }
int Top(float y) { return static_cast<int>((1.0f - (y + 0.25f)) * 0.5f * HEIGHT); }

struct Obstacle {
    float x = FREE, y = FREE;
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    if (argc > 2) {
        std::error_code failed;
        std::filesystem::current_path(argv[2], failed);
        if (failed) {
            std::fprintf(stderr, "quelm-bare-loop: no folder %s\n", argv[2]);
            return 1;
        }
    }
    // As the game's video start-up sets it: the software renderer draws into
    // the window's own framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quelm-bare-loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("quelm-bare-loop", WINDOW_X, WINDOW_Y, WIDTH, HEIGHT, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = bare::Renderer(window);
    if (!renderer) {
        std::fprintf(stderr, "quelm-bare-loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::printf("renderer %s\n", info.name);
    std::fflush(stdout);
    bool trustVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);

    SDL_Texture* sky = bare::SizedPicture(renderer, "background.bmp", WIDTH, 2 * HEIGHT, false);
    SDL_Texture* fighter1 = bare::SizedPicture(renderer, "Characters/Strider/stand_1.dds", WIDTH / 4,
                                               HEIGHT / 4, false);
    SDL_Texture* fighter2 =
        bare::SizedPicture(renderer, "Characters/Ken/stand.dds", WIDTH / 4, HEIGHT / 4, true);
    SDL_Texture* obstacle =
        bare::SizedPicture(renderer, "Media/roundsmooth.dds", WIDTH / 4, HEIGHT / 4, false);
    TTF_Font* font = bare::HealthFont();
    SDL_Texture* health = font ? bare::TextLine(renderer, font, " 100") : nullptr;
    if (!sky || !fighter1 || !fighter2 || !obstacle || !health) {
        std::fprintf(stderr, "quelm-bare-loop: the demo content's pictures or the health font are missing\n");
        return 1;
    }
    int healthW = 0;
    SDL_QueryTexture(health, nullptr, nullptr, &healthW, nullptr);

    Obstacle obstacles[OBSTACLES];
    std::srand(1);
    float lastSpawn = FIRST_SPAWN - SPAWN_EVERY, scroll = 0.0f, before = 0.0f;
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t start = SDL_GetPerformanceCounter();
    uint64_t nextDeadline = 0, lastPresent = 0;
    int fastPresents = 0;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) return 0;
        }
        const float t = static_cast<float>(SDL_GetPerformanceCounter() - start) / frequency;
        const float dt = t - before;
        before = t;
        scroll += RISE * dt;
        if (scroll > SKY_HEIGHT) scroll -= SKY_HEIGHT;
        for (Obstacle& o : obstacles) {
            if (o.x == FREE) continue;
            o.y += RISE * dt;
            if (o.y >= GONE) o = Obstacle{};
        }
        if (t - SPAWN_EVERY >= lastSpawn) {
            for (Obstacle& o : obstacles) {
                if (o.x != FREE) continue;
                lastSpawn = t;
                o.x = static_cast<float>(std::rand() % 32768) * (2.0f / 32767.0f) - 1.0f;
                o.y = FREE;
                break;
            }
        }

        const int skyTop = static_cast<int>((1.0f - (2.0f + scroll)) * 0.5f * HEIGHT);
        bare::CopyClipped(renderer, sky, 0, skyTop, WIDTH, HEIGHT, false);
        bare::CopyClipped(renderer, sky, 0, skyTop + 2 * HEIGHT, WIDTH, HEIGHT, false);
        bare::CopyClipped(renderer, fighter1, Left(-0.5f), Top(0.0f), WIDTH, HEIGHT, true);
        bare::CopyClipped(renderer, fighter2, Left(0.5f - 0.2f * std::sin(t)), Top(0.0f), WIDTH, HEIGHT,
                          true);
        for (const Obstacle& o : obstacles) {
            if (o.x != FREE) bare::CopyClipped(renderer, obstacle, Left(o.x), Top(o.y), WIDTH, HEIGHT, true);
        }
        bare::CopyClipped(renderer, health, 0, 0, WIDTH, HEIGHT, true);
        bare::CopyClipped(renderer, health, HEALTH_RIGHT - healthW, 0, WIDTH, HEIGHT, true);
        SDL_RenderPresent(renderer);

        // The game's pacing: vsync while it is honoured, else sleep to a
        // deadline one refresh period after the previous one.
        const int rate = SdlRefreshRate(window);
        const uint64_t period = frequency / static_cast<uint64_t>(rate);
        uint64_t now = SDL_GetPerformanceCounter();
        if (trustVsync) {
            fastPresents = lastPresent != 0 && now - lastPresent < period / 2 ? fastPresents + 1 : 0;
            lastPresent = now;
            if (fastPresents >= 8) trustVsync = false;
        }
        if (!trustVsync) {
            if (nextDeadline == 0 || now > nextDeadline + period) nextDeadline = now;
            if (now < nextDeadline) {
                std::this_thread::sleep_for(
                    std::chrono::microseconds((nextDeadline - now) * 1000000 / frequency));
                now = SDL_GetPerformanceCounter();
            }
            nextDeadline += period;
        }
        if (seconds > 0 && static_cast<double>(now - start) / static_cast<double>(frequency) >= seconds) {
            break;
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
