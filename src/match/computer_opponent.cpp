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

void Press(uint8_t code) { KeyState[code] = 1; }

// The attack clip if fighter 2's character has it, else the plain attack.
uint32_t AttackClip(uint32_t flag, uint32_t clip) {
    return (fighter2.clipFlags & flag) != 0 ? clip : static_cast<uint32_t>(CLIP_ATTACK);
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
    if (fighter2.clips[clip] == nullptr) return;
    SetClipIfPresent(&fighter2, clip);
    if (settings.playSound != 0 && fighter2.attackSounds != nullptr &&
        fighter2.attackSoundCount != 0) {
        fighter2.pendingSound = PickSound(fighter2.attackSounds, fighter2.attackSoundCount);
    }
}

}  // namespace

void ComputerPress(int code) {
    const KeyBindings& keys = fighter2.keys;
    switch (code) {
        case 4: Press(keys.left); Press(keys.down); break;
        case 5: Press(keys.left); break;
        case 6: Press(keys.left); Press(keys.up); break;
        case 7: Press(keys.up); break;
        case 8: Press(keys.down); break;
        case 9: Press(keys.right); Press(keys.down); break;
        case 10: Press(keys.right); break;
        case 11: Press(keys.right); Press(keys.up); break;
        default: break;
    }

    decisionTimer -= currentTime - previousTime;
    if (decisionTimer < 0.0f) {
        if (std::rand() % 3 == 1) {
            decisionTimer = APPROACH_TIME;
            aiChoice = 1;
        } else {
            const int r = std::rand();
            decisionTimer = SHORT_CHOICE_TIME;
            aiChoice = (r % 2 != 0) ? -1 : 0;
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

    int toward, away;
    if (a > x1 && below) { toward = 4; away = 11; }
    else if (a > x1 && above) { toward = 6; away = 9; }
    else if (b < x1 && below) { toward = 9; away = 6; }
    else if (b < x1 && above) { toward = 11; away = 4; }
    else if (x2 > x1 && level) { toward = 5; away = 10; }
    else if (x2 < x1 && level) { toward = 10; away = 5; }
    else if (y2 < y1 && close) { toward = 7; away = 8; }
    else if (y2 > y1 && close) { toward = 8; away = 7; }
    else return;  // same place: nothing to steer by

    // Each check reads aiChoice afresh: a timer expiry inside ComputerPress
    // lets the new choice act in the same frame.
    if (aiChoice == 1) ComputerPress(toward);
    if (aiChoice == -1) ComputerPress(away);
    if (aiChoice == 0) ComputerPress(0);
}
