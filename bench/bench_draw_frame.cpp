// What drawing a frame costs: the game's DrawScene (the drawing half of
// DrawFrame) beside a bare SDL loop in the same process that draws the same
// quads with the same pictures straight through SDL_RenderGeometry. Both use
// the software renderer under SDL's dummy video driver; the ratio is the price
// of the platform layer.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"

namespace {

constexpr int W = 640;
constexpr int H = 480;
constexpr int OBSTACLES_IN_FLIGHT = 12;  // a busy moment of a match
const char* const BACKGROUND_FILE = "bench_background.bmp";

struct Pixels {
    int width, height;
    std::vector<uint32_t> argb;
};

Pixels BackgroundPicture() {
    Pixels p{256, 512, {}};
    p.argb.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            p.argb[static_cast<size_t>(y) * p.width + x] =
                0xFF000000u | static_cast<uint32_t>(y / 2) << 8 | static_cast<uint32_t>(x);
        }
    }
    return p;
}

// A disc on a transparent square: the fighters' and obstacles' kind of picture.
Pixels Disc(int side, uint32_t colour) {
    Pixels p{side, side, {}};
    p.argb.resize(static_cast<size_t>(side) * side);
    const float r = side / 2.0f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            p.argb[static_cast<size_t>(y) * side + x] = dx * dx + dy * dy < r * r ? colour : 0;
        }
    }
    return p;
}

// A 24-bit BMP: the background goes through the game's own file loading.
bool WriteBmp(const Pixels& p, const char* path) {
    const int rowBytes = (p.width * 3 + 3) & ~3;
    const uint32_t dataBytes = static_cast<uint32_t>(rowBytes * p.height);
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&header](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, 54 + dataBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(p.width));
    put32(22, static_cast<uint32_t>(p.height));
    header[26] = 1;
    header[28] = 24;
    put32(34, dataBytes);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fwrite(header, 1, sizeof header, f);
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    for (int y = p.height - 1; y >= 0; --y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
            row[x * 3 + 0] = static_cast<uint8_t>(c);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// --- The game's side ---------------------------------------------------------

PlatTexture* fighterTexture[2];

Character benchCharacters[2];
AnimationClip benchClips[2];

bool SetUpGameScene() {
    SetMatchStartupValues();
    graphics = Graphics{};
    ClearSettings(&settings);
    settings.windowed = 1;
    settings.screenWidth = W;
    settings.screenHeight = H;
    settings.backgroundImage = BACKGROUND_FILE;
    if (!WriteBmp(BackgroundPicture(), BACKGROUND_FILE)) return false;
    graphics.appWindow = AppWindow{};
    if (!CreateWindowQS(&graphics.appWindow) || !CreateDisplayDevice(-1, graphics.appWindow.window)) return false;
    if (BuildSceneGeometry() != PLAT_OK) return false;

    const Pixels f1 = Disc(128, 0xFFE04020), f2 = Disc(128, 0xFF2040E0), ob = Disc(64, 0xFFC0C0C0);
    fighterTexture[0] = PlatCreateTextureFromPixels(f1.argb.data(), f1.width, f1.height);
    fighterTexture[1] = PlatCreateTextureFromPixels(f2.argb.data(), f2.width, f2.height);
    graphics.obstacleTexture = PlatCreateTextureFromPixels(ob.argb.data(), ob.width, ob.height);
    for (int i = 0; i < 2; ++i) {
        benchClips[i] = AnimationClip{};
        benchClips[i].frameCount = 1;
        benchClips[i].textures.assign(1, fighterTexture[i]);
        benchCharacters[i] = Character{};
        benchCharacters[i].clips[CLIP_DEFAULT] = &benchClips[i];
    }
    GiveCharacter(&fighter1, &benchCharacters[0]);
    GiveCharacter(&fighter2, &benchCharacters[1]);
    fighter1.shownClip = fighter2.shownClip = CLIP_DEFAULT;
    fighter1.positionX = -0.5f;
    fighter2.positionX = 0.5f;
    match.fighter2Active = true;
    match.backgroundScroll = 1.3f;
    fighter1.health = 100;
    fighter2.health = 70;
    for (int i = 0; i < OBSTACLE_SLOTS; ++i) {
        match.obstacles[i] = Obstacle{FREE_SLOT, FREE_SLOT, 0.05f};
        if (i < OBSTACLES_IN_FLIGHT) {
            match.obstacles[i].positionX = -0.9f + 0.15f * static_cast<float>(i);
            match.obstacles[i].positionY = -0.8f + 0.13f * static_cast<float>(i);
        }
    }
    return true;
}

// Reading one pixel makes the renderer carry out what it has batched.
void FinishGameFrame() {
    uint32_t pixel;
    PlatReadBackBuffer(graphics.device, &pixel, 1, 1);
    benchmark::DoNotOptimize(pixel);
}

void BM_DrawScene(benchmark::State& state) {
    PlatFont* font = graphics.healthFont;
    graphics.healthFont = nullptr;  // the quads only, as the bare loop draws them
    for (auto _ : state) {
        DrawScene();
        FinishGameFrame();
    }
    graphics.healthFont = font;
}

void BM_DrawSceneWithHealthNumbers(benchmark::State& state) {
    for (auto _ : state) {
        DrawScene();
        FinishGameFrame();
    }
}

// --- The bare SDL loop -----------------------------------------------------------

struct Bare {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr;
    SDL_Texture* fighter[2] = {};
    SDL_Texture* obstacle = nullptr;
} bare;

SDL_Texture* BareTexture(const Pixels& p) {
    std::vector<uint32_t> px = p.argb;
    for (uint32_t& c : px) c = (c >> 24) >= 8 ? (c | 0xFF000000u) : (c & 0x00FFFFFFu);
    SDL_Texture* t = SDL_CreateTexture(bare.renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, p.width, p.height);
    SDL_UpdateTexture(t, nullptr, px.data(), p.width * 4);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

bool SetUpBareScene() {
    bare.window = SDL_CreateWindow("bare", 0, 0, W, H, SDL_WINDOW_SHOWN);
    if (!bare.window) return false;
    bare.renderer = SDL_CreateRenderer(bare.window, -1, SDL_RENDERER_SOFTWARE);
    if (!bare.renderer) return false;
    bare.background = BareTexture(BackgroundPicture());
    bare.fighter[0] = BareTexture(Disc(128, 0xFFE04020));
    bare.fighter[1] = BareTexture(Disc(128, 0xFF2040E0));
    bare.obstacle = BareTexture(Disc(64, 0xFFC0C0C0));
    return true;
}

void BareQuad(SDL_Texture* texture, SDL_BlendMode blend, const PlatVertex* quad, float tx,
              float ty) {
    static const int indices[6] = {0, 1, 2, 2, 1, 3};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].position.x = (quad[i].x + tx + 1.0f) * 0.5f * W;
        v[i].position.y = (1.0f - (quad[i].y + ty)) * 0.5f * H;
        v[i].color = SDL_Color{255, 255, 255, 255};
        v[i].tex_coord.x = quad[i].u;
        v[i].tex_coord.y = quad[i].v;
    }
    SDL_SetTextureBlendMode(texture, blend);
    SDL_RenderGeometry(bare.renderer, texture, v, 4, indices, 6);
}

