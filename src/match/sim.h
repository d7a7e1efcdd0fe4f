// The match as one step of a fixed 1/60 s: a plain value (SimState), what
// stays fixed for the match (SimConfig) and both players' input for the step
// (SimInput). StepSim reads nothing else and touches nothing else; what the
// game around it has to do (start a sound, show the winner, tell the peer)
// comes back as SimEvents.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/settings.h"

struct Character;

constexpr int SIM_HZ = 60;  // fixed steps per second
constexpr float SIM_STEP_SECONDS = 1.0f / static_cast<float>(SIM_HZ);
// Bumped whenever a step's outcome may change for the same state and inputs.
constexpr uint32_t SIM_RULES_VERSION = 1;

// --- Input -------------------------------------------------------------------
// One player's input for one step. Canonical form: exactly 6 bytes,
// little-endian: buttons (uint16), mouseDx (int16), mouseDy (int16).
struct SimInput {
    uint16_t buttons = 0;  // SIM_BUTTON_* bits
    int16_t mouseDx = 0;   // mouse counts this step (clamped to int16)
    int16_t mouseDy = 0;

    bool operator==(const SimInput&) const = default;
};
// The nine bindings in KeyBindings order, then the damage key, any mouse
// button and pause; then which mouse buttons were down. Bit 15 is ignored by
// the step and is zero in files and on the wire. The mouse is the machine's
// one: its bits and motion are read from player 1's input (inputs[0]), and
// moves whichever fighter SimConfig::mouseFighter names.
constexpr uint16_t SIM_BUTTON_ATTACKHIGH = 1u << 0;
constexpr uint16_t SIM_BUTTON_ATTACKLOW = 1u << 1;
constexpr uint16_t SIM_BUTTON_ATTACKMED = 1u << 2;
constexpr uint16_t SIM_BUTTON_ATTACK = 1u << 3;
constexpr uint16_t SIM_BUTTON_TAUNT = 1u << 4;
constexpr uint16_t SIM_BUTTON_RIGHT = 1u << 5;
constexpr uint16_t SIM_BUTTON_LEFT = 1u << 6;
constexpr uint16_t SIM_BUTTON_DOWN = 1u << 7;
constexpr uint16_t SIM_BUTTON_UP = 1u << 8;
constexpr uint16_t SIM_BUTTON_DAMAGE = 1u << 9;  // the damage test key (fighter 1 only)
constexpr uint16_t SIM_BUTTON_MOUSE = 1u << 10;  // any mouse button
constexpr uint16_t SIM_BUTTON_PAUSE = 1u << 11;  // the match is paused at this step
// Which mouse buttons were down, beside SIM_BUTTON_MOUSE: an attack request
// tells them apart (left: medium, right: low, middle: high).
constexpr uint16_t SIM_BUTTON_MOUSE_LEFT = 1u << 12;
constexpr uint16_t SIM_BUTTON_MOUSE_RIGHT = 1u << 13;
constexpr uint16_t SIM_BUTTON_MOUSE_MIDDLE = 1u << 14;
constexpr uint16_t SIM_BUTTON_MASK = 0x7FFF;  // every bit the step reads

constexpr size_t SIM_INPUT_BYTES = 6;
void WriteSimInput(const SimInput& input, uint8_t out[SIM_INPUT_BYTES]);
SimInput ReadSimInput(const uint8_t in[SIM_INPUT_BYTES]);

// --- Config ------------------------------------------------------------------
// Fixed for a match. The packs are read, never written: two fighters playing
// the same pack point at the same record.
struct SimConfig {
    float gravity = 0.0f;     // units per second
    float airControl = 0.0f;  // units/s added per step while a direction is held
    PlayMode playMode = PLAYMODE_NONE;
    const Character* packs[2] = {};  // by fighter; null: no character yet (fighter 2 before its peer)
    uint8_t mouseFighter = 1;        // 0 none, 1 or 2: who the mouse moves and whose attacks it asks for
    // Both players' key codes: the computer holds fighter 2's keys, and what
    // else is bound to the same key (fighter 1's, the damage key) is held too.
    KeyBindings keys[2] = {};
};

