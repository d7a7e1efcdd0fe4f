// The replay file: everything needed to play one match again, step by step,
// and to tell whether this build plays it the same way.
//
// A replay holds what the match was started from (rules version, seed, the
// fixed configuration as exact bits, both packs with a hash of their
// simulation data, the players' names and bindings), both players' inputs of
// every step, the state's hash every REPLAY_HASH_INTERVAL steps, what a
// network peer's records did to fighter 2 before a step, and the outcome.
//
// Layout, little-endian throughout:
//   "QSKYREPL", u16 format version
//   u32 rules version, u8 mode, i32 play mode, u64 seed,
//   u32 gravity bits, u32 air control bits, u8 mouse fighter (0..2),
//   u8 shared pack (0 or 1: both fighters play one pack record),
//   two packs: u8 name length (1..64), name, u64 simulation data hash,
//   two players: u8 name length (0..64), name, nine binding scan codes,
//   then records, each a tag byte:
//   5 start:    u16 length (1..REPLAY_MAX_START), the state the match starts
//               from in the game's canonical form; only as the first record.
//               Without it the match starts as the game resets one (seed)
//   1 steps:    u8 which of the six input fields change (bit i: player i/3,
//               field i%3: buttons, mouse x, mouse y), each changed field as
//               a u16, then the run length (unsigned LEB128, at least 1)
//   2 hash:     step (LEB128), u64 hash of the state after that many steps
//   3 override: u8 length (1..REPLAY_MAX_OVERRIDE), that many bytes of what
//               the game put into the state from outside (a network peer's
//               records), coded by the game; it acts before the next step
//   4 end:      u8 outcome, step count (LEB128); nothing may follow it.
// Inputs start as all zero. A hash is written at step 0 and at every
// multiple of the interval the match reaches, and a run never crosses one.
// A file that stops at a record boundary before the end record is a match
// cut short (a crash): it reads as ReplayOutcome::Unfinished.
//
// The reader is strict: every length and count is checked against the bytes
// and the caps below, and a refusal says why in one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t REPLAY_FORMAT_VERSION = 1;
constexpr size_t REPLAY_INPUT_BYTES = 6;           // one player's input of one step, canonical
constexpr uint16_t REPLAY_BUTTON_MASK = 0x7FFF;    // the button bits a step reads
constexpr uint32_t REPLAY_HASH_INTERVAL = 60;      // steps between state hashes
constexpr uint32_t REPLAY_MAX_STEPS = 60u * 60u * 60u * 4u;  // four hours of steps
constexpr size_t REPLAY_MAX_FILE_BYTES = 16u << 20;
constexpr size_t REPLAY_MAX_NAME = 64;             // bytes of a pack or player name
constexpr int REPLAY_BINDINGS = 9;

// How fighter 2 was played.
enum class ReplayMode : uint8_t {
    Local = 1,          // a second player at the same keyboard
    Computer = 2,       // the computer opponent
    NetworkServer = 3,  // a remote player; this side served
    NetworkClient = 4,  // a remote player; this side connected
    // One match stepped on both machines under the step's shared rules
    // (SIM_RULES_SHARED): the server's player is fighter 1, the client's
    // fighter 2, whichever side recorded it.
    SharedServer = 5,   // this side served
    SharedClient = 6,   // this side connected
};

enum class ReplayOutcome : uint8_t {
    Unfinished = 0,      // the file stops before the end record
    Fighter1Won = 1,
    Fighter2Won = 2,
    Quit = 3,            // the player quit or closed the window
    ConnectionLost = 4,  // a network match whose peer went away
};

// Both players' inputs of one step, each in its canonical 6 bytes.
struct ReplayInputs {
    uint8_t player[2][REPLAY_INPUT_BYTES] = {};

    bool operator==(const ReplayInputs&) const = default;
};

struct ReplayPack {
    std::string name;      // folder under "Characters"
    uint64_t simHash = 0;  // hash of the pack's simulation data
};

