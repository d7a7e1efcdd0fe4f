// One frame of fighter and obstacle motion, hits, pushes, walls and facing.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "characters/characters.h"
#include "input/input.h"
#include "match/match.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/pause.h"

namespace {

constexpr uint8_t DAMAGE_TEST_KEY = 37;         // K
constexpr float OBSTACLE_EXIT_HEIGHT = 2.0f;    // units
constexpr float SPAWN_SCALE = 2.0f / 32767.0f;  // random number to units
constexpr float HIT_DAMAGE = 10.0f;             // health points per hit
constexpr float PUSH_SPEED = 0.7f;              // units/s per push
constexpr float PLAY_BOUND = 1.0f;              // units, both axes
constexpr float MOUSE_SCALE = 0.01f;            // units per count and AIRCONTROL

// Edges in play units.
struct Rect {
    float x1, y1, x2, y2;
};

// Zero in the key table means up and every other value counts as down, so callers may add or
// combine the results freely.
bool Held(uint8_t code) { return input.keyState[code] != 0; }

// A number in 0..32767 whatever the C library's RAND_MAX, so a spawn lands
// inside the play area: glibc's rand() reaches 2^31 - 1.
int Random15() {
    // The product needs 64 bits: 2147483647 * 32768 does not fit in an int. With that RAND_MAX the
    // largest draw gives 32767, and where RAND_MAX is already 32767 each draw comes back
    // unchanged.
    return static_cast<int>(static_cast<long long>(std::rand()) * 32768 /
                            (static_cast<long long>(RAND_MAX) + 1));
}

// One of a frame's two boxes (given by its left-bottom edge pair) placed at
// (px, py). No frame to hit or strike from: NaN edges fail every overlap test.
Rect PlaceBox(const Fighter& fighter, float FrameBox::*x1, float FrameBox::*y1,
              float FrameBox::*x2, float FrameBox::*y2, float px, float py) {
    const FrameBox* box = fighter.currentBox;
    if (box == nullptr) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    // An edge value of 0.5 is the fighter's centre. With a width of 0.5, an edge at 0.75 lands
    // 0.125 to the right of px.
    return {(box->*x1 - 0.5f) * fighterWidth + px, (box->*y1 - 0.5f) * fighterHeight + py,
            (box->*x2 - 0.5f) * fighterWidth + px, (box->*y2 - 0.5f) * fighterHeight + py};
}

Rect BodyRect(const Fighter& fighter, float px, float py) {
    return PlaceBox(fighter, &FrameBox::bodyX1, &FrameBox::bodyY1, &FrameBox::bodyX2,
                    &FrameBox::bodyY2, px, py);
}

Rect AttackRect(const Fighter& fighter, float px, float py) {
    return PlaceBox(fighter, &FrameBox::attackX1, &FrameBox::attackY1, &FrameBox::attackX2,
                    &FrameBox::attackY2, px, py);
}

// Opposite keys cancel to 0. Two directions at once are scaled to length 1, so a diagonal (1, 1)
// becomes about (0.71, 0.71) and gains no more speed than a single key. The gain is added once per
// call and dt plays no part in it.
void AirControl(Fighter* fighter) {
    float dx = Held(fighter->keys.left) ? -1.0f : 0.0f;
    if (Held(fighter->keys.right)) dx += 1.0f;
    float dy = Held(fighter->keys.up) ? 1.0f : 0.0f;
    if (Held(fighter->keys.down)) dy -= 1.0f;
    if (dx != 0.0f && dy != 0.0f) {
        const float length = std::sqrt(dx * dx + dy * dy);
        dx /= length;
        dy /= length;
    }
    fighter->velocityX += settings.airControl * dx;
    fighter->velocityY += settings.airControl * dy;
}

// The comparisons are strict, so edges that merely meet do not touch, and the NaN edges of a
// fighter without a box make the result false.
bool ObstacleTouches(const Obstacle& obstacle, const Rect& body) {
    const float h = obstacle.halfSize;
    return obstacle.positionX + h > body.x1 && obstacle.positionX - h < body.x2 &&
           obstacle.positionY - h < body.y2 && obstacle.positionY + h > body.y1;
}

void FreeSlot(Obstacle* obstacle) {
    obstacle->positionX = FREE_SLOT;
    // Spawning sets only positionX, so the height stored here is also where the slot's next
    // obstacle starts.
    obstacle->positionY = FREE_SLOT;
}

void TakeHit(Fighter* fighter, Obstacle* obstacle, bool costsHealth) {
    SetClipIfPresent(fighter, CLIP_DAMAGE);
    // Unlike PickSound, an obstacle hit draws a number even from a list of one.
    const SoundList& damage = SoundsOf(*fighter, SOUND_DAMAGE);
    if (!damage.Empty())
        fighter->pendingSound = damage.segments[static_cast<uint32_t>(std::rand()) % damage.Count()];
    // A hit that costs no health still requests the clip and the sound, and still uses up the
    // obstacle.
    if (costsHealth) fighter->health -= HIT_DAMAGE;
    FreeSlot(obstacle);
}

// This relies on the attack clips being numbered in one unbroken run from CLIP_ATTACK to
// CLIP_ATTACKLOW; a clip numbered between them would push as well.
bool InAttackClip(const Fighter& fighter) {
    return fighter.clipIndex >= CLIP_ATTACK && fighter.clipIndex <= CLIP_ATTACKLOW;
}

// Only the target's velocity changes, and it changes again on each frame the boxes overlap during
// an attack clip. NaN edges fail the vertical test, so a fighter without a box neither pushes nor
// is pushed.
void Push(const Fighter& attacker, const Rect& attack, Fighter* target, const Rect& body) {
    if (!InAttackClip(attacker)) return;
    const bool vertical = (attack.y1 < body.y2 && attack.y2 > body.y1) ||
                          (attack.y1 > body.y1 && attack.y2 < body.y2);
    if (!vertical) return;
    // A mirrored attack box keeps attackX1 on the far side, so a left-facing
    // attacker only has the push to the left.
    if (!attacker.facingLeft && attack.x1 < body.x2 && attack.x2 > body.x1)
        target->velocityX += PUSH_SPEED;
    else if (attack.x1 > body.x1 && attack.x2 < body.x2)
        target->velocityX -= PUSH_SPEED;
}

// When the next position would pass a bound, the velocity is replaced by a tiny one pointing back
// inside. At position 0.99, velocity 2 and dt 0.02, qx is 1.03 and the velocity becomes -0.03 *
// 0.02 = -0.0006, so the fighter all but stops short of the wall.
void KeepInBounds(Fighter* fighter, float dt) {
    const float qx = fighter->positionX + fighter->velocityX * dt;
    if (qx > PLAY_BOUND)
        fighter->velocityX = (PLAY_BOUND - qx) * dt;
    else if (qx < -PLAY_BOUND)
        fighter->velocityX = (-PLAY_BOUND - qx) * dt;
    const float qy = fighter->positionY + fighter->velocityY * dt;
    if (qy > PLAY_BOUND)
        fighter->velocityY = (PLAY_BOUND - qy) * dt;
    else if (qy < -PLAY_BOUND)
        fighter->velocityY = (-PLAY_BOUND - qy) * dt;
}

// Push reads facingLeft together with the attack box's edges, so the flag and the clip's
// orientation are changed as a pair.
void Face(Fighter* fighter, bool left) {
    fighter->facingLeft = left;
    SetClipOrientation(fighter, left);
}

bool AttackKeyHeld(const Fighter& fighter) {
    return Held(fighter.keys.attack) || Held(fighter.keys.attackLow) ||
           Held(fighter.keys.attackMed) || Held(fighter.keys.attackHigh);
}

void Taunt(Fighter* fighter) {
    const SoundList& taunts = SoundsOf(*fighter, SOUND_TAUNT);
    // Taunts run after the hits, so the clip test keeps a held taunt key from replacing the damage
    // sound while the DAMAGE clip is set.
    if (Held(fighter->keys.taunt) && settings.playSound != 0 && !taunts.Empty() &&
        fighter->clipIndex != CLIP_DAMAGE)
        fighter->pendingSound = PickSound(taunts);
}

}  // namespace

