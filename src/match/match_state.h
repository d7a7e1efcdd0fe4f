// The match as the rest of the game sees it: the two fighters and the rest of
// the match (the obstacle slots, the frame clock, the computer opponent). The
// match itself steps a SimState (match/sim.h); after every step the shell
// shows it here, where the drawing, the menu and the network read it, and
// what the network writes here goes back into the state before the next
// step. Nothing here holds a graphics or network handle.
#pragma once

#include <cstdint>

#include "settings/settings.h"

struct Character;
struct FrameBox;
struct PlatSegment;

// One fighter as the simulation steps it. Two program-wide records, fighter1
// and fighter2. Wiped at start-up; the match reset puts fighter 1 back to its
// start place; the character it plays is handed to it by GiveCharacter. Main
// thread only: what the connection thread receives for fighter 2 waits in the
// peer link until the handshake is complete.
struct Fighter {
    Character* character = nullptr;  // what it plays (shared with the other fighter for the same pack)

    float positionX = 0.0f;  // units, centre of the quad
    float positionY = 0.0f;  // units
    float velocityX = 0.0f;  // units/s
    float velocityY = 0.0f;  // units/s
    float health = 0.0f;     // points; 100 at match start, may end below 0

    uint32_t clipIndex = 0;       // 0..5, the clip being played (CLIP_*)
    float clipStartTime = 0.0f;   // seconds; the current clip is timed from here
    bool facingLeft = false;      // drawn mirrored and using each clip's mirrored boxes

    // The frame AdvanceClip chose last: its boxes (an element of a clip's
    // activeBoxes) and the clip and frame whose texture is drawn.
    const FrameBox* currentBox = nullptr;  // null: the fighter can neither hit nor be hit
    int32_t shownClip = -1;                // -1: nothing shown yet
    uint32_t shownFrame = 0;

    KeyBindings keys = {};                // from the settings file and the menu
};

constexpr int OBSTACLE_SLOTS = 32;
constexpr float FREE_SLOT = -2.0f;
constexpr float OBSTACLE_HALF_SIZE = 0.05f;  // units

struct Obstacle {
    float positionX = FREE_SLOT;  // units; -2 marks a free slot
    float positionY = FREE_SLOT;  // units; -2 while free
    float halfSize = 0.0f;        // units; OBSTACLE_HALF_SIZE from match start
};

// The play area's fixed sizes.
constexpr float backgroundWidth = 2.0f;   // units
constexpr float backgroundHeight = 4.0f;  // units; also the wrap length of the scroll
constexpr float fighterWidth = 0.5f;      // units, fighter and obstacle quads
constexpr float fighterHeight = 0.5f;     // units

// Which fighter the mouse moves and whose attacks its buttons request.
enum class MouseFighter { None, Fighter1, Fighter2 };

// Computer opponent's mood (aiChoice).
constexpr int32_t AI_APPROACH = 1;
constexpr int32_t AI_RETREAT = -1;
constexpr int32_t AI_HOLD = 0;

// Everything else of a match. Wiped at start-up; the match reset sets the
// clock, spawn times and slots for the one match of the run. Main thread
// only.
struct Match {
    Obstacle obstacles[OBSTACLE_SLOTS];
    float currentTime = 0.0f;       // FrameClock seconds of this drawn frame (not match time)
    float previousTime = 0.0f;      // currentTime of the frame before
    float lastSpawnTime = 0.0f;     // seconds, latest obstacle spawn
    float spawnInterval = 0.0f;     // seconds between spawns at least
    float backgroundScroll = 0.0f;  // units, 0 .. backgroundHeight
    MouseFighter mouseFighter = MouseFighter::Fighter1;
    bool fighter2Active = false;    // fighter 2 has a character: it is animated, heard and drawn
    float decisionTimer = 2.0f;     // computer opponent: seconds to its next choice
    int32_t aiChoice = AI_HOLD;     // computer opponent: AI_APPROACH, AI_RETREAT or AI_HOLD
    // Obstacle hits on a fighter still strike (clip, sound, the obstacle is
    // spent) but cost health only while these are set: a network game clears
    // fighter 1's while it waits for its peer, and fighter 2's while the peer
    // reports that fighter's health itself.
    bool fighter1HitsCostHealth = true;
    bool fighter2HitsCostHealth = true;
};

extern Fighter fighter1;  // the local player
extern Fighter fighter2;  // a second player, the computer or the remote player
extern Match match;

// Start-up values of both fighters and the match.
void SetMatchStartupValues();
// Hands a loaded character to a fighter: it starts in the default clip, timed
// from 0, with the boxes of its facing. The one place a fighter gets a character.
void GiveCharacter(Fighter* fighter, Character* character);
// Fighter 2's stand-in before it has a character: one frame whose boxes touch
// nothing and no texture, so every match step runs on it unchanged.
void GivePlaceholderCharacter(Fighter* fighter);
// The stand-in GivePlaceholderCharacter gives: no character the match plays.
bool IsPlaceholderCharacter(const Character* character);
// Sets every existing clip's activeBoxes to boxes (mirrored false) or
// mirroredBoxes, then currentBox to clip 0's first box.
void ChooseBoxOrientation(Fighter* fighter, bool mirrored);
// Sets activeBoxes of every existing clip without touching currentBox.
void SetClipOrientation(Fighter* fighter, bool mirrored);
