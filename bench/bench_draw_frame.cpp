// What a whole frame of a busy match costs as the match loop runs it: the
// clock step and DrawFrame (UpdateFrame with its sound start, the scene, the
// health numbers, the present), beside a bare SDL2 program in the same
// process drawing the same picture (the same quads from the same pictures,
// the same lines of text in the same face and size, on a renderer of the same
// kind) and presenting it. The two alternate frame by frame, and the ratio of
// their medians is taken in each of several repetitions.
//
// The match is the demo content's Strider against the computer's Ken with
// sound on (SDL's dummy audio driver): 32 obstacles in flight, both fighters
// in their medium attacks, fighter 1's starting (and sounding) in the frame.
//
// Present paces: where the renderer does not wait for the retrace, it sleeps
// until one refresh period after the previous frame, unless the frame comes
// more than a period late, when the schedule starts over without a sleep. So
// each game frame here comes two periods and a little after the one before:
// its present is the real one, minus the wait. The bare frame runs in that gap.
//
// Without a display (no DISPLAY) both sides draw with SDL's software renderer
// on the dummy video driver. With one (Xvfb, say), the program measures the
// software renderer and then, in a second process, the accelerated one
// (QUELM_RENDERER=accelerated); a machine with no accelerated renderer says
// so and skips it. QUELM_RENDERER set by the caller measures that one alone.
//
//   bench_draw_frame [--smoke] [Google Benchmark flags]
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "bench_match.h"
#include "platform/sdl/sdl_internal.h"