void BM_BareSdlQuads(benchmark::State& state) {
    const PlatVertex background[4] = {{1, 2, 0, 1, 0}, {-1, 2, 0, 0, 0}, {1, -2, 0, 1, 1},
                                      {-1, -2, 0, 0, 1}};
    const PlatVertex normal[4] = {{0.25f, 0.25f, 0.1f, 1, 0}, {-0.25f, 0.25f, 0.1f, 0, 0},
                                  {0.25f, -0.25f, 0.1f, 1, 1}, {-0.25f, -0.25f, 0.1f, 0, 1}};
    const PlatVertex mirrored[4] = {{0.25f, 0.25f, 0.1f, 0, 0}, {-0.25f, 0.25f, 0.1f, 1, 0},
                                    {0.25f, -0.25f, 0.1f, 0, 1}, {-0.25f, -0.25f, 0.1f, 1, 1}};
    for (auto _ : state) {
        BareQuad(bare.background, SDL_BLENDMODE_NONE, background, 0, match.backgroundScroll);
        BareQuad(bare.background, SDL_BLENDMODE_NONE, background, 0,
                 match.backgroundScroll - backgroundHeight);
        BareQuad(bare.fighter[0], SDL_BLENDMODE_BLEND, normal, fighter1.positionX,
                 fighter1.positionY);
        BareQuad(bare.fighter[1], SDL_BLENDMODE_BLEND, mirrored, fighter2.positionX,
                 fighter2.positionY);
        for (const Obstacle& o : match.obstacles) {
            if (o.positionX > FREE_SLOT) {
                BareQuad(bare.obstacle, SDL_BLENDMODE_BLEND, normal, o.positionX, o.positionY);
            }
        }
        uint32_t pixel;
        SDL_Rect one = {0, 0, 1, 1};
        SDL_RenderReadPixels(bare.renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        benchmark::DoNotOptimize(pixel);
    }
}

BENCHMARK(BM_DrawScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSdlQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawSceneWithHealthNumbers)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratio printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_None) {}  // plain text, also in logs
    std::map<std::string, double> microseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                microseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime();  // in the benchmark's unit
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    if (!SetUpGameScene() || !SetUpBareScene()) {
        std::fprintf(stderr, "could not set up the scene: %s\n", SDL_GetError());
        return 1;
    }
    if (!CreateHealthFont()) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto game = reporter.microseconds.find("BM_DrawScene");
    const auto sdl = reporter.microseconds.find("BM_BareSdlQuads");
    if (game != reporter.microseconds.end() && sdl != reporter.microseconds.end() &&
        sdl->second > 0) {
        std::printf("DrawScene %.1f us, bare SDL %.1f us per frame of %d quads: ratio %.2f\n",
                    game->second, sdl->second, 4 + OBSTACLES_IN_FLIGHT, game->second / sdl->second);
    }
    benchmark::Shutdown();
    return 0;
}
