// The running match: the simulation's state and config, the fixed 60 Hz
// steps the frame clock makes due, and the game around them (the keyboard and
// mouse as each step's input, the sounds and boxes the steps ask for, the
// fighters the drawing and the network read).
#pragma once

#include <cstdint>
#include <vector>

#include "match/sim.h"

struct Fighter;

// The match so far as a replay holds it: where it started, each step's
// inputs in their canonical bytes, what came in from outside before which
// step (a network peer's records, fighter 2's character arriving), and the
// state's hash after every second of steps.
struct MatchJournal {
    std::vector<uint8_t> start;  // the canonical state the first step began from
    SimConfig config;            // the config the first step ran with
    uint64_t packHashes[2] = {};  // of the two packs' simulation data (0: none)
    std::vector<uint8_t> inputs;  // 2 * SIM_INPUT_BYTES a step
    struct Change {
        uint32_t step;        // applied before this step (0 the first)
        SimConfig config;     // the config from then on
        bool overrides;       // with the change below
        SimOverride change;
    };
    std::vector<Change> changes;
    std::vector<uint64_t> hashes;  // after steps SIM_HZ, 2 * SIM_HZ, ...
};

// Started by the match's first loop; main thread only.
struct MatchRun {
    bool started = false;
    uint64_t seed = 0;        // the match generator's seed, chosen by the match reset
    SimConfig config;
    SimState state;
    double owed = 0.0;        // seconds of frame clock not yet stepped
    int32_t mouseDx = 0;      // mouse counts read but not yet handed to a step
    int32_t mouseDy = 0;
    uint64_t cosmetic = 0;    // the sound picks' own generator, apart from the match's
    uint64_t overrides = 0;   // changes put into the state from outside, counted
    // What the records outside were last given of the state: a record that
    // differs from it was changed outside (a peer's record, the wait's rules).
    struct Shown {
        float positionX, positionY, health;
        uint32_t clipIndex;
        bool fighter2Active, fighter1HitsCostHealth, fighter2HitsCostHealth;
    } shown = {};
    MatchJournal journal;
};
extern MatchRun matchRun;

// A state's fighter as the drawing, the network and the menu read it, with
// the boxes of pack (null: the stand-in, which keeps its own frame). Before
// its first step a fighter is drawn standing.
void ShowSimFighter(const SimFighter& s, const Character* pack, Fighter* f);

// The bindings of `keys` held now, one bit each in the settings file's order.
uint16_t BindingBits(const KeyBindings& keys);

// At most this many steps in one pass: after a stall the match goes on,
// slowed, instead of leaping a second ahead.
constexpr int MAX_STEPS_PER_PASS = 4;

// Starts the match on the fighters, settings and characters as they are now,
// with the match generator seeded from matchRun.seed. A call while it runs
// only takes in what changed (a network game that falls back to a local
// match goes on).
void StartMatchRun();
// Takes into the state what changed outside it since the last step: fighter
// 2's place, clip, health and character from a network peer, the wait's rules
// on hits, fighter 2's character for a local match.
void SyncMatchRun();
// The journal starts over from the state and config as they are now: a
// state put in place whole (the shared match's, taken over by the local
// match when the link goes) is no step the journal could replay.
void RebaseMatchJournal();
// The steps due at the frame clock (match.currentTime - match.previousTime
// more of it), with their sounds, the winner's box and the peer's note.
void UpdateFrame();
// The game was paused or resumed: a paused step stops match time, and the
// first step after it starts the match clock over.
void PauseMatchRun();
// Plays the journal again from its start: the step it first disagrees with
// its own hashes at, or -1 when it replays as it was played.
int64_t ReplayJournal(const MatchJournal& journal);
// At the match's end: a journal that would not replay is a fault of the
// build, told on standard error (the player loses nothing by it).
void CheckMatchJournal();
