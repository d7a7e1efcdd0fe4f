// The rollback session: delay, guesses and their correction, stalls, time
// sync, checksums and resync, and the confirmed outcome; then whole matches
// between two in-process peers over bad networks.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "../golden/journal_script.h"
#include "network/net_trace.h"
#include "network/rollback_session.h"
#include "network/sim_rollback_game.h"
#include "shared/rollback_proof.h"

namespace {

// A game whose state is a digest of every input it stepped, in order. Player
// 2 wins on the first step where it holds TAUNT for the second step running.
class DigestGame : public RollbackGame {
public:
    // Everything a rollback must restore sits in this struct, so Save, Load, WriteState and
    // ReadState can copy it whole. A field that affects later steps but lived outside it would
    // survive a Load and make the replay differ.
    struct Value {
        uint64_t digest = 1469598103934665603ull;
        uint32_t frame = 0;
        uint8_t winner = 0;
        // Whether the step before held TAUNT. It is part of the snapshot because a replay from
        // frame f must see what frame f - 1 really held, not what an abandoned guess held.
        uint8_t tauntBefore = 0;
    };
    struct StepRecord {
        uint32_t frame;
        SimInput inputs[2];
        bool firstTime;
    };
    Value value;
    // A log of steps in the order they ran. Load leaves it alone, so a frame that was rolled back
    // appears again, once for each time it was stepped.
    std::vector<StepRecord> steps;

    // A slot is reused after ROLLBACK_SNAPSHOTS frames, so the frame number is stored beside the
    // value to tell a wanted snapshot from one that has since overwritten it.
    void Save(uint32_t frame) override { ring[frame % ROLLBACK_SNAPSHOTS] = {frame, value}; }
    void Load(uint32_t frame) override {
        // A failed assertion returns from here with the value untouched, so the test reports the
        // missing snapshot instead of going on from another frame's state.
        ASSERT_EQ(ring[frame % ROLLBACK_SNAPSHOTS].frame, frame) << "not kept";
        value = ring[frame % ROLLBACK_SNAPSHOTS].value;
    }
    void Step(const SimInput inputs[2], bool firstTime) override {
        // Recorded before value.frame goes up, so the record bears the number of the frame being
        // stepped: the first step is frame 0.
        steps.push_back({value.frame, {inputs[0], inputs[1]}, firstTime});
        for (int p = 0; p < 2; ++p) {
            value.digest = (value.digest ^ inputs[p].buttons) * 1099511628211ull;
            // The cast to uint16_t keeps a negative movement from spreading its sign over the
            // upper bits of the digest: -1 enters as 0xFFFF. Since each value is folded in before
            // a multiply, the order of the inputs counts as well as their values.
            value.digest = (value.digest ^ static_cast<uint16_t>(inputs[p].mouseDx)) * 1099511628211ull;
        }
        bool taunt = inputs[1].buttons & SIM_BUTTON_TAUNT;
        // The first win sticks: once winner is set, later taunts change nothing. It can still be
        // undone by a Load of an earlier snapshot, which is how a win seen only in a guess
        // disappears.
        if (value.winner == 0 && taunt && value.tauntBefore) value.winner = 2;
        value.tauntBefore = taunt;
        value.frame++;
    }
    uint64_t Hash() override { return value.digest ^ value.frame; }
    uint8_t Winner() override { return value.winner; }
    void WriteState(std::vector<uint8_t>& out) override {
        out.assign(reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + sizeof value);
    }
    bool ReadState(const std::vector<uint8_t>& in) override {
        // The size is checked before anything is written, so a refused buffer leaves the state as
        // it was.
        if (in.size() != sizeof value) return false;
        std::copy(in.begin(), in.end(), reinterpret_cast<uint8_t*>(&value));
        return true;
    }
    // The inputs each frame was last stepped with, and how often each frame
    // was stepped for the first time.
    std::vector<StepRecord> FinalSteps() const {
        // Later records overwrite earlier ones for the same frame, so a corrected step replaces
        // its guess. The bound drops records at or past the current frame, which can be there if
        // the state has been loaded back and not stepped up again.
        std::vector<StepRecord> final(value.frame);
        for (const StepRecord& step : steps)
            if (step.frame < final.size()) final[step.frame] = step;
        return final;
    }
    std::vector<int> FirstTimeCounts() const {
        std::vector<int> counts(value.frame);
        for (const StepRecord& step : steps)
            if (step.firstTime && step.frame < counts.size()) counts[step.frame]++;
        return counts;
    }

private:
    struct Kept {
        // An impossible frame number for an empty slot. With 0 here, a Load of frame 0 that was
        // never saved would pass its check.
        uint32_t frame = 0xFFFFFFFFu;
        Value value;
    };
    Kept ring[ROLLBACK_SNAPSHOTS];
};

SimInput Buttons(uint16_t buttons) {
    SimInput input;
    input.buttons = buttons;
    return input;
}

// Two sessions ticking together; what each sends reaches the other `lag`
// ticks later (0: before its next tick).
struct Pair {
    // The games must be declared before the sessions: members are built in declaration order, and
    // each session is constructed on its game.
    DigestGame games[2];
    RollbackSession sessions[2];
    // With lag[0] = 8 the client's inputs reach the server 8 ticks late while the server's own
    // still arrive at once, so one side can be made to guess while the other never has to.
    int lag[2] = {0, 0};  // by receiver
    std::deque<std::pair<int, RbInputMsg>> inFlight[2];  // delivery tick, message
    int tick = 0;
    explicit Pair(int delay)
        : sessions{RollbackSession(games[0], 0, delay), RollbackSession(games[1], 1, delay)} {}