struct ReplayHeader {
    uint32_t rulesVersion = 0;
    ReplayMode mode = ReplayMode::Local;
    int32_t playMode = 0;
    uint64_t seed = 0;
    uint32_t gravityBits = 0;     // the float's bits
    uint32_t airControlBits = 0;  // the float's bits
    uint8_t mouseFighter = 1;     // 0 none, 1 or 2
    // Both fighters play one loaded pack and share its box orientation, as
    // a local match of one pack does; a network peer's pack is a record of
    // its own even under the same name.
    bool sharedPack = false;
    ReplayPack packs[2];
    std::string playerNames[2];
    uint8_t bindings[2][REPLAY_BINDINGS] = {};
};

// What came into the state from outside just before step `step` (the step
// that makes the state step + 1), in the game's own coding.
constexpr size_t REPLAY_MAX_OVERRIDE = 128;
constexpr size_t REPLAY_MAX_START = 4096;
struct ReplayOverride {
    uint32_t step = 0;
    std::vector<uint8_t> bytes;  // 1 .. REPLAY_MAX_OVERRIDE

    bool operator==(const ReplayOverride&) const = default;
};

struct ReplayRun {
    uint32_t firstStep = 0;  // the run holds steps firstStep .. the next run's firstStep - 1
    ReplayInputs inputs;
};
struct ReplayHash {
    uint32_t step = 0;  // the state after this many steps
    uint64_t hash = 0;
};

// A replay read whole.
struct Replay {
    ReplayHeader header;
    std::vector<uint8_t> start;             // the start state's bytes, or empty
    std::vector<ReplayRun> runs;            // by step, the first at step 0 when there are steps
    std::vector<ReplayHash> hashes;         // by step
    std::vector<ReplayOverride> overrides;  // by step, at most one per step
    uint32_t steps = 0;
    ReplayOutcome outcome = ReplayOutcome::Unfinished;
};

// Reads a replay from data[0 .. size). False with a one-line reason in
// *error, leaving *replay unspecified.
bool ParseReplay(const uint8_t* data, size_t size, Replay* replay, std::string* error);
// Reads a replay file (a game path); refuses one above REPLAY_MAX_FILE_BYTES.
bool ReadReplayFile(const char* path, Replay* replay, std::string* error);
// The inputs of step `step` (< replay.steps).
const ReplayInputs& ReplayInputsAt(const Replay& replay, uint32_t step);
// The override before step `step`, or null.
const ReplayOverride* ReplayOverrideAt(const Replay& replay, uint32_t step);

// Writes a replay as the match goes. `bytes` grows at record boundaries:
// whatever it holds is a readable (unfinished) replay, so the part written
// out survives a crash. Steps of one run wait until the run ends (a change
// of inputs, an override, a hash or the end), so at most one interval of
// steps is held back.
struct ReplayWriter {
    std::vector<uint8_t> bytes;
    ReplayInputs previous;      // the inputs of the last run written
    ReplayInputs pending;       // the open run's inputs
    uint32_t pendingSteps = 0;  // steps in the open run
    uint32_t steps = 0;         // steps added
    uint32_t hashedStep = 0;    // last step hashed, valid when hashed
    bool hashed = false;
    bool haveOverride = false;  // an override waits for the next step
    std::vector<uint8_t> override;
    bool finished = false;
    bool full = false;          // REPLAY_MAX_STEPS reached: further steps are dropped
};
// The header, and the start state's bytes when given (1 ..
// REPLAY_MAX_START, or none with size 0).
void BeginReplay(ReplayWriter* writer, const ReplayHeader& header, const uint8_t* start = nullptr,
                 size_t startSize = 0);
// True when the state after the steps added so far is to be hashed now.
bool ReplayHashDue(const ReplayWriter& writer);
void AddReplayHash(ReplayWriter* writer, uint64_t hash);
// An override before the next step (1 .. REPLAY_MAX_OVERRIDE bytes; others
// are dropped). Of several before one step the last stands, as each puts the
// whole change in place.
void AddReplayOverride(ReplayWriter* writer, const uint8_t* bytes, size_t size);
// One step's inputs; button bits outside REPLAY_BUTTON_MASK are cleared.
void AddReplayStep(ReplayWriter* writer, const ReplayInputs& inputs);
void FinishReplay(ReplayWriter* writer, ReplayOutcome outcome);