namespace {

using bench::Seconds;

constexpr int HEALTH_FONT_SIZE = 28;       // the game's health font: "Courier", bold
constexpr int HEALTH_FONT_WEIGHT = 700;
constexpr int HEALTH_RIGHT_MARGIN = 24;    // pixels, as the game lays out the numbers
constexpr uint32_t ALPHA_REF = 8;          // the game's alpha test
const int STRIP[6] = {0, 1, 2, 2, 1, 3};

bench::BusyMoment moment;
int iterations = 40;
int repetitions = 5;
std::vector<double> repetitionRatios;

// --- The bare program ------------------------------------------------------------

struct Bare {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    SDL_Texture* background = nullptr;
    SDL_Texture* fighter[2] = {};
    SDL_Texture* obstacle = nullptr;
    TTF_Font* font = nullptr;
    SDL_Texture* line[2] = {};
    int lineW[2] = {}, lineH[2] = {};
} bare;

// A picture file decoded and uploaded as the game uploads its textures: ARGB,
// alpha cut at the alpha test's reference, nearest sampling.
SDL_Texture* BareTexture(const std::string& path) {
    PlatImage image;
    if (!PlatDecodeImageFile(path.c_str(), &image)) return nullptr;
    for (int i = 0; i < image.width * image.height; ++i) {
        const uint32_t p = image.pixels[i];
        image.pixels[i] = (p >> 24) >= ALPHA_REF ? (p | 0xFF000000u) : (p & 0x00FFFFFFu);
    }
    SDL_Texture* texture = SDL_CreateTexture(
        bare.renderer, SDL_PIXELFORMAT_ARGB8888,
        bare.software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, image.width,
        image.height);
    if (texture) {
        SDL_UpdateTexture(texture, nullptr, image.pixels, image.width * 4);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    }
    PlatFreeImage(&image);
    return texture;
}

// The face fontconfig gives for the health font's description.
TTF_Font* BareHealthFont() {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Courier"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(HEALTH_FONT_WEIGHT));
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    TTF_Font* font = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        font = TTF_OpenFontIndex(reinterpret_cast<const char*>(file), HEALTH_FONT_SIZE, index);
    }
    FcPatternDestroy(match);
    if (font) {
        const char* style = TTF_FontFaceStyleName(font);
        if (!style || !std::strstr(style, "Bold")) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    return font;
}

// A line rendered once and kept, as the game keeps its lines.
void BareLine(int i, const char* text) {
    SDL_Surface* surface = TTF_RenderUTF8_Blended(bare.font, text, SDL_Color{255, 0, 0, 255});
    if (!surface) return;
    bare.line[i] = SDL_CreateTextureFromSurface(bare.renderer, surface);
    SDL_SetTextureScaleMode(bare.line[i], SDL_ScaleModeNearest);
    bare.lineW[i] = surface->w;
    bare.lineH[i] = surface->h;
    SDL_FreeSurface(surface);
}

std::string ShownFile(const char* character, const char* clipFile, uint32_t frame) {
    return std::string("Characters/") + character + "/" + clipFile + "_" +
           std::to_string(frame + 1) + ".dds";
}

bool SetUpBare() {
    bare.window = SDL_CreateWindow("bare", 0, 0, static_cast<int>(settings.screenWidth),
                                   static_cast<int>(settings.screenHeight), SDL_WINDOW_SHOWN);
    if (!bare.window) return false;
    bare.renderer = SdlCreateRenderer(bare.window, true);
    if (!bare.renderer) return false;
    SDL_RendererInfo info;
    SDL_GetRendererInfo(bare.renderer, &info);
    bare.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    bare.background = BareTexture(settings.backgroundImage);
    // Both fighters show the first frame of their medium attack (checked
    // against the game's frame before measuring).
    bare.fighter[0] = BareTexture(ShownFile(settings.player1Character.c_str(), "med", 0));
    bare.fighter[1] = BareTexture(ShownFile(settings.player2Character.c_str(), "med", 0));
    bare.obstacle = BareTexture("Media/roundsmooth.dds");
    bare.font = BareHealthFont();
    if (!bare.background || !bare.fighter[0] || !bare.fighter[1] || !bare.obstacle || !bare.font) {
        return false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%4.0f", static_cast<double>(moment.fighter1.health));
    BareLine(0, text);
    std::snprintf(text, sizeof text, "%4.0f", static_cast<double>(moment.fighter2.health));
    BareLine(1, text);
    return bare.line[0] && bare.line[1];
}

// A quad of half-size (hw, hh) play units centred at (x, y), in the game's
// strip order, white vertices.
void BareQuad(SDL_Texture* texture, bool blend, float hw, float hh, bool mirrored, float x,
              float y, int w, int h) {
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    const float u0 = mirrored ? 1.0f : 0.0f, u1 = 1.0f - u0;
    const float px[4] = {x + hw, x - hw, x + hw, x - hw};
    const float py[4] = {y + hh, y + hh, y - hh, y - hh};
    const float u[4] = {u1, u0, u1, u0};
    const float v[4] = {0, 0, 1, 1};
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        vertices[i].position.x = (px[i] + 1.0f) * 0.5f * static_cast<float>(w);
        vertices[i].position.y = (1.0f - py[i]) * 0.5f * static_cast<float>(h);
        vertices[i].color = SDL_Color{255, 255, 255, 255};
        vertices[i].tex_coord.x = u[i];
        vertices[i].tex_coord.y = v[i];
    }
    SDL_RenderGeometry(bare.renderer, texture, vertices, 4, STRIP, 6);
}

void BareText(int i, float x) {
    SDL_SetTextureBlendMode(bare.line[i], SDL_BLENDMODE_BLEND);
    const float w = static_cast<float>(bare.lineW[i]), h = static_cast<float>(bare.lineH[i]);
    const SDL_Color white = {255, 255, 255, 255};
    SDL_Vertex v[4] = {{{x + w, 0}, white, {1, 0}},
                       {{x, 0}, white, {0, 0}},
                       {{x + w, h}, white, {1, 1}},
                       {{x, h}, white, {0, 1}}};
    SDL_RenderGeometry(bare.renderer, bare.line[i], v, 4, STRIP, 6);
}

// The picture of the busy moment one frame on, drawn and presented.
void BareFrame(float scroll) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(bare.renderer, &w, &h);
    const float bw = backgroundWidth / 2, bh = backgroundHeight / 2;
    const float fw = fighterWidth / 2, fh = fighterHeight / 2;
    BareQuad(bare.background, false, bw, bh, false, 0, scroll, w, h);
    BareQuad(bare.background, false, bw, bh, false, 0, scroll - backgroundHeight, w, h);
    BareQuad(bare.fighter[0], true, fw, fh, false, moment.fighter1.positionX,
             moment.fighter1.positionY, w, h);
    BareQuad(bare.fighter[1], true, fw, fh, true, moment.fighter2.positionX,
             moment.fighter2.positionY, w, h);
    const float rise = settings.gravity * static_cast<float>(bench::FRAME_SECONDS);
    for (const Obstacle& o : moment.match.obstacles) {
        BareQuad(bare.obstacle, true, fw, fh, false, o.positionX, o.positionY + rise, w, h);
    }
    BareText(0, 0.0f);
    BareText(1, static_cast<float>(static_cast<int>(settings.screenWidth) - HEALTH_RIGHT_MARGIN -
                                   bare.lineW[1]));
    SDL_RenderPresent(bare.renderer);
}

// --- The game's frame --------------------------------------------------------------

// What the match loop does for a frame that is not paused.
void GameFrame() {
    match.previousTime = match.currentTime;
    match.currentTime = static_cast<float>(ClockSeconds(false));
    DrawFrame();
}

// The game frame's picture is the one the bare program draws.
bool SamePicture() {
    moment.Restore(static_cast<float>(ClockSeconds(false)));
    GameFrame();
    PlatStopAllSound();
    const bool attacking = fighter1.shownClip == CLIP_ATTACKMED && fighter1.shownFrame == 0 &&
                           fighter2.shownClip == CLIP_ATTACKMED && fighter2.shownFrame == 0 &&
                           fighter2.facingLeft && !fighter1.facingLeft;
    int inFlight = 0;
    for (const Obstacle& o : match.obstacles) inFlight += o.positionX > FREE_SLOT;
    if (!attacking || inFlight != OBSTACLE_SLOTS) {
        std::fprintf(stderr, "the busy frame is not the one the bare program draws\n");
        return false;
    }
    return true;
}