    void Deliver(int receiver, int upTo) {
        auto& queue = inFlight[receiver];
        // Only the front is looked at, which works because messages are queued in order of
        // delivery while a receiver's lag stays the same.
        while (!queue.empty() && queue.front().first <= upTo) {
            EXPECT_TRUE(sessions[receiver].ReceiveInput(queue.front().second));
            queue.pop_front();
        }
    }
    // One tick of both sides with these inputs.
    void Tick(SimInput a, SimInput b, bool deliverToA = true) {
        const SimInput inputs[2] = {a, b};
        // The sides take turns within a tick, so they are not symmetrical. At lag 0 side 0's
        // message reaches side 1 in the same tick, but side 1's message waits for side 0's next
        // tick.
        for (int side = 0; side < 2; ++side) {
            if (side == 1 || deliverToA) Deliver(side, tick);
            sessions[side].AdvanceFrame(inputs[side]);
            RbInputMsg msg;
            // Built after AdvanceFrame so that it can carry the input just given. It is sent even
            // when the session stalled, since the peer may still need the inputs and the
            // acknowledgement in it.
            sessions[side].MakeInputMsg(msg);
            inFlight[1 - side].push_back({tick + lag[1 - side], msg});
        }
        tick++;
    }
    // Everything in flight arrives and both sides correct their guesses.
    void Drain() {
        // One pass is not enough, because side 0 settles before it has seen side 1's answer. The
        // later rounds carry the acknowledgements back and forth. Delivery tick 0 makes these
        // messages due at once.
        for (int round = 0; round < 3; ++round) {
            for (int side = 0; side < 2; ++side) {
                Deliver(side, 1 << 30);
                sessions[side].Settle();
                RbInputMsg msg;
                sessions[side].MakeInputMsg(msg);
                inFlight[1 - side].push_back({0, msg});
            }
        }
    }
};

TEST(RollbackSession, LocalInputDrivesTheFrameDelayLater) {
    // At delay 0 the server steps each frame before the client's input for it arrives. The
    // client's buttons change every tick, so those guesses are wrong and the frames below are
    // right only if they were corrected.
    for (int delay : {0, 2, 5}) {
        SCOPED_TRACE(delay);
        Pair pair(delay);
        for (int t = 0; t < 20; ++t) pair.Tick(Buttons(static_cast<uint16_t>(t + 1)), Buttons(static_cast<uint16_t>(100 + t)));
        pair.Drain();
        auto steps = pair.games[0].FinalSteps();
        ASSERT_EQ(steps.size(), 20u);
        for (int f = 0; f < 20; ++f) {
            // With delay 2, frame 5 takes what was given at tick 3: 3 + 1 = 4 for the server and
            // 103 for the client. The first two frames have no input behind them and must be
            // blank; the values start at 1 and 100 so that a blank cannot pass for a real input.
            uint16_t a = f < delay ? 0 : static_cast<uint16_t>(f - delay + 1);
            uint16_t b = f < delay ? 0 : static_cast<uint16_t>(100 + f - delay);
            EXPECT_EQ(steps[f].inputs[0].buttons, a) << "frame " << f;
            EXPECT_EQ(steps[f].inputs[1].buttons, b) << "frame " << f;
        }
        EXPECT_EQ(pair.games[0].value.digest, pair.games[1].value.digest);
    }
}

// The inputs both sides last stepped each frame with are the same.
void ExpectOneMatch(const Pair& pair) {
    auto a = pair.games[0].FinalSteps();
    auto b = pair.games[1].FinalSteps();
    // One side may have stepped further than the other, so only the frames both have reached are
    // compared.
    size_t common = std::min(a.size(), b.size());
    ASSERT_GT(common, 0u);
    for (size_t f = 0; f < common; ++f) {
        EXPECT_EQ(a[f].inputs[0], b[f].inputs[0]) << "frame " << f;
        EXPECT_EQ(a[f].inputs[1], b[f].inputs[1]) << "frame " << f;
    }
    // The digest takes in each frame stepped, so two sides at different frames would differ even
    // when they agree on the shared ones.
    if (a.size() == b.size()) {
        EXPECT_EQ(pair.games[0].value.digest, pair.games[1].value.digest);
    }
}

TEST(RollbackSession, LateInputRollsBackToItsFrameOnlyWhenTheGuessWasWrong) {
    struct Case {
        int lag;      // ticks the client's inputs take to the server
        bool change;  // the client changes its keys at tick 25
        int depth;    // the server's deepest rollback from tick 20 on
    };
    // The depth is the lag less the delay. At lag 6, the change of tick 25 belongs to frame 27 and
    // arrives at tick 31, when the server has stepped frames 27 to 30 on a guess: 4 frames back.
    // At lag 2 it arrives at tick 27, just before frame 27 is stepped.
    const Case cases[] = {
        {0, true, 0}, {2, true, 0},  // within the delay: never a guess
        {3, true, 1}, {6, true, 4}, {8, true, 6},
        {8, false, 0},  // held keys are guessed right however late
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lag " << c.lag << " change " << c.change);
        Pair pair(2);
        pair.lag[0] = c.lag;
        int deepest = 0;
        for (int t = 0; t < 50; ++t) {
            SimInput client = Buttons(SIM_BUTTON_LEFT);
            if (c.change && t >= 25) client = Buttons(SIM_BUTTON_RIGHT);
            pair.Tick(Buttons(SIM_BUTTON_UP), client);
            // The early ticks are left out because the first held key is itself a wrong guess. At
            // lag 8 the server guesses blanks from frame 2 until tick 8 and then rolls back 6
            // frames, even in the case where the keys never change.
            if (t >= 20) deepest = std::max(deepest, pair.sessions[0].LastRollbackDepth());
            // The server's input arrives in the tick it is sent, two frames before it is needed,
            // so the client has nothing to guess.
            EXPECT_EQ(pair.sessions[1].LastRollbackDepth(), 0);
        }
        EXPECT_EQ(pair.sessions[0].Stalls(), 0u);
        pair.Drain();
        EXPECT_EQ(deepest, c.depth);
        ExpectOneMatch(pair);
        // Each frame was stepped for the first time once, whatever came again.
        for (int count : pair.games[0].FirstTimeCounts()) EXPECT_EQ(count, 1);
    }
}

TEST(RollbackSession, StallsWhenThePeerLagsMoreThanTheWindowAndTakesNoInputThen) {
    Pair pair(2);
    // The server hears nothing: it may guess ROLLBACK_WINDOW frames, no more.
    for (int t = 0; t < ROLLBACK_WINDOW + 5; ++t)
        pair.Tick(Buttons(static_cast<uint16_t>(t + 1)), Buttons(SIM_BUTTON_UP), false);
    EXPECT_EQ(pair.sessions[0].CurrentFrame(), static_cast<uint32_t>(ROLLBACK_WINDOW));
    EXPECT_EQ(pair.sessions[0].Stalls(), 5u);
    // This input is offered during a stall and must vanish. If it were kept, it would take a frame
    // of its own and push the DOWN given next one frame later.
    EXPECT_FALSE(pair.sessions[0].AdvanceFrame(Buttons(0x1FF)));
    // Once the client's inputs come, the server corrects its guesses and
    // goes on with the next input it is given, not those offered meanwhile.
    pair.Deliver(0, 1 << 30);
    EXPECT_TRUE(pair.sessions[0].AdvanceFrame(Buttons(SIM_BUTTON_DOWN)));
    // Frames 0 and 1 are blank because of the delay, and a blank was guessed for them, so the
    // first wrong guess is frame 2, the client's first UP. Going back from frame ROLLBACK_WINDOW
    // to 2 gives this depth.
    EXPECT_EQ(pair.sessions[0].LastRollbackDepth(), ROLLBACK_WINDOW - 2);
    RbInputMsg msg;
    pair.sessions[0].MakeInputMsg(msg);
    ASSERT_GT(msg.count, 0);
    // DOWN was accepted at frame ROLLBACK_WINDOW and lands two frames later. A greater number here
    // would mean that inputs offered during the stall had been queued.
    EXPECT_EQ(msg.firstFrame + msg.count - 1, static_cast<uint32_t>(ROLLBACK_WINDOW + 2));
    EXPECT_EQ(msg.inputs[msg.count - 1].buttons, SIM_BUTTON_DOWN);
    pair.Drain();
    auto steps = pair.games[0].FinalSteps();
    ASSERT_EQ(steps.size(), static_cast<size_t>(ROLLBACK_WINDOW + 1));
    // Frame f takes the input of tick f - 2, whose value was that tick plus one: frame 5 holds 4.
    // The run has no gap, so the ticks before the stall each kept their place.
    for (int f = 2; f <= ROLLBACK_WINDOW; ++f) EXPECT_EQ(steps[f].inputs[0].buttons, f - 1);
}

TEST(RollbackSession, InputsHeldAlreadyAreDroppedWhateverTheyNowSay) {
    Pair pair(2);
    pair.lag[0] = 5;
    for (int t = 0; t < 30; ++t) pair.Tick(SimInput{}, Buttons(static_cast<uint16_t>(t % 7 ? SIM_BUTTON_LEFT : SIM_BUTTON_RIGHT)));
    uint64_t stepped = pair.sessions[0].FramesStepped();
    // A stale copy of an old message, altered: nothing it says is new.
    RbInputMsg stale;
    // Starting from a message the client really made keeps the rest of it believable; only the
    // frames and inputs are replaced. Frames 3 to 12 are long since held by the server after 30
    // ticks.
    pair.sessions[1].MakeInputMsg(stale);
    stale.firstFrame = 3;
    stale.count = 10;
    for (int i = 0; i < stale.count; ++i) stale.inputs[i] = Buttons(SIM_BUTTON_TAUNT);
    // The real messages still in flight go first, so whatever Settle has to correct comes from
    // them and not from the altered copy.
    pair.Deliver(0, 1 << 30);
    // A repeat is accepted, not refused: old copies turn up normally on a network that doubles or
    // reorders messages, and must not count as a broken peer.
    EXPECT_TRUE(pair.sessions[0].ReceiveInput(stale));
    EXPECT_TRUE(pair.sessions[0].ReceiveInput(stale));
    pair.sessions[0].Settle();
    // Settle steps the rolled-back frames again and adds no new one. That no TAUNT got into the
    // held inputs is shown by the digests compared after the drain.
    EXPECT_EQ(pair.sessions[0].FramesStepped(), stepped + pair.sessions[0].LastRollbackDepth());
    pair.Drain();
    EXPECT_EQ(pair.games[0].value.digest, pair.games[1].value.digest);
}

TEST(RollbackSession, RefusesWhatNoHonestPeerSends) {
    struct Case {
        const char* what;
        uint32_t firstFrame;
        uint8_t count;
        uint32_t ackFrame;
    };
    // Each row has its own reason for refusal. The first three pass RB_NO_FRAME so that their
    // inputs decide, while the last has a plausible input and only its acknowledgement is wrong:
    // after 5 ticks at delay 2 the server has sent inputs up to frame 6, not 500. In the third,
    // 0xFFFFFFF0 + 32 wraps to 16, so a check on the end alone would take it for a near frame.
    const Case cases[] = {
        {"more inputs than a message holds", 0, ROLLBACK_MAX_INPUTS + 1, RB_NO_FRAME},
        {"inputs far ahead", 1000, 1, RB_NO_FRAME},
        {"frames that wrap", 0xFFFFFFF0u, 32, RB_NO_FRAME},
        {"an acknowledgement of inputs never sent", 0, 1, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair(2);
        for (int t = 0; t < 5; ++t) pair.Tick(SimInput{}, SimInput{});
        int32_t confirmed = pair.sessions[0].ConfirmedFrame();
        RbInputMsg msg;
        msg.firstFrame = c.firstFrame;
        msg.count = c.count;
        msg.ackFrame = c.ackFrame;
        // TAUNT differs from the blank inputs both sides play, so anything taken from a refused
        // message would show in the digest.
        for (SimInput& input : msg.inputs) input = Buttons(SIM_BUTTON_TAUNT);
        EXPECT_FALSE(pair.sessions[0].ReceiveInput(msg));
        // A refusal must leave the session as it was, and the match must still finish normally
        // once the real messages arrive.
        EXPECT_EQ(pair.sessions[0].ConfirmedFrame(), confirmed);
        pair.Drain();
        EXPECT_EQ(pair.games[0].value.digest, pair.games[1].value.digest);
    }
}

TEST(RollbackSession, BitsNoStepReadsAreNeverKeptOrSent) {
    // With no delay the first input belongs to frame 0 and is the only one in the message, so both
    // checks look at the same input.
    Pair pair(0);
    pair.Tick(Buttons(0xFFFF), SimInput{});
    RbInputMsg msg;
    pair.sessions[0].MakeInputMsg(msg);
    ASSERT_EQ(msg.count, 1);
    EXPECT_EQ(msg.inputs[0].buttons, 0x7FFF);
    // The local step must use the masked value too. If the server stepped 0xFFFF while its peer
    // received 0x7FFF, the two states would part at once.
    EXPECT_EQ(pair.games[0].steps.back().inputs[0].buttons, 0x7FFF);
}

TEST(RollbackSession, TheOutcomeCountsOnceBothSidesHoldEveryInputUpToIt) {
    Pair pair(2);
    pair.lag[0] = 6;  // the client's word reaches the server late
    // The client taunts at ticks 8 and 10..11: the server, guessing the
    // taunt of tick 8 goes on, sees a win at frame 11 that never was; the
    // real one is at frame 13 (ticks 10 and 11 plus the delay).
    auto clientInput = [](int t) { return Buttons(t == 8 || t == 10 || t == 11 ? SIM_BUTTON_TAUNT : 0); };
    RbEndMsg end[2];
    bool confirmedAt[2] = {};
    for (int t = 0; t < 40; ++t) {
        pair.Tick(SimInput{}, clientInput(t));
        for (int side = 0; side < 2; ++side) {
            RbEndMsg now;
            if (pair.sessions[side].OutcomeConfirmed(now)) {
                // The first confirmed outcome is kept and later ticks are held to it: a confirmed
                // end may not move when more inputs arrive.
                if (!confirmedAt[side]) end[side] = now;
                confirmedAt[side] = true;
                EXPECT_EQ(now.frame, end[side].frame);
            }
        }
        // The client's input for frame 13 leaves at tick 11 and, 6 ticks late, reaches the server
        // at tick 17. Before that neither side can know that both hold it.
        if (t == 12) {
            EXPECT_FALSE(confirmedAt[0]) << "the server lacks the client's input for it";
            EXPECT_FALSE(confirmedAt[1]) << "the server has not acknowledged it";
        }
    }
    ASSERT_TRUE(confirmedAt[0] && confirmedAt[1]);
    for (const RbEndMsg& e : end) {
        EXPECT_EQ(e.frame, 13u);
        EXPECT_EQ(e.winner, 2);
    }
    // A peer that names another end has not played this match.
    EXPECT_TRUE(pair.sessions[0].ReceiveEnd(end[1]));
    EXPECT_FALSE(pair.sessions[0].Lost());
    // The winner is the same and only the frame differs, which is enough: the peers disagree on
    // when the match ended, so the session is lost.
    EXPECT_FALSE(pair.sessions[1].ReceiveEnd({11, 2}));
    EXPECT_TRUE(pair.sessions[1].Lost());
}

TEST(RollbackSession, AnEndNamingAFrameNotYetSentIsRefused) {
    Pair pair(2);
    for (int t = 0; t < 5; ++t) pair.Tick(SimInput{}, SimInput{});
    // The two bad messages are refused for different reasons: the first names a frame far beyond
    // the 5 stepped, the second a stepped frame but a winner that is neither player. Unlike an end
    // that contradicts a confirmed one, neither loses the session.
    EXPECT_FALSE(pair.sessions[0].ReceiveEnd({100, 1}));
    EXPECT_FALSE(pair.sessions[0].ReceiveEnd({3, 7}));
    EXPECT_FALSE(pair.sessions[0].Lost());
}

TEST(RollbackSession, TheSideAheadStretchesItsTicks) {
    Pair pair(2);
    pair.lag[0] = pair.lag[1] = 2;
    for (int t = 0; t < 40; ++t) pair.Tick(SimInput{}, SimInput{});
    EXPECT_EQ(pair.sessions[0].TickStretch(), 0.0);
    EXPECT_EQ(pair.sessions[1].TickStretch(), 0.0);
    // The server ticks four times alone: it is now ahead.
    for (int t = 0; t < 4; ++t) {
        pair.Deliver(0, pair.tick);
        pair.sessions[0].AdvanceFrame(SimInput{});
        RbInputMsg msg;
        pair.sessions[0].MakeInputMsg(msg);
        pair.inFlight[1].push_back({pair.tick + 2, msg});
    }
    // The test ticks both sides in step and ignores the stretch, so the lead of four frames is
    // never worked off and the server should still be asking to slow down at the end. Only the
    // side ahead may stretch; if both did, the gap would stay.
    for (int t = 0; t < 40; ++t) pair.Tick(SimInput{}, SimInput{});
    EXPECT_GT(pair.sessions[0].TickStretch(), 0.0);
    EXPECT_LE(pair.sessions[0].TickStretch(), 0.125);
    EXPECT_EQ(pair.sessions[1].TickStretch(), 0.0);
}

// --- Whole matches -----------------------------------------------------------

constexpr int64_t MS = 1'000'000;

TEST(RollbackProof, APeerSpoiledOnceIsMendedFromTheServersState) {
    struct Case {
        const char* what;
        ProofGameFactory game;
        std::vector<ProofOptions::Spoil> spoils;
        bool lost;
        int desyncs;
    };
    // A spoil names the side and the frame at which its state is altered. The fourth row spoils
    // frames 100 and 700, close enough for the second to end the match, so only one desync is
    // counted. The last row waits out ROLLBACK_DESYNC_GRACE and spoils the other side, and both
    // are mended.
    const Case cases[] = {
        {"the client parts", MakeToyGame, {{1, 100}}, false, 1},
        {"the server parts", MakeToyGame, {{0, 100}}, false, 1},
        {"the client parts in the real match", MakeSimProofGame, {{1, 250}}, false, 1},
        {"again within a minute", MakeToyGame, {{1, 100}, {1, 700}}, true, 1},
        {"again after a minute", MakeToyGame, {{1, 100}, {0, 100 + ROLLBACK_DESYNC_GRACE + 200}}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProofNetwork network{50 * MS, 10 * MS, 0.0, false, 0.0, 0.0};
        ProofOptions options;
        // The 600 frames after the last spoil leave time for it to be noticed and mended, and for
        // checksums to be compared afterwards.
        options.frames = static_cast<int>(c.spoils.back().frame) + 600;
        options.spoils = c.spoils;
        options.attacks = false;  // the match lasts
        ProofResult r = RunProofMatch(network, options, c.game, 7);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(r.lost[side], c.lost) << "side " << side;
            EXPECT_EQ(r.desyncs[side], c.desyncs) << "side " << side;
        }
        // A lost match stops without a common result, so agreement is asked only of those that
        // were mended.
        if (!c.lost) {
            EXPECT_TRUE(r.agreed);
            EXPECT_GT(r.checksCompared, 10);
        }
    }
}

TEST(RollbackProof, PeersAgreeOverBadNetworks) {
    struct Case {
        const char* what;
        ProofNetwork network;
        double clientDrift;
        bool stallFree;  // once the clocks have met
    };
    // Lossy TCP is not held to be stall-free because it delivers in order: one lost segment holds
    // back the messages behind it. Over UDP a later message can overtake, and it can carry a run
    // of inputs, so light loss at a moderate trip time is expected to pass without stalls.
    const Case cases[] = {
        {"tcp, rtt 0", {0, 0, 0.0, false, 0.0, 0.0}, 0.0, true},
        {"tcp, rtt 40 ms, jitter", {20 * MS, 10 * MS, 0.0, false, 0.0, 0.0}, 0.0, true},
        {"tcp, rtt 100 ms, jitter", {50 * MS, 10 * MS, 0.0, false, 0.0, 0.0}, 0.0, true},
        {"tcp, rtt 200 ms, jitter", {100 * MS, 10 * MS, 0.0, false, 0.0, 0.0}, 0.0, true},
        {"tcp, rtt 100 ms, 5 % loss", {50 * MS, 10 * MS, 0.05, false, 0.0, 0.0}, 0.0, false},
        {"udp, rtt 100 ms, 2 % loss, reordered, doubled", {50 * MS, 10 * MS, 0.02, true, 0.05, 0.05}, 0.0, true},
        {"udp, rtt 200 ms, 2 % loss, reordered, doubled", {100 * MS, 10 * MS, 0.02, true, 0.05, 0.05}, 0.0, false},
        {"udp, rtt 100 ms, 20 % loss", {50 * MS, 10 * MS, 0.20, true, 0.1, 0.0}, 0.0, false},
        {"tcp, rtt 100 ms, client clock 1 % fast", {50 * MS, 10 * MS, 0.0, false, 0.0, 0.0}, 0.01, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int decided = 0;
        // A histogram over the 30 seeds: entry k counts the remote key changes that took k frames
        // to show.
        uint64_t keyFrames[PROOF_KEY_FRAMES] = {};
        for (uint64_t seed = 0; seed < 30; ++seed) {
            ProofOptions options;
            options.frames = 2400;
            options.clientDrift = c.clientDrift;
            // The client starts 0, 40, 80, 120 or 160 ms off, by seed, so time sync has a gap to
            // close in most runs. Seed 7 gives 80 ms.
            options.clientStartNs = static_cast<int64_t>(seed % 5) * 40 * MS;
            ProofResult r = RunProofMatch(c.network, options, MakeSimProofGame, seed);
            ASSERT_TRUE(r.agreed) << "seed " << seed;
            ASSERT_FALSE(r.refusedInput) << "seed " << seed;
            ASSERT_GT(r.checksCompared, 0);
            for (int side = 0; side < 2; ++side) {
                ASSERT_FALSE(r.lost[side]);
                ASSERT_EQ(r.desyncs[side], 0);
                // Effects such as sounds belong to first-time steps, so these must number exactly
                // the distinct frames; a rollback may step a frame again but not announce it
                // again.
                ASSERT_EQ(r.firstTimeSteps[side], r.distinctFrames[side]) << "a frame's effects came twice";
                if (c.stallFree) {
                    ASSERT_EQ(r.settledStalls[side], 0u) << "seed " << seed << " side " << side;
                }
            }
            ASSERT_LE(r.maxDepth, ROLLBACK_WINDOW);
            // Counts the matches where both sides reached an end. At least one is needed, or
            // agreement on the outcome would never have been put to the test.
            decided += r.ended[0] && r.ended[1];
            for (int k = 0; k < PROOF_KEY_FRAMES; ++k) keyFrames[k] += r.remoteKeyFrames[k];
        }
        EXPECT_GT(decided, 0) << "no match came to an end";
        if (c.stallFree) {
            // A peer's key shows within the delay, or the trip and a frame, and a frame more.
            const int oneWay = static_cast<int>((c.network.oneWayNs * SIM_HZ + 999'999'999) / 1'000'000'000);
            const int bound = std::max(2, oneWay + 1) + 1;
            uint64_t total = 0, within = 0;
            for (int k = 0; k < PROOF_KEY_FRAMES; ++k) {
                total += keyFrames[k];
                if (k <= bound) within += keyFrames[k];
            }
            // Enough samples for a percentage to mean something. With none at all, the comparison
            // below would be 0 >= 0 and pass.
            ASSERT_GT(total, 1000u);
            EXPECT_GE(static_cast<double>(within), 0.95 * static_cast<double>(total)) << "bound " << bound;
        }
    }
}

}  // namespace

// --- The match's own step -----------------------------------------------------

namespace {

SimConfig MatchConfig() {
    // Built once and kept for the whole run, because the configs hold pointers into it. A local
    // pack would leave them dangling as soon as this function returned.
    static journal::Pack* pack = new journal::Pack(journal::FullShapes(), 0.0f);
    SimConfig config;
    config.gravity = 2.45f;
    config.airControl = 0.5f;
    config.playMode = PLAYMODE_LOCAL;
    config.rules = SIM_RULES_SHARED;
    config.packs[0] = config.packs[1] = &pack->character;
    return config;
}

// Keys for player p at tick t: held a few ticks, changed often, attacks among them.
SimInput ScriptedKeys(int p, int t) {
    static const uint16_t keys[] = {SIM_BUTTON_RIGHT, SIM_BUTTON_LEFT | SIM_BUTTON_ATTACK, SIM_BUTTON_UP,
                                    SIM_BUTTON_ATTACKLOW, 0, SIM_BUTTON_RIGHT | SIM_BUTTON_ATTACKHIGH,
                                    SIM_BUTTON_TAUNT, SIM_BUTTON_DOWN | SIM_BUTTON_ATTACKMED};
    // Player 0 holds each entry for 3 ticks; player 1 holds it for 4 and starts three entries
    // further on, so the two drift against each other. For player 1 at tick 10: 10 / 4 + 3 = 5,
    // which is RIGHT with ATTACKHIGH. The result depends on p and t alone, so a run can be
    // repeated exactly.
    SimInput input = Buttons(keys[(t / (3 + p) + p * 3) % 8]);
    if (p == 0 && t % 11 == 0) input.mouseDx = static_cast<int16_t>(t % 23 - 11);
    return input;
}

TEST(SimRollbackGame, RolledBackMatchEqualsTheMatchSteppedStraightAndSoundsOnce) {
    const SimConfig config = MatchConfig();
    for (int lag : {0, 4, 8}) {
        SCOPED_TRACE(lag);
        // Both games need the same config and seed, as do the replicas and the straight run below,
        // or their hashes could differ with no fault in the session.
        SimRollbackGame games[2] = {SimRollbackGame(config, 99), SimRollbackGame(config, 99)};
        RollbackSession sessions[2] = {RollbackSession(games[0], 0, 2), RollbackSession(games[1], 1, 2)};
        std::deque<std::pair<int, RbInputMsg>> toServer;
        std::vector<SimInput> given[2];
        size_t freshEvents[2] = {};
        // Each side's replay: the frames both inputs are known for, stepped
        // as they become known, on a state of its own.
        SimState replica[2];
        uint32_t replicated[2] = {};
        for (SimState& r : replica) ResetSim(r, config, 99);
        auto replicate = [&](int side) {
            const RollbackSession& s = sessions[side];
            // ConfirmedFrame is the last frame known, so one is added to make a count; before
            // anything is known it may be negative. The delay can put it ahead of the current
            // frame, hence the minimum.
            const int64_t known = std::min<int64_t>(int64_t{s.ConfirmedFrame()} + 1, s.CurrentFrame());
            for (; replicated[side] < known; ++replicated[side]) {
                SimInput inputs[2];
                ASSERT_TRUE(s.ConfirmedInputs(replicated[side], inputs)) << replicated[side];
                StepSim(replica[side], config, inputs, nullptr);
            }
        };
        const int ticks = 600;
        for (int t = 0; t < ticks; ++t) {
            while (!toServer.empty() && toServer.front().first <= t) {
                ASSERT_TRUE(sessions[0].ReceiveInput(toServer.front().second));
                toServer.pop_front();
            }
            for (int side = 0; side < 2; ++side) {
                SimInput keys = ScriptedKeys(side, t);
                // A stalled session drops the input, so only accepted ones are kept. That makes
                // the index in given the accepted tick, and the frame it drives is two later.
                if (sessions[side].AdvanceFrame(keys)) given[side].push_back(keys);
                RbInputMsg msg;
                sessions[side].MakeInputMsg(msg);
                if (side == 1) toServer.push_back({t + lag, msg});
                else ASSERT_TRUE(sessions[1].ReceiveInput(msg));
                freshEvents[side] += games[side].TakeFreshEvents().size();
                // The replay has to keep up tick by tick: the session holds past inputs for a
                // limited time, and frame 0 is already gone by the end of the run.
                replicate(side);
            }
        }
        // The last client messages are due after the final tick. Without them and the Settle, the
        // server's newest frames would still rest on guesses and its hash could not match.
        for (auto& [at, msg] : toServer) sessions[0].ReceiveInput(msg);
        sessions[0].Settle();
        replicate(0);
        ASSERT_EQ(sessions[0].CurrentFrame(), sessions[1].CurrentFrame());
        const uint32_t frames = sessions[0].CurrentFrame();
        // The same inputs stepped straight, with no session between.
        SimState straight;
        ResetSim(straight, config, 99);
        for (uint32_t f = 0; f < frames; ++f) {
            SimInput inputs[2];
            for (int p = 0; p < 2; ++p)
                if (f >= 2 && f - 2 < given[p].size()) inputs[p] = given[p][f - 2];
            StepSim(straight, config, inputs, nullptr);
        }
        EXPECT_EQ(games[0].Hash(), HashSimState(straight));
        EXPECT_EQ(games[1].Hash(), HashSimState(straight));
        // Each replay is the match itself, whatever was guessed on the way.
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(replicated[side], frames) << "side " << side;
            EXPECT_EQ(HashSimState(replica[side]), HashSimState(straight)) << "side " << side;
        }
        // Nothing past what both sides know, nor older than the rings hold.
        SimInput none[2];
        // The inputs accepted last reach to frame frames + 1, so frames + 2 is the first that
        // nobody has given.
        EXPECT_FALSE(sessions[0].ConfirmedInputs(frames + 2, none));
        EXPECT_FALSE(sessions[0].ConfirmedInputs(0, none));
        // One batch of events for each frame on both sides, however often the server stepped a
        // frame again.
        for (int side = 0; side < 2; ++side) EXPECT_EQ(freshEvents[side], frames) << "side " << side;
        // Only a lag above the delay of 2 makes the server guess, so at lag 0 no extra steps are
        // asked for.
        if (lag > 2) {
            EXPECT_GT(sessions[0].FramesStepped(), frames) << "nothing was rolled back";
        }
    }
}

TEST(SimRollbackGame, CanonicalStateCarriesTheMatchAndBadBytesAreRefused) {
    const SimConfig config = MatchConfig();
    // The seeds differ on purpose: b can match a only if the bytes carry everything the hash
    // covers, including what came from the seed.
    SimRollbackGame a(config, 5), b(config, 6);
    for (int t = 0; t < 200; ++t) {
        const SimInput inputs[2] = {ScriptedKeys(0, t), ScriptedKeys(1, t)};
        a.Step(inputs, false);
    }
    std::vector<uint8_t> bytes;
    a.WriteState(bytes);
    ASSERT_TRUE(b.ReadState(bytes));
    EXPECT_EQ(b.Hash(), a.Hash());
    const uint64_t held = b.Hash();
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(b.ReadState(cut));
    EXPECT_FALSE(b.ReadState({}));
    // Both bad buffers must be turned away before the held state is touched; a partly read state
    // would change the hash.
    EXPECT_EQ(b.Hash(), held);
}

TEST(SimRollbackGame, KeepsOnlyTheNewestEventsForACallerThatStoppedTakingThem) {
    SimRollbackGame game(MatchConfig(), 1);
    const SimInput inputs[2] = {};
    // Stepping as first-time is what adds events. Ten more than the limit are made and none taken,
    // so the size below shows the cap at work, and the second take shows that taking empties the
    // store.
    for (size_t i = 0; i < SimRollbackGame::MAX_FRESH_EVENTS + 10; ++i) game.Step(inputs, true);
    EXPECT_EQ(game.TakeFreshEvents().size(), SimRollbackGame::MAX_FRESH_EVENTS);
    EXPECT_TRUE(game.TakeFreshEvents().empty());
}

TEST(NetTrace, OneLineAPresentInTheFieldsOrder) {
    struct Case {
        NetTraceLine line;
        const char* text;
    };
    NetTraceLine plain;
    plain.monotonicNs = 123456789;
    plain.frameShown = 120;
    plain.lastConfirmed = 117;
    plain.inputs[0] = {0x0021, -3, 4};
    plain.rollbackDepth = 2;
    plain.shownClips[0] = 0;
    plain.shownClips[1] = 3;
    plain.frameAdvantage = -1;
    // The two lines differ only in the trip time and the hash, which print as a dash while unset.
    // The trip time is cut down to whole microseconds: 98,765,432 ns gives 98765. The hash keeps
    // its leading zeros, so its column has a fixed width.
    NetTraceLine full = plain;
    full.rttNs = 98'765'432;
    full.hashComputed = true;
    full.hashFrame = 120;
    full.hash = 0x00ab00cd00ef0012ull;
    const Case cases[] = {
        {plain, "t=123456789 frame=120 confirmed=117 in=0x0021,-3,4:0x0000,0,0 rollback=2 clips=0,3 adv=-1 "
                "rtt_us=- hash=-\n"},
        {full, "t=123456789 frame=120 confirmed=117 in=0x0021,-3,4:0x0000,0,0 rollback=2 clips=0,3 adv=-1 "
               "rtt_us=98765 hash=120:00ab00cd00ef0012\n"},
    };
    for (const Case& c : cases) {
        char out[NET_TRACE_LINE_SIZE];
        size_t length = FormatNetTraceLine(c.line, out, sizeof out);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(length, std::strlen(c.text));
    }
}

TEST(NetTrace, TheWidestLineFitsAndAShortBufferGetsNothing) {
    NetTraceLine widest;
    widest.monotonicNs = UINT64_MAX;
    widest.frameShown = UINT32_MAX;
    // The lowest values are used for signed fields because the minus sign makes them the longest:
    // -2147483648 takes 11 characters, the highest takes 10.
    widest.lastConfirmed = INT32_MIN;
    widest.inputs[0] = widest.inputs[1] = {0xFFFF, INT16_MIN, INT16_MIN};
    widest.rollbackDepth = INT32_MIN;
    widest.shownClips[0] = widest.shownClips[1] = INT32_MIN;
    widest.frameAdvantage = INT32_MIN;
    widest.rttNs = INT64_MAX;
    widest.hashComputed = true;
    widest.hashFrame = UINT32_MAX;
    widest.hash = UINT64_MAX;
    char out[NET_TRACE_LINE_SIZE];
    size_t length = FormatNetTraceLine(widest, out, sizeof out);
    ASSERT_GT(length, 0u);
    // The newline is the last thing written, so finding it shows that the line was not cut short.
    EXPECT_EQ(out[length - 1], '\n');
    char small[40];
    // Filled with a visible character first, so the terminator found at the start must have come
    // from the call. A line that does not fit yields an empty string, not a partial line.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(FormatNetTraceLine(widest, small, sizeof small), 0u);
    EXPECT_EQ(small[0], '\0');
}

TEST(NetTrace, TheSessionsPartComesFromTheSession) {
    Pair pair(2);
    pair.lag[0] = 5;
    for (int t = 0; t < 30; ++t) pair.Tick(Buttons(SIM_BUTTON_UP), Buttons(t < 20 ? SIM_BUTTON_LEFT : SIM_BUTTON_RIGHT));
    NetTraceLine line;
    FillNetTraceLine(pair.sessions[0], line);
    EXPECT_EQ(line.frameShown, 30u);
    EXPECT_EQ(line.lastConfirmed, pair.sessions[0].ConfirmedFrame());
    EXPECT_EQ(line.inputs[0].buttons, SIM_BUTTON_UP);
    EXPECT_EQ(line.rollbackDepth, pair.sessions[0].LastRollbackDepth());
    EXPECT_TRUE(line.hashComputed);  // frame 30 was reached
    EXPECT_EQ(line.hashFrame, 30u);
    // The game's hash is of its state now, after 30 steps, and so can be compared only because the
    // traced hash is also for frame 30. Changing the number of ticks above would break this
    // pairing.
    EXPECT_EQ(line.hash, pair.games[0].Hash());
}

}  // namespace
