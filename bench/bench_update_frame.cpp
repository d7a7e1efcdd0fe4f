// What UpdateFrame costs in a busy frame of a match between the demo
// characters against the computer, with sound on (SDL's dummy audio driver):
// 32 obstacles in flight, fighter 1 starting its medium attack (and its
// sound), fighter 2 in its own attack, pushing, and taking three obstacles
// (and starting a damage sound). Every frame starts again from that moment;
// putting it back, and stopping the sounds so that every start finds a free
// channel, is not timed.
//
// Beside it, interleaved, the bare cost of the same sound starts: SDL_mixer's
// Mix_PlayChannel of the same waves, loaded and converted beforehand, as many
// as the game's frame started. What is left is the game's logic.
//
//   bench_update_frame [--smoke] [Google Benchmark flags]
#include <SDL2/SDL_mixer.h>
#include <benchmark/benchmark.h>

#include "bench_match.h"

namespace {

using bench::Seconds;

int iterations = 2000;
int repetitions = 5;
bench::BusyMoment moment;
std::vector<Mix_Chunk*> bareChunks;  // fighter 1's attack, fighter 2's damage

void BM_UpdateFrame(benchmark::State& state) {
    std::vector<double> game, bare;
    double sounds = 0, hits = 0;
    int turn = 0;
    for (auto _ : state) {
        double gameSeconds = 0;
        int started = 0;
        auto runGame = [&] {
            moment.Restore(static_cast<float>(ClockSeconds(false)));
            match.previousTime = match.currentTime;
            match.currentTime = static_cast<float>(ClockSeconds(false));
            const double start = Seconds();
            UpdateFrame();
            gameSeconds = Seconds() - start;
            started = Mix_Playing(-1);
            sounds += started;
            hits += (moment.fighter2.health - fighter2.health) / 10.0f;
            PlatStopAllSound();
        };
        auto runBare = [&] {
            const double start = Seconds();
            for (size_t i = 0; i < bareChunks.size(); ++i) Mix_PlayChannel(-1, bareChunks[i], 0);
            bare.push_back(Seconds() - start);
            Mix_HaltChannel(-1);
        };
        bench::Interleaved(&turn, runGame, runBare);
        game.push_back(gameSeconds);
        state.SetIterationTime(gameSeconds);
    }
    const double g = bench::Median(&game), b = bench::Median(&bare);
    state.counters["game_us"] = g * 1e6;
    state.counters["bare_sound_starts_us"] = b * 1e6;
    state.counters["sounds_per_frame"] = sounds / static_cast<double>(state.iterations());
    state.counters["hits_per_frame"] = hits / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (bench::TakeSmokeFlag(&argc, argv)) {
        iterations = 20;
        repetitions = 1;
    }
    bench::DemoFolder folder;
    if (!folder.Make("bench-update-frame")) return 1;
    if (!bench::StartMatch(true)) return 1;
    moment = bench::SetUpBusyMoment(true);

    // A first frame: the sounds it starts are converted there, once, and it
    // must be as busy as promised.
    moment.Restore(static_cast<float>(ClockSeconds(false)));
    match.previousTime = match.currentTime;
    match.currentTime = static_cast<float>(ClockSeconds(false));
    UpdateFrame();
    const int started = Mix_Playing(-1);
    PlatStopAllSound();
    if (started < 2 || fighter2.health >= moment.fighter2.health ||
        fighter1.clipIndex != CLIP_ATTACKMED || fighter2.clipIndex != CLIP_DAMAGE) {
        std::fprintf(stderr, "the busy frame is not busy: %d sounds, fighter 2 at %.0f\n", started,
                     static_cast<double>(fighter2.health));
        return 1;
    }
    // The bare side plays fighter 1's first attack wave and fighter 2's
    // damage wave (fighter 1 picks one of its two attack waves).
    for (const char* wave : {"ATTACK", "DAMAGE"}) {
        const std::string path = std::string("Characters/") +
                                 (wave[0] == 'A' ? settings.player1Character : settings.player2Character) +
                                 "/" + wave + (wave[0] == 'A' ? "_1" : "") + ".wav";
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), Mix_GetError());
            return 1;
        }
        bareChunks.push_back(chunk);
    }
    benchmark::RegisterBenchmark("UpdateFrame/busy", BM_UpdateFrame)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (Mix_Chunk* chunk : bareChunks) Mix_FreeChunk(chunk);
    bench::StopMatch();
    return 0;
}