void BM_DrawFrame(benchmark::State& state) {
    const double gap = 2.0 * (1.0 / SdlRefreshRate(bare.window)) + 0.002;
    std::vector<double> game, bareTimes;
    double lastGamePresent = Seconds();
    double lastBarePresent = lastGamePresent;
    int turn = 0;
    // The game's present is paced: its frame must come a while after the
    // last one to be timed without the wait. The bare frame waits as long
    // since its own last one, so neither is timed on caches the other warmed.
    auto idleUntil = [](double due) {
        for (double now = Seconds(); now < due; now = Seconds()) {
            std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
        }
    };
    for (auto _ : state) {
        double gameSeconds = 0;
        auto runGame = [&] {
            idleUntil(lastGamePresent + gap);
            moment.Restore(static_cast<float>(ClockSeconds(false)));
            const double start = Seconds();
            GameFrame();
            lastGamePresent = Seconds();
            gameSeconds = lastGamePresent - start;
            PlatStopAllSound();  // every frame's sound finds a free channel
        };
        auto runBare = [&] {
            idleUntil(lastBarePresent + gap);
            const double start = Seconds();
            BareFrame(moment.match.backgroundScroll +
                      settings.gravity * static_cast<float>(bench::FRAME_SECONDS));
            lastBarePresent = Seconds();
            bareTimes.push_back(lastBarePresent - start);
        };
        bench::Interleaved(&turn, runGame, runBare);
        game.push_back(gameSeconds);
        state.SetIterationTime(gameSeconds);
    }
    const double g = bench::Median(&game), b = bench::Median(&bareTimes);
    state.counters["game_us"] = g * 1e6;
    state.counters["bare_us"] = b * 1e6;
    state.counters["ratio"] = b > 0 ? g / b : 0;
    if (b > 0) repetitionRatios.push_back(g / b);
}

int RunOne(int argc, char** argv, const char* rendererName) {
    bench::DemoFolder folder;
    if (!folder.Make("bench-draw-frame")) return 1;
    if (!bench::StartMatch(true)) return 1;
    moment = bench::SetUpBusyMoment(false);
    if (!SetUpBare()) {
        std::fprintf(stderr, "could not set up the bare program: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RendererInfo gameInfo, bareInfo;
    SDL_GetRendererInfo(SdlDeviceRenderer(graphics.device), &gameInfo);
    SDL_GetRendererInfo(bare.renderer, &bareInfo);
    const bool wantAccelerated = std::strcmp(rendererName, "accelerated") == 0;
    if (wantAccelerated && (gameInfo.flags & SDL_RENDERER_SOFTWARE)) {
        std::printf("no accelerated renderer here (the game draws with %s): skipped\n",
                    gameInfo.name);
        return 0;
    }
    if (std::strcmp(gameInfo.name, bareInfo.name) != 0) {
        std::fprintf(stderr, "the game draws with %s, the bare program with %s\n", gameInfo.name,
                     bareInfo.name);
        return 1;
    }
    if (!SamePicture()) return 1;

    benchmark::RegisterBenchmark((std::string("DrawFrame/") + gameInfo.name).c_str(), BM_DrawFrame)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!repetitionRatios.empty()) {
        std::vector<double> sorted = repetitionRatios;
        const double median = bench::Median(&sorted);
        std::printf("draw frame on %s (%s video): game / bare loop, median of %zu repetitions "
                    "of %d frames: %.3f (range %.3f-%.3f)\n",
                    gameInfo.name, SDL_GetCurrentVideoDriver(), sorted.size(), iterations, median,
                    sorted.front(), sorted.back());
    }
    SDL_DestroyRenderer(bare.renderer);
    SDL_DestroyWindow(bare.window);
    bench::StopMatch();
    return 0;
}

// This program again with QUELM_RENDERER set; its exit status.
int RunChild(char** argv, const char* renderer) {
    std::vector<std::string> variables;
    for (char** v = environ; v && *v; ++v) variables.emplace_back(*v);
    variables.push_back(std::string("QUELM_RENDERER=") + renderer);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return 1;
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 1);
    const char* renderer = std::getenv("QUELM_RENDERER");
    if (!renderer || !*renderer) {
        // Google Benchmark's flags pass through to both.
        const int software = RunChild(argv, "software");
        const int accelerated = display && *display ? RunChild(argv, "accelerated") : 0;
        if (!display || !*display) {
            std::printf("no display: the accelerated renderer was not tried\n");
        }
        return software != 0 ? software : accelerated;
    }
    if (bench::TakeSmokeFlag(&argc, argv)) {
        iterations = 3;
        repetitions = 1;
    }
    return RunOne(argc, argv, renderer);
}