// --- State -------------------------------------------------------------------
// One fighter as the step sees it.
struct SimFighter {
    float positionX = 0.0f;  // units, centre of the quad
    float positionY = 0.0f;
    float velocityX = 0.0f;  // units/s
    float velocityY = 0.0f;
    float health = 0.0f;     // points; 100 at match start, may end below 0
    uint32_t clipIndex = 0;      // CLIP_*
    float clipStartTime = 0.0f;  // seconds of match time
    uint8_t facingLeft = 0;
    // The box the fighter hits and is hit with: a frame of a clip, in the
    // orientation its pack had when the frame was chosen. hasBox 0: neither.
    uint8_t hasBox = 0;
    uint8_t boxMirrored = 0;
    uint8_t reserved = 0;
    uint32_t boxClip = 0;
    uint32_t boxFrame = 0;
    // The clip and frame whose texture is drawn; shownClip -1: nothing yet.
    int32_t shownClip = -1;
    uint32_t shownFrame = 0;
};

constexpr int SIM_OBSTACLES = 32;
struct SimObstacle {
    float positionX = -2.0f;  // units; -2 marks a free slot
    float positionY = -2.0f;
    float halfSize = 0.0f;
};

// A plain copyable value: a copy is a save.
struct SimState {
    SimFighter fighters[2];
    SimObstacle obstacles[SIM_OBSTACLES];
    float currentTime = 0.0f;   // match seconds of this step
    float previousTime = 0.0f;  // of the step before
    float lastSpawnTime = 0.0f;
    float spawnInterval = 0.0f;
    float backgroundScroll = 0.0f;
    float decisionTimer = 2.0f;  // computer opponent: seconds to its next choice
    int32_t aiChoice = 0;        // computer opponent: 1 approach, -1 retreat, 0 hold
    uint32_t frame = 0;          // steps since the match started
    uint64_t rng = 0;            // the match's random generator
    uint8_t packMirrored[2] = {};  // box orientation of each pack slot (one slot when both play one pack)
    uint8_t fighter2Active = 0;    // fighter 2 is animated (it has a character)
    uint8_t fighter1HitsCostHealth = 1;
    uint8_t fighter2HitsCostHealth = 1;
    uint8_t paused = 0;          // the last step was a paused one: the next plain step resumes
    uint8_t reserved[2] = {};
};

// --- Events ------------------------------------------------------------------
// The sounds a fighter asked for in one step, in order: the game plays the
// last it has a sound for.
constexpr int SIM_SOUND_REQUESTS = 8;
struct SimEvents {
    uint8_t sounds[2][SIM_SOUND_REQUESTS] = {};  // SoundKind, by fighter
    uint8_t soundCount[2] = {};
    uint8_t hits[2] = {};      // obstacles that struck each fighter
    bool decided = false;      // after the step a fighter's health is 0 or below
};

// --- Outside changes ---------------------------------------------------------
// What the game puts into the state between steps from outside the match: in
// a network match, what the peer's records did to fighter 2 (place, clip,
// health, its character arriving) and the rules of the wait for the peer.
struct SimOverride {
    SimFighter fighter2;
    uint8_t fighter2Active = 0;
    uint8_t fighter1HitsCostHealth = 1;
    uint8_t fighter2HitsCostHealth = 1;
    uint8_t packMirrored2 = 0;  // the orientation of fighter 2's pack slot
};
void ApplySimOverride(SimState& state, const SimConfig& config, const SimOverride& change);

// --- The step ----------------------------------------------------------------
// The state of a match start: fighters in their places with full health,
// the first spawn at 3 s, the generator seeded.
void ResetSim(SimState& state, const SimConfig& config, uint64_t seed);
// One 1/60 s step. events may be null.
void StepSim(SimState& state, const SimConfig& config, const SimInput inputs[2], SimEvents* events);
// The computer opponent for fighter 2 (play mode 2): the directions it will
// hold in the next step. The step plays the computer itself (its timer, its
// choice, its attacks and the keys it holds), so adding this to inputs[1]
// changes nothing; it is for showing or journalling what the computer does.
SimInput ComputerInput(const SimState& state, const SimConfig& config);

// --- Snapshots ---------------------------------------------------------------
size_t SimStateBytes();                             // size of the canonical form
void WriteSimState(const SimState& state, uint8_t* out);  // canonical little-endian
bool ReadSimState(const uint8_t* in, size_t size, SimState& out);  // refuses wrong size/bad values
uint64_t HashSimState(const SimState& state);       // 64-bit hash of the canonical form
// Hash of a pack's simulation data (clips' timing and boxes), not its pictures or sounds.
uint64_t HashPackSimData(const Character& character);
