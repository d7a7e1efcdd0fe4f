// The computer's fighter 2: it steers by pressing fighter 2's own keys and
// now and then starts an attack when fighter 1 is near.
#include <cstdlib>

#include "characters/characters.h"
#include "input/input.h"
#include "match/match.h"
#include "match/match_state.h"
#include "settings/settings.h"

namespace {

constexpr float BAND_X = 0.2f;          // units, half-width of the "close" column
constexpr float BAND_Y = 0.25f;         // units, half-height of the "level" row
constexpr float ATTACK_BAND_X = 0.1f;   // units
constexpr float ATTACK_BAND_Y = 0.125f; // units
constexpr float ATTACK_REACH_SQUARED = 0.1f;  // units squared
constexpr int ATTACK_CHANCE = 8;        // in 100 per call
constexpr float APPROACH_TIME = 2.0f;   // seconds
constexpr float SHORT_CHOICE_TIME = 0.5f;  // seconds, retreat or hold

void Press(uint8_t code) { input.keyState[code] = 1; }

// The attack clip if fighter 2's character has it, else the plain attack.
uint32_t AttackClip(uint32_t flag, uint32_t clip) {
    return (ClipFlagsOf(fighter2) & flag) != 0 ? clip : static_cast<uint32_t>(CLIP_ATTACK);
}

void TryAttack() {
    const float x1 = fighter1.positionX, y1 = fighter1.positionY;
    const float x2 = fighter2.positionX, y2 = fighter2.positionY;
    const float dx = x2 - x1, dy = y2 - y1;
    if (!(dx * dx + dy * dy < ATTACK_REACH_SQUARED)) return;
    if (std::rand() % 100 >= ATTACK_CHANCE) return;

    const bool aside = x2 - ATTACK_BAND_X > x1 || x2 + ATTACK_BAND_X < x1;
    uint32_t clip;
    if (aside && y2 - ATTACK_BAND_Y > y1)
        clip = AttackClip(FLAG_ATTACKLOW, CLIP_ATTACKLOW);
    else if (x2 != x1 && y2 - ATTACK_BAND_Y <= y1 && y2 + ATTACK_BAND_Y >= y1)
        clip = AttackClip(FLAG_ATTACKMED, CLIP_ATTACKMED);
    else if (aside && y2 + ATTACK_BAND_Y < y1)
        clip = AttackClip(FLAG_ATTACKHIGH, CLIP_ATTACKHIGH);
    else
        return;

    // A character without even the plain attack stays as it is, silently.
    if (ClipOf(fighter2, clip) == nullptr) return;
    SetClipIfPresent(&fighter2, clip);
    const SoundList& attacks = SoundsOf(fighter2, SOUND_ATTACK);
    if (settings.playSound != 0 && !attacks.Empty()) fighter2.pendingSound = PickSound(attacks);
}

}  // namespace

static void ComputerPress(Steer steer) {
    const KeyBindings& keys = fighter2.keys;
    switch (steer) {
        case STEER_LEFT_DOWN: Press(keys.left); Press(keys.down); break;
        case STEER_LEFT: Press(keys.left); break;
        case STEER_LEFT_UP: Press(keys.left); Press(keys.up); break;
        case STEER_UP: Press(keys.up); break;
        case STEER_DOWN: Press(keys.down); break;
        case STEER_RIGHT_DOWN: Press(keys.right); Press(keys.down); break;
        case STEER_RIGHT: Press(keys.right); break;
        case STEER_RIGHT_UP: Press(keys.right); Press(keys.up); break;
        case STEER_NONE: break;
    }

    match.decisionTimer -= match.currentTime - match.previousTime;
    if (match.decisionTimer < 0.0f) {
        if (std::rand() % 3 == 1) {
            match.decisionTimer = APPROACH_TIME;
            match.aiChoice = AI_APPROACH;
        } else {
            const int r = std::rand();
            match.decisionTimer = SHORT_CHOICE_TIME;
            match.aiChoice = (r % 2 != 0) ? AI_RETREAT : AI_HOLD;
        }
    }

    TryAttack();
}

void ComputerDecide() {
    const float x1 = fighter1.positionX, y1 = fighter1.positionY;
    const float x2 = fighter2.positionX, y2 = fighter2.positionY;
    const float a = x2 - BAND_X, b = x2 + BAND_X;
    const bool below = y2 - BAND_Y > y1;
    const bool above = y2 + BAND_Y < y1;
    const bool level = y2 - BAND_Y <= y1 && y2 + BAND_Y >= y1;
    const bool close = a <= x1 && b >= x1;

    Steer toward, away;
    if (a > x1 && below) { toward = STEER_LEFT_DOWN; away = STEER_RIGHT_UP; }
    else if (a > x1 && above) { toward = STEER_LEFT_UP; away = STEER_RIGHT_DOWN; }
    else if (b < x1 && below) { toward = STEER_RIGHT_DOWN; away = STEER_LEFT_UP; }
    else if (b < x1 && above) { toward = STEER_RIGHT_UP; away = STEER_LEFT_DOWN; }
    else if (x2 > x1 && level) { toward = STEER_LEFT; away = STEER_RIGHT; }
    else if (x2 < x1 && level) { toward = STEER_RIGHT; away = STEER_LEFT; }
    else if (y2 < y1 && close) { toward = STEER_UP; away = STEER_DOWN; }
    else if (y2 > y1 && close) { toward = STEER_DOWN; away = STEER_UP; }
    else return;  // same place: nothing to steer by

    // Each check reads aiChoice afresh: a timer expiry inside ComputerPress
    // lets the new choice act in the same frame.
    if (match.aiChoice == AI_APPROACH) ComputerPress(toward);
    if (match.aiChoice == AI_RETREAT) ComputerPress(away);
    if (match.aiChoice == AI_HOLD) ComputerPress(STEER_NONE);
}
