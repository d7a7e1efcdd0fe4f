// What a whole frame of a busy match costs as the match loop runs it: the
// clock step and DrawFrame (UpdateFrame with its sound start, the scene, the
// health numbers, the present), beside the cheapest bare SDL2 program in the
// same process drawing the same picture and presenting it: the same pictures
// scaled once, at set-up, to their size on screen (fighter 2's mirrored as a
// picture of its own) and copied unscaled, clipped to the view, the same lines
// of text in the same face and size, on a renderer of the same kind
// (bench/bare/bare_drawing.h, as quelm-bare-loop draws). The two alternate
// frame by frame, and the ratio of their medians is taken in each of several
// repetitions.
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

#include "bare/bare_drawing.h"
#include "bench_match.h"
#include "platform/sdl/sdl_internal.h"

namespace {

using bench::Seconds;

constexpr int HEALTH_RIGHT_MARGIN = 24;    // pixels, as the game lays out the numbers

bench::BusyMoment moment;
int iterations = 40;
int repetitions = 5;
std::vector<double> repetitionRatios;

// --- The bare program ------------------------------------------------------------

struct Bare {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int width = 0, height = 0;        // the view, pixels
    SDL_Texture* background = nullptr;
    SDL_Texture* fighter[2] = {};
    SDL_Texture* obstacle = nullptr;
    TTF_Font* font = nullptr;
    SDL_Texture* line[2] = {};
    int lineW[2] = {};
} bare;

std::string ShownFile(const char* character, const char* clipFile, uint32_t frame) {
    return std::string("Characters/") + character + "/" + clipFile + "_" +
           std::to_string(frame + 1) + ".dds";
}

bool SetUpBare() {
    bare.width = static_cast<int>(settings.screenWidth);
    bare.height = static_cast<int>(settings.screenHeight);
    bare.window = SDL_CreateWindow("bare", 0, 0, bare.width, bare.height, SDL_WINDOW_SHOWN);
    if (!bare.window) return false;
    bare.renderer = bare::Renderer(bare.window);
    if (!bare.renderer) return false;
    // The play area (-1..1) fills the view: the sky is 2 x 4 units, a fighter
    // or an obstacle 0.5 x 0.5.
    const int quadW = bare.width / 4, quadH = bare.height / 4;
    bare.background = bare::SizedPicture(bare.renderer, settings.backgroundImage, bare.width,
                                         2 * bare.height, false);
    // Both fighters show the first frame of their medium attack (checked
    // against the game's frame before measuring), fighter 2 facing left.
    bare.fighter[0] = bare::SizedPicture(
        bare.renderer, ShownFile(settings.player1Character.c_str(), "med", 0), quadW, quadH, false);
    bare.fighter[1] = bare::SizedPicture(
        bare.renderer, ShownFile(settings.player2Character.c_str(), "med", 0), quadW, quadH, true);
    bare.obstacle = bare::SizedPicture(bare.renderer, "Media/roundsmooth.dds", quadW, quadH, false);
    bare.font = bare::HealthFont();
    if (!bare.background || !bare.fighter[0] || !bare.fighter[1] || !bare.obstacle || !bare.font) {
        return false;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%4.0f", static_cast<double>(moment.fighter1.health));
    bare.line[0] = bare::TextLine(bare.renderer, bare.font, text);
    std::snprintf(text, sizeof text, "%4.0f", static_cast<double>(moment.fighter2.health));
    bare.line[1] = bare::TextLine(bare.renderer, bare.font, text);
    if (!bare.line[0] || !bare.line[1]) return false;
    SDL_QueryTexture(bare.line[1], nullptr, nullptr, &bare.lineW[1], nullptr);
    return true;
}

// A picture whose top-left corner is at play-area point (x, y), clipped to the view.
void BareCopy(SDL_Texture* texture, float x, float y, bool blend) {
    bare::CopyClipped(bare.renderer, texture, static_cast<int>((x + 1.0f) * 0.5f * bare.width),
                      static_cast<int>((1.0f - y) * 0.5f * bare.height), bare.width, bare.height,
                      blend);
}

// The picture of the busy moment one frame on, drawn and presented.
void BareFrame(float scroll) {
    const float top = backgroundHeight / 2, left = -backgroundWidth / 2;
    const float fw = fighterWidth / 2, fh = fighterHeight / 2;
    BareCopy(bare.background, left, scroll + top, false);
    BareCopy(bare.background, left, scroll - backgroundHeight + top, false);
    BareCopy(bare.fighter[0], moment.fighter1.positionX - fw, moment.fighter1.positionY + fh, true);
    BareCopy(bare.fighter[1], moment.fighter2.positionX - fw, moment.fighter2.positionY + fh, true);
    const float rise = settings.gravity * static_cast<float>(bench::FRAME_SECONDS);
    for (const Obstacle& o : moment.match.obstacles) {
        BareCopy(bare.obstacle, o.positionX - fw, o.positionY + rise + fh, true);
    }
    bare::CopyClipped(bare.renderer, bare.line[0], 0, 0, bare.width, bare.height, true);
    bare::CopyClipped(bare.renderer, bare.line[1],
                      static_cast<int>(settings.screenWidth) - HEALTH_RIGHT_MARGIN - bare.lineW[1], 0,
                      bare.width, bare.height, true);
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
