// Replays of the game's matches: every match journalled into "Replays" in the
// game folder while it is played, and a replay played again on the step.
//
// The folder holds "last.qsr", the latest finished match, and the dated
// files "match-YYYYMMDD-HHMMSS.qsr" of the latest REPLAYS_KEPT matches; a
// match cut short by a crash keeps its dated file up to its last second.
// Rotation removes only names of that dated form. Nothing here may cost the
// player the match: a file that cannot be written is one line on standard
// error and the match goes on unrecorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "match/sim.h"
#include "replay/replay_file.h"

struct Character;
struct PlatFile;

constexpr int REPLAYS_KEPT = 20;
constexpr const char* REPLAY_FOLDER = "Replays";
constexpr const char* LAST_REPLAY = "Replays\\last.qsr";

// The header of a match starting from `config` and `seed`.
ReplayHeader MakeReplayHeader(const SimConfig& config, uint64_t seed, ReplayMode mode,
                              const std::string packNames[2], const std::string playerNames[2]);
// The configuration a replay was played with, on the packs the caller loaded
// for it (the same record twice when both fighters played one pack).
SimConfig ReplayConfig(const ReplayHeader& header, const Character* pack1, const Character* pack2);

// What came into the state from outside (SimOverride) as override bytes:
// only what changed since the override before (`before`, the default one for
// the first of a match).
size_t EncodeSimOverride(const SimOverride& change, const SimOverride& before,
                         uint8_t out[REPLAY_MAX_OVERRIDE]);
// False for bytes that are no override coded so.
bool DecodeSimOverride(const uint8_t* bytes, size_t size, const SimOverride& before, SimOverride* change);

// --- The replay of the match being played --------------------------------------
// Wiped at start-up; one match of the run. Main thread only.
struct ReplayRecorder {
    bool wanted = false;        // the game records its matches (its start-up sequence says so)
    bool active = false;        // a match is being recorded
    bool failed = false;        // a write failed: the rest of the match goes unrecorded
    ReplayWriter writer;
    PlatFile* file = nullptr;   // the dated file, written as the match goes, once made
    size_t written = 0;         // bytes of writer.bytes in the file
    SimOverride lastOverride;   // the override recorded last
    std::string stamp;          // when the match began, for the dated file's name
    std::string path;           // the dated file's game path, once made
};
extern ReplayRecorder replayRecorder;

// "YYYYMMDD-HHMMSS" of the local time now, for the dated file's name.
std::string ReplayStampNow();
// Starts the replay of a match from the state `start` (kept whole in the
// file, whatever the game put into it after ResetSim). The folder and the
// dated file (a -2 .. -9 suffix where the name is taken) are made at the
// first write, a second into the match, when the oldest dated files beyond
// REPLAYS_KEPT are taken away.
void BeginReplayRecording(const ReplayHeader& header, const SimState& start, const std::string& stamp);
// What came into the state before the next step.
void RecordReplayOverride(const SimOverride& change);
// One step: the inputs StepSim was given and the state it left.
void RecordReplayStep(const SimInput inputs[2], const SimState& after);
// The match's end (or the end of what one config played, Unfinished): the
// dated file is finished and becomes "last.qsr" too. A recording of no step
// is thrown away.
void EndReplayRecording(ReplayOutcome outcome);

// --- Playing a replay again ------------------------------------------------------
struct ReplayPlayback {
    const Replay* replay = nullptr;
    SimConfig config;
    SimState state;
    SimOverride lastOverride;
    uint32_t step = 0;        // steps played
    size_t nextHash = 0;      // index of the next hash to check
};
// The match's start; false with the reason when its first hash differs.
bool StartPlayback(ReplayPlayback* playback, const Replay& replay, const SimConfig& config,
                   std::string* error);
// Plays the next step (its override, then its inputs) and checks the state's
// hash when the replay has one there. False with the reason at a bad
// override or a hash that differs; nothing is played after the last step.
bool StepPlayback(ReplayPlayback* playback, SimEvents* events, std::string* error);
