// What a rollback costs on the match's own step, through the session, with
// the demo characters (no sound, no drawing).
//
//   BM_Rollback8Frames  the peer's input for the frame 8 back arrives each
//                       tick and proves the guess wrong: the tick loads that
//                       frame's state, steps the 8 frames again (keeping
//                       each state) and steps its new one. Beside it,
//                       interleaved, the cheapest program with the same
//                       result: one copy of the state 8 frames back and 9
//                       plain steps with the same inputs (the newest of
//                       the peer's repeated where the session guesses).
//   BM_TickNoRollback   the peer's inputs come in time: the tick keeps the
//                       state and steps once. Beside it, one plain step.
// Counters: session_us and bare_us (medians), and the rollback depth seen
// (it must be 8 and 0: anything else is a fault, and the program fails).
//
//   bench_rollback [--smoke] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include "bench_match.h"
#include "match/sim.h"
#include "network/rollback_session.h"
#include "network/sim_rollback_game.h"

namespace {

using bench::Seconds;

int iterations = 3000;
int repetitions = 5;
SimConfig config;
bool faulty = false;

SimInput LocalKeys(uint32_t frame) {
    static const uint16_t keys[] = {SIM_BUTTON_RIGHT, SIM_BUTTON_ATTACK, SIM_BUTTON_LEFT | SIM_BUTTON_UP,
                                    SIM_BUTTON_ATTACKMED, 0, SIM_BUTTON_ATTACKLOW};
    SimInput input;
    input.buttons = keys[(frame / 5) % 6];
    return input;
}
// Never what the last one was: every guess of the session is wrong.
SimInput RemoteKeys(uint32_t frame) {
    SimInput input;
    input.buttons = frame % 2 ? SIM_BUTTON_LEFT | SIM_BUTTON_ATTACKHIGH : SIM_BUTTON_RIGHT;
    return input;
}

// A server's session whose peer is `lateBy` frames behind, and the same
// match stepped plainly beside it, `lateBy` frames back.
struct Rig {
    SimRollbackGame game;
    RollbackSession session;
    SimState plain;         // the match at frame plainFrame, on the true inputs
    uint32_t plainFrame = 0;
    uint32_t lateBy;
    static constexpr int DELAY = 2;

    explicit Rig(uint32_t late) : game(config, 2027), session(game, 0, DELAY), lateBy(late) {
        ResetSim(plain, config, 2027);
        // The first frames before the peer's first word: the session guesses.
        for (uint32_t f = 0; f < lateBy; ++f) session.AdvanceFrame(LocalKeys(f + DELAY));
    }
    void Inputs(uint32_t frame, SimInput inputs[2]) const {
        inputs[0] = frame < DELAY ? SimInput{} : LocalKeys(frame);
        inputs[1] = RemoteKeys(frame);
    }
    // The peer's input for the frame lateBy back, acknowledging all of this side's.
    RbInputMsg PeerMessage() const {
        RbInputMsg own;
        session.MakeInputMsg(own);
        RbInputMsg msg;
        msg.firstFrame = session.CurrentFrame() - lateBy;
        msg.count = 1;
        msg.inputs[0] = RemoteKeys(msg.firstFrame);
        msg.ackFrame = own.count > 0 ? own.firstFrame + own.count - 1 : own.firstFrame - 1;
        return msg;
    }
    // One tick through the session.
    void Tick(const RbInputMsg& msg) {
        session.ReceiveInput(msg);
        session.AdvanceFrame(LocalKeys(session.CurrentFrame() + DELAY));
    }
    // Brings the plain match to the frame lateBy back (not timed).
    void CatchUp() {
        while (plainFrame + lateBy < session.CurrentFrame()) {
            SimInput inputs[2];
            Inputs(plainFrame, inputs);
            StepSim(plain, config, inputs, nullptr);
            plainFrame++;
        }
    }
};

void Measure(benchmark::State& state, uint32_t lateBy, int expectedDepth) {
    Rig rig(lateBy);
    std::vector<double> session, bare;
    int turn = 0;
    uint64_t lastPlainHash = 0;
    for (auto _ : state) {
        rig.CatchUp();
        const RbInputMsg msg = rig.PeerMessage();
        double sessionSeconds = 0;
        auto runSession = [&] {
            const double start = Seconds();
            rig.Tick(msg);
            sessionSeconds = Seconds() - start;
            session.push_back(sessionSeconds);
        };
        auto runBare = [&] {
            const double start = Seconds();
            SimState work = rig.plain;
            for (uint32_t f = rig.plainFrame; f <= rig.plainFrame + lateBy; ++f) {
                SimInput inputs[2];
                rig.Inputs(f, inputs);
                // Past the peer's newest input, the session's guess: that one again.
                inputs[1] = RemoteKeys(rig.plainFrame);
                StepSim(work, config, inputs, nullptr);
            }
            bare.push_back(Seconds() - start);
            lastPlainHash = HashSimState(work);
        };
        bench::Interleaved(&turn, runSession, runBare);
        state.SetIterationTime(sessionSeconds);
        if (rig.session.LastRollbackDepth() != expectedDepth || rig.game.Hash() != lastPlainHash) {
            faulty = true;
            state.SkipWithError("the session's match is not the plain one");
            break;
        }
    }
    state.counters["session_us"] = bench::Median(&session) * 1e6;
    state.counters["bare_us"] = bench::Median(&bare) * 1e6;
    state.counters["depth"] = rig.session.LastRollbackDepth();
}

void BM_Rollback8Frames(benchmark::State& state) { Measure(state, ROLLBACK_WINDOW, ROLLBACK_WINDOW); }
void BM_TickNoRollback(benchmark::State& state) { Measure(state, 0, 0); }

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (bench::TakeSmokeFlag(&argc, argv)) {
        iterations = 50;
        repetitions = 1;
    }
    bench::DemoFolder folder;
    if (!folder.Make("bench-rollback")) return 1;
    SetStartupValues();
    if (!LoadSettings(&settings, &fighter1.keys, &fighter2.keys)) return 1;
    if (!LoadCharacter(settings.player1Character.c_str(), &roster.player1, 0) ||
        !LoadCharacter(settings.player2Character.c_str(), &roster.player2, 0)) {
        std::fprintf(stderr, "bench_rollback: the demo characters did not load\n");
        return 1;
    }
    config.gravity = settings.gravity;
    config.airControl = settings.airControl;
    config.playMode = PLAYMODE_LOCAL;
    config.rules = SIM_RULES_SHARED;
    config.packs[0] = &roster.player1;
    config.packs[1] = &roster.player2;

    for (auto* bm : {benchmark::RegisterBenchmark("BM_Rollback8Frames", BM_Rollback8Frames),
                     benchmark::RegisterBenchmark("BM_TickNoRollback", BM_TickNoRollback)})
        bm->Iterations(iterations)->Repetitions(repetitions)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseCharacter(&roster.player1);
    ReleaseCharacter(&roster.player2);
    return faulty ? 1 : 0;
}
