// quelm-bare-loop [SECONDS [OBSTACLE_SIDE]]: the cheapest SDL2 program that
// shows what a match shows, as a yardstick for the game's own cost
// (scripts/measure-cpu.sh runs it beside the game).
//
// A 640 x 480 window; per frame two 2 x 4-unit sky quads (which cover it, so
// no clear, as in the game), two 0.5 x 0.5 fighter sprites, ten obstacle
// sprites and two short lines of SDL_ttf text, each drawn with
// SDL_RenderGeometry and white vertices in the game's strip order, on the
// renderer the game would choose (QUELM_RENDERER applies here too), paced to
// the display's refresh rate the way the game paces when vsync is not
// honoured. The game draws an obstacle with the fighters' quad, so its side is
// 0.5 units unless OBSTACLE_SIDE says otherwise (0.1 is its collision size).
// Runs until killed, the window is closed, or SECONDS have passed (0: for ever).
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_internal.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
const int STRIP[6] = {0, 1, 2, 2, 1, 3};

// A static ARGB texture of a pattern, sampled nearest, as the game uploads.
SDL_Texture* MakeTexture(SDL_Renderer* renderer, int w, int h, bool disc, uint32_t tint) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int dx = 2 * x - w, dy = 2 * y - h;
            const bool inside = !disc || dx * dx + dy * dy < w * h;
            const uint32_t shade = static_cast<uint32_t>((x ^ y) & 0x3F);
            pixels[static_cast<size_t>(y) * w + x] =
                (inside ? 0xFF000000u : 0u) | ((tint + shade * 0x010101u) & 0xFFFFFFu);
        }
    }
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return texture;
}

// A quad in play units (-1..1 fills the window, y up).
void DrawQuad(SDL_Renderer* renderer, SDL_Texture* texture, float left, float top, float width,
              float height, bool blend) {
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    const float x0 = (left + 1.0f) * 0.5f * WIDTH, x1 = (left + width + 1.0f) * 0.5f * WIDTH;
    const float y0 = (1.0f - top) * 0.5f * HEIGHT, y1 = (1.0f - top + height) * 0.5f * HEIGHT;
    const SDL_Color white = {255, 255, 255, 255};
    // The game's strip order: top right, top left, bottom right, bottom left.
    SDL_Vertex v[4] = {{{x1, y0}, white, {1, 0}},
                       {{x0, y0}, white, {0, 0}},
                       {{x1, y1}, white, {1, 1}},
                       {{x0, y1}, white, {0, 1}}};
    SDL_RenderGeometry(renderer, texture, v, 4, STRIP, 6);
}

struct Line {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
};

// A bold sans face from fontconfig, as the game asks for its health font.
std::string FontFile() {
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:bold"));
    if (!pattern) return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            path = reinterpret_cast<const char*>(file);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// A line rendered once and kept, as the game's font cache keeps its lines.
Line MakeLine(SDL_Renderer* renderer, TTF_Font* font, const char* text) {
    Line line;
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 0, 255});
    if (!surface) return line;
    line.texture = SDL_CreateTextureFromSurface(renderer, surface);
    line.w = surface->w;
    line.h = surface->h;
    SDL_FreeSurface(surface);
    return line;
}

void DrawLine(SDL_Renderer* renderer, const Line& line, float x, float y) {
    if (!line.texture) return;
    SDL_SetTextureBlendMode(line.texture, SDL_BLENDMODE_BLEND);
    const float w = static_cast<float>(line.w), h = static_cast<float>(line.h);
    const SDL_Color white = {255, 255, 255, 255};
    SDL_Vertex v[4] = {{{x + w, y}, white, {1, 0}},
                       {{x, y}, white, {0, 0}},
                       {{x + w, y + h}, white, {1, 1}},
                       {{x, y + h}, white, {0, 1}}};
    SDL_RenderGeometry(renderer, line.texture, v, 4, STRIP, 6);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    const float obstacleSide = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 0.5f;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "quelm-bare-loop: %s\n", SDL_GetError());
        return 1;
    }
    // As the game's video start-up sets it: the software renderer draws into
    // the window's own framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("quelm-bare-loop", 100, 100, WIDTH, HEIGHT, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SdlCreateRenderer(window, true) : nullptr;
    if (!renderer) renderer = window ? SdlCreateRenderer(window, false) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "quelm-bare-loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    std::printf("renderer %s\n", info.name);
    std::fflush(stdout);
    bool trustVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);

    SDL_Texture* sky = MakeTexture(renderer, 256, 512, false, 0x203060);
    SDL_Texture* fighter = MakeTexture(renderer, 64, 64, true, 0x806040);
    SDL_Texture* obstacle = MakeTexture(renderer, 64, 64, true, 0x408040);
    Line lines[2];
    if (TTF_Font* font = TTF_OpenFont(FontFile().c_str(), 16)) {
        lines[0] = MakeLine(renderer, font, "Strider 100");
        lines[1] = MakeLine(renderer, font, "Ken 100");
        TTF_CloseFont(font);
    }

    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t start = SDL_GetPerformanceCounter();
    uint64_t nextDeadline = 0, lastPresent = 0;
    int fastPresents = 0;
    for (uint64_t frame = 0;; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) return 0;
        }
        const float t = static_cast<float>(frame) / 60.0f;
        const float scroll = std::fmod(t * 0.1f, 4.0f);
        DrawQuad(renderer, sky, -1.0f, 1.0f + scroll, 2.0f, 4.0f, false);
        DrawQuad(renderer, sky, -1.0f, 1.0f + scroll - 4.0f, 2.0f, 4.0f, false);
        DrawQuad(renderer, fighter, -0.6f + 0.2f * std::sin(t), 0.0f, 0.5f, 0.5f, true);
        DrawQuad(renderer, fighter, 0.1f - 0.2f * std::sin(t), 0.0f, 0.5f, 0.5f, true);
        for (int i = 0; i < 10; ++i) {
            DrawQuad(renderer, obstacle, -1.0f + 0.2f * i, 1.0f - std::fmod(t * 0.3f + 0.2f * i, 2.0f),
                     obstacleSide, obstacleSide, true);
        }
        DrawLine(renderer, lines[0], 8.0f, 8.0f);
        DrawLine(renderer, lines[1], static_cast<float>(WIDTH - 8 - lines[1].w), 8.0f);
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
