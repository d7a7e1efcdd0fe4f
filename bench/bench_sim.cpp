// What the match step and its snapshots cost, on a scripted computer match
// (two packs, obstacles in flight, the computer attacking): one step, a save
// (a plain copy of the state), a restore, a rollback of eight steps (restore
// and eight steps), the state's hash (its canonical bytes hashed), and
// re-simulating ten minutes of match from its start. Beside them,
// interleaved batch for batch, the bare copy of the state's bytes (memcpy of
// sizeof(SimState)): the least any save or restore can cost. Each figure is
// the median over the samples, per operation.
//
//   bench_sim [--smoke] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/golden/journal_script.h"
#include "bench_match.h"

namespace {

using bench::Seconds;

int samples = 200;
int repetitions = 5;
int tenMinuteSamples = 5;
constexpr int BATCH = 1000;  // operations timed together
constexpr int TEN_MINUTES = 10 * 60 * SIM_HZ;

journal::JournalMatch* scripted = nullptr;
SimConfig config;
SimState start;                      // the match's first state
SimState middle;                     // a busy moment, two minutes in
std::vector<SimInput> inputs;        // both players', TEN_MINUTES steps' worth

const SimInput* InputsAt(int step) { return &inputs[2 * (step % TEN_MINUTES)]; }

// The bare side: the state's bytes copied as bytes.
alignas(SimState) unsigned char bareFrom[sizeof(SimState)];
alignas(SimState) unsigned char bareTo[sizeof(SimState)];

// Read through volatile pointers, so that no copy can be folded into the next.
unsigned char* volatile bareTarget = bareTo;
const unsigned char* volatile bareSource = bareFrom;

double BareBatch() {
    const double t0 = Seconds();
    for (int i = 0; i < BATCH; ++i) {
        std::memcpy(bareTarget, bareSource, sizeof bareTo);
        benchmark::ClobberMemory();
    }
    return (Seconds() - t0) / BATCH;
}

// Times `op` in batches, each beside a batch of the bare copy, the order
// turning every sample; reports both medians in nanoseconds.
template <typename Op>
void Measure(benchmark::State& state, int batch, Op op) {
    std::vector<double> game, bare;
    int turn = 0;
    for (auto _ : state) {
        double gameSeconds = 0;
        auto runGame = [&] {
            const double t0 = Seconds();
            for (int i = 0; i < batch; ++i) op(i);
            gameSeconds = (Seconds() - t0) / batch;
        };
        auto runBare = [&] { bare.push_back(BareBatch()); };
        bench::Interleaved(&turn, runGame, runBare);
        game.push_back(gameSeconds);
        state.SetIterationTime(gameSeconds);
    }
    state.counters["game_ns"] = bench::Median(&game) * 1e9;
    state.counters["bare_copy_ns"] = bench::Median(&bare) * 1e9;
}

void BM_Step(benchmark::State& state) {
    SimState s = middle;
    int at = 0;
    Measure(state, BATCH, [&](int) {
        StepSim(s, config, InputsAt(at++), nullptr);
        benchmark::DoNotOptimize(s);
    });
}

void BM_Save(benchmark::State& state) {
    SimState saved;
    Measure(state, BATCH, [&](int) {
        benchmark::DoNotOptimize(middle);
        saved = middle;
        benchmark::DoNotOptimize(saved);
        benchmark::ClobberMemory();
    });
}

void BM_Restore(benchmark::State& state) {
    SimState s = middle;
    const SimState saved = middle;
    Measure(state, BATCH, [&](int) {
        benchmark::DoNotOptimize(saved);
        s = saved;
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    });
}

void BM_Hash(benchmark::State& state) {
    Measure(state, BATCH, [&](int) { benchmark::DoNotOptimize(HashSimState(middle)); });
}

// A rollback as a network game makes it: back to the save of eight steps
// ago, and those eight steps again.
void BM_Rollback8(benchmark::State& state) {
    const SimState saved = middle;
    SimState s;
    Measure(state, BATCH / 8, [&](int i) {
        s = saved;
        for (int n = 0; n < 8; ++n) StepSim(s, config, InputsAt(i * 8 + n), nullptr);
        benchmark::DoNotOptimize(s);
    });
}

void BM_Resimulate10Minutes(benchmark::State& state) {
    Measure(state, 1, [&](int) {
        SimState s = start;
        for (int n = 0; n < TEN_MINUTES; ++n) StepSim(s, config, InputsAt(n), nullptr);
        benchmark::DoNotOptimize(s);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::TakeSmokeFlag(&argc, argv)) {
        samples = 3;
        repetitions = 1;
        tenMinuteSamples = 1;
    }
    // The computer's match with two packs, played on past its scripted
    // minute with the script's inputs over again.
    scripted = new journal::JournalMatch(journal::SCENARIOS[2]);
    config = scripted->config;
    ResetSim(start, config, journal::SCENARIOS[2].seed);
    std::vector<SimInput> script;
    SimInput pair[2];
    while (scripted->Next(pair)) script.insert(script.end(), pair, pair + 2);
    for (int n = 0; n < TEN_MINUTES; ++n) {
        const size_t at = static_cast<size_t>(n) % (script.size() / 2);
        inputs.push_back(script[2 * at]);
        inputs.push_back(script[2 * at + 1]);
    }
    middle = start;
    for (int n = 0; n < 2 * 60 * SIM_HZ; ++n) StepSim(middle, config, InputsAt(n), nullptr);
    std::memcpy(bareFrom, &middle, sizeof bareFrom);

    const auto add = [](const char* name, void (*fn)(benchmark::State&), int n) {
        benchmark::RegisterBenchmark(name, fn)
            ->Iterations(n)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->UseManualTime()
            ->Unit(benchmark::kNanosecond);
    };
    add("Sim/step", BM_Step, samples);
    add("Sim/save", BM_Save, samples);
    add("Sim/restore", BM_Restore, samples);
    add("Sim/hash", BM_Hash, samples);
    add("Sim/rollback_8", BM_Rollback8, samples);
    add("Sim/resimulate_10_minutes", BM_Resimulate10Minutes, tenMinuteSamples);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
