// The state a match runs on: both fighters, the obstacle slots, healths,
// match times and the play-area constants. One instance each, program-wide.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct PlatTexture;
struct PlatSegment;
struct PlatVertexBuffer;

// Boxes of one frame, fractions of the fighter quad (0 left/bottom, 1 right/top).
struct FrameBox {
    float attackX1, attackY1, attackX2, attackY2;  // where this frame's strike reaches
    float bodyX1, bodyY1, bodyX2, bodyY2;          // where this frame can be hit
};
static_assert(sizeof(FrameBox) == 32, "eight floats");

// One action of a character.
struct AnimationClip {
    uint32_t frameCount;                 // AMOUNT
    uint32_t loopCount;                  // LOOPTIMES; INF is 0xFFFFFFFF
    float frameTime;                     // SPEED, seconds per frame
    std::vector<FrameBox> boxes;         // as written (facing right)
    std::vector<FrameBox> mirroredBoxes; // mirrored left to right (facing left)
    FrameBox* activeBoxes;               // boxes or mirroredBoxes in use; null until chosen
    std::vector<PlatTexture*> textures;  // one slot per frame; null when it failed to load
};

constexpr int CLIP_DEFAULT = 0;
constexpr int CLIP_ATTACK = 1;
constexpr int CLIP_ATTACKHIGH = 2;
constexpr int CLIP_ATTACKMED = 3;
constexpr int CLIP_ATTACKLOW = 4;
constexpr int CLIP_DAMAGE = 5;
constexpr int CLIP_COUNT = 6;
constexpr uint32_t FLAG_ATTACK = 1;
constexpr uint32_t FLAG_ATTACKHIGH = 2;
constexpr uint32_t FLAG_ATTACKMED = 4;
constexpr uint32_t FLAG_ATTACKLOW = 8;
constexpr uint32_t FLAG_DAMAGE = 16;

// Nine scan codes, in the settings file's order.
struct KeyBindings {
    uint8_t attackHigh, attackLow, attackMed, attack, taunt, right, left, down, up;
};
static_assert(sizeof(KeyBindings) == 9, "nine one-byte codes");

constexpr int RECEIVE_BUFFER_SIZE = 1024;
constexpr int PEER_NAME_SIZE = 64;

struct Fighter {
    // Network receive state (fighter 2 only).
    int32_t receivedTextLength;                 // bytes held in receivedText
    int32_t receiveBufferFill;                  // bytes waiting in receiveBuffer
    char peerName[PEER_NAME_SIZE];              // remote player's name, NUL-terminated
    char peerCharacter[PEER_NAME_SIZE];         // remote character name, NUL-terminated
    uint8_t receivedText[RECEIVE_BUFFER_SIZE];  // free text from the peer
    uint8_t receiveBuffer[RECEIVE_BUFFER_SIZE]; // bytes not yet a whole message

    PlatSegment* pendingSound;   // chosen this frame; played and cleared by UpdateFrame
    PlatSegment** attackSounds;  // ATTACK sounds, attackSoundCount entries, or null
    PlatSegment** deathSounds;
    PlatSegment** tauntSounds;
    PlatSegment** damageSounds;
    uint32_t attackSoundCount;
    uint32_t deathSoundCount;
    uint32_t tauntSoundCount;
    uint32_t damageSoundCount;

    float clipStartTime;            // seconds; the current clip is timed from here
    uint32_t clipIndex;             // 0..5, the clip being played
    uint32_t clipFlags;             // FLAG_* of the clips the character defines
    AnimationClip* clips[CLIP_COUNT];  // null where the character has no such clip

    float velocityX;  // units/s
    float velocityY;  // units/s
    float positionX;  // units, centre of the quad
    float positionY;  // units

    FrameBox* currentBox;          // element of the current clip's activeBoxes
    PlatTexture** currentTexture;  // slot of the current clip's textures
    PlatVertexBuffer** quad;       // &normalQuad (facing right) or &mirroredQuad (left)
    KeyBindings keys;
};

constexpr int OBSTACLE_SLOTS = 32;
constexpr float FREE_SLOT = -2.0f;

struct Obstacle {
    float positionX;       // units; -2 marks a free slot
    float positionY;       // units; -2 while free
    float halfSize;        // units; 0.05
    PlatTexture* texture;  // shared obstacle picture
};

extern Fighter fighter1;
extern Fighter fighter2;
extern Obstacle obstacles[OBSTACLE_SLOTS];
extern float fighter1Health;     // points, drawn left
extern float fighter2Health;     // points, drawn right
extern float currentTime;        // FrameClock seconds of this frame
extern float previousTime;       // currentTime of the frame before
extern float lastSpawnTime;      // seconds, latest obstacle spawn
extern float spawnInterval;      // seconds between spawns at least
extern float backgroundScroll;   // units, 0 .. backgroundHeight
extern float backgroundWidth;    // units, 2
extern float backgroundHeight;   // units, 4
extern float fighterWidth;       // units, 0.5
extern float fighterHeight;      // units, 0.5
extern Fighter* mouseFighter;    // the fighter the mouse moves
extern std::atomic<int> fighter2Active;  // fighter 2 has a character and is drawn
extern float decisionTimer;      // computer opponent: seconds to its next choice
extern int32_t aiChoice;         // computer opponent: 1 approach, -1 retreat, 0 hold

// Zeroes a fighter record (start-up).
void ClearFighter(Fighter* fighter);
// Fighter 2's stand-in before it has a character: one frame whose boxes touch
// nothing and no texture, so every match step runs on it unchanged.
void GivePlaceholderCharacter(Fighter* fighter);
// Sets every existing clip's activeBoxes to boxes (mirrored false) or
// mirroredBoxes, then currentBox to clip 0's first box.
void ChooseBoxOrientation(Fighter* fighter, bool mirrored);
// Sets activeBoxes of every existing clip without touching currentBox.
void SetClipOrientation(Fighter* fighter, bool mirrored);
// Start-up values of the match state (both fighters cleared first).
void SetMatchStartupValues();