// Keys first change velocities, then hits and pushes are judged at the positions those velocities
// lead to. Walls correct the velocities before facing is decided and the fighters move. Attack
// requests, taunts and the mouse come last, so a new attack clip first pushes on the next call.
// Both match times must be set beforehand, as dt is their difference.
void StepPhysics() {
    const float dt = match.currentTime - match.previousTime;

    if (Held(DAMAGE_TEST_KEY) && fighter1.clipIndex != CLIP_DAMAGE) {
        SetClipIfPresent(&fighter1, CLIP_DAMAGE);
        const SoundList& damage = SoundsOf(fighter1, SOUND_DAMAGE);
        if (!damage.Empty()) fighter1.pendingSound = PickSound(damage);
    }

    AirControl(&fighter1);
    AirControl(&fighter2);

    for (Obstacle& obstacle : match.obstacles) {
        if (!(obstacle.positionX > FREE_SLOT)) continue;
        // Gravity serves as a constant speed here, not an acceleration, and a positive value
        // carries obstacles upward to the exit height.
        obstacle.positionY += settings.gravity * dt;
        if (obstacle.positionY >= OBSTACLE_EXIT_HEIGHT) FreeSlot(&obstacle);
    }

    // The spawn time moves on only when a free slot is found, so with every slot taken the search
    // repeats each frame. With an interval of 1 and a last spawn at 3, the next is due at 4.
    if (match.currentTime - match.spawnInterval >= match.lastSpawnTime) {
        for (Obstacle& obstacle : match.obstacles) {
            // Exact comparison works because FreeSlot writes this same constant.
            if (obstacle.positionX != FREE_SLOT) continue;
            match.lastSpawnTime = match.currentTime;
            // A draw of 0 gives -1 and 32767 gives 1, the two sides of the play area.
            obstacle.positionX = static_cast<float>(Random15()) * SPAWN_SCALE - 1.0f;
            break;
        }
    }

    const float p1x = fighter1.positionX + fighter1.velocityX * dt;
    const float p1y = fighter1.positionY + fighter1.velocityY * dt;
    const float p2x = fighter2.positionX + fighter2.velocityX * dt;
    const float p2y = fighter2.positionY + fighter2.velocityY * dt;
    // All four boxes are fixed before any push, so the first push cannot alter the test for the
    // second.
    const Rect body1 = BodyRect(fighter1, p1x, p1y);
    const Rect body2 = BodyRect(fighter2, p2x, p2y);
    const Rect attack1 = AttackRect(fighter1, p1x, p1y);
    const Rect attack2 = AttackRect(fighter2, p2x, p2y);

    // Fighter 1 takes at most one hit a frame, even when its character has
    // no DAMAGE clip to protect it from the next slot.
    for (Obstacle& obstacle : match.obstacles) {
        if (fighter1.clipIndex == CLIP_DAMAGE) break;
        if (!(obstacle.positionX > FREE_SLOT) || !ObstacleTouches(obstacle, body1)) continue;
        TakeHit(&fighter1, &obstacle, match.fighter1HitsCostHealth);
        break;
    }
    // Fighter 2 has no limit per frame: two obstacles touching it together cost 20 points when
    // hits cost health. One that struck fighter 1 is already freed and cannot strike here.
    for (Obstacle& obstacle : match.obstacles) {
        if (obstacle.positionX > FREE_SLOT && ObstacleTouches(obstacle, body2))
            TakeHit(&fighter2, &obstacle, match.fighter2HitsCostHealth);
    }

    // The clip is read after the hits, so a fighter just put into the DAMAGE clip no longer
    // pushes.
    Push(fighter1, attack1, &fighter2, body2);
    Push(fighter2, attack2, &fighter1, body1);

    KeepInBounds(&fighter1, dt);
    KeepInBounds(&fighter2, dt);

    // The earlier predictions are stale once pushes and walls have changed the velocities, so they
    // are worked out again.
    const float f1 = fighter1.positionX + fighter1.velocityX * dt;
    const float f2 = fighter2.positionX + fighter2.velocityX * dt;
    // Fighter 1's flag decides for both, and equal positions leave the facing as it is.
    if (fighter1.facingLeft && f1 < f2) {
        Face(&fighter1, false);
        Face(&fighter2, true);
    } else if (!fighter1.facingLeft && f1 > f2) {
        Face(&fighter1, true);
        Face(&fighter2, false);
    }

    fighter1.positionX += fighter1.velocityX * dt;
    fighter1.positionY += fighter1.velocityY * dt;
    fighter2.positionX += fighter2.velocityX * dt;
    fighter2.positionY += fighter2.velocityY * dt;

    const bool twoAtOneKeyboard = settings.playMode == PLAYMODE_LOCAL;
    // Requiring the default clip keeps a held key from restarting an attack that is still playing.
    if (AttackKeyHeld(fighter1) && fighter1.clipIndex == CLIP_DEFAULT) RequestAction(&fighter1);
    if (twoAtOneKeyboard && AttackKeyHeld(fighter2) && fighter2.clipIndex == CLIP_DEFAULT)
        RequestAction(&fighter2);

    Taunt(&fighter1);
    if (twoAtOneKeyboard) Taunt(&fighter2);

    Fighter* mouseFighter = MouseFighterRecord();
    const PlatMouseState& mouse = input.mouseState;
    if (mouseFighter != nullptr && paused == 0) {
        // The mouse shifts the position directly, after the wall check, so a bound passed here is
        // first noticed on the next call. With airControl at 0.02, 50 counts move the fighter 0.01
        // units.
        mouseFighter->positionX += static_cast<float>(mouse.lX) * settings.airControl * MOUSE_SCALE;
        // Mouse counts grow downward while play units grow upward, hence the minus.
        mouseFighter->positionY -= static_cast<float>(mouse.lY) * settings.airControl * MOUSE_SCALE;
        // The high bit of each button byte marks it as down, so joining the three bytes tests all
        // the buttons at once.
        const bool button =
            ((mouse.rgbButtons[0] | mouse.rgbButtons[1] | mouse.rgbButtons[2]) & 0x80) != 0;
        if (button && mouseFighter->clipIndex == CLIP_DEFAULT) RequestAction(mouseFighter);
    }
}
