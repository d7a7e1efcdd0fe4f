// One step of the match: the computer's choice, air control, obstacles, hits,
// pushes, walls, the facing rule, attack requests, taunts, the mouse, the
// background and clip playback, on a plain state and nothing else.
#include "match/sim.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "characters/characters.h"

namespace {

constexpr float FREE = -2.0f;
constexpr float OBSTACLE_HALF = 0.05f;          // units
constexpr float OBSTACLE_EXIT_HEIGHT = 2.0f;    // units
constexpr float SPAWN_SCALE = 2.0f / 32767.0f;  // random number to units
constexpr float HIT_DAMAGE = 10.0f;             // health points per hit
constexpr float PUSH_SPEED = 0.7f;              // units/s per push
constexpr float PLAY_BOUND = 1.0f;              // units, both axes
constexpr float MOUSE_SCALE = 0.01f;            // units per count and air control
constexpr float QUAD_WIDTH = 0.5f;              // units, the fighter quad
constexpr float QUAD_HEIGHT = 0.5f;
constexpr float SCROLL_WRAP = 4.0f;             // units, the background's height

// The computer opponent.
constexpr float BAND_X = 0.2f;
constexpr float BAND_Y = 0.25f;
constexpr float ATTACK_BAND_X = 0.1f;
constexpr float ATTACK_BAND_Y = 0.125f;
constexpr float ATTACK_REACH_SQUARED = 0.1f;
constexpr int ATTACK_CHANCE = 8;  // in 100 per step it is near
constexpr float APPROACH_TIME = 2.0f;
constexpr float SHORT_CHOICE_TIME = 0.5f;
constexpr int32_t APPROACH = 1;
constexpr int32_t RETREAT = -1;
constexpr int32_t HOLD = 0;

// --- Random numbers ----------------------------------------------------------

// The match's own generator (SplitMix64), its whole state one word of the
// match state: the same seed gives the same match on every machine, whatever
// else draws numbers. Every draw is a number in 0..32767.
int Random15(SimState& s) {
    s.rng += 0x9E3779B97F4A7C15ull;
    uint64_t z = s.rng;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int>(z >> 49);
}

// --- Packs -------------------------------------------------------------------

const Character* PackOf(const SimConfig& config, int fighter) { return config.packs[fighter]; }

// Both fighters playing one pack share its orientation, as they share its
// boxes: the one written last holds for both.
int PackSlot(const SimConfig& config, int fighter) {
    return fighter == 1 && config.packs[1] != config.packs[0] ? 1 : 0;
}

const AnimationClip* ClipAt(const SimConfig& config, int fighter, uint32_t index) {
    const Character* pack = PackOf(config, fighter);
    if (pack == nullptr || index >= CLIP_COUNT) return nullptr;
    return pack->clips[index];
}

uint32_t FlagsOf(const SimConfig& config, int fighter) {
    const Character* pack = PackOf(config, fighter);
    return pack != nullptr ? pack->clipFlags : 0;
}

const std::vector<FrameBox>& Oriented(const AnimationClip& clip, bool mirrored) {
    return mirrored ? clip.mirroredBoxes : clip.boxes;
}

const FrameBox* BoxOf(const SimConfig& config, int fighter, const SimFighter& f) {
    if (!f.hasBox) return nullptr;
    const AnimationClip* clip = ClipAt(config, fighter, f.boxClip);
    if (clip == nullptr) return nullptr;
    const std::vector<FrameBox>& boxes = Oriented(*clip, f.boxMirrored != 0);
    return f.boxFrame < boxes.size() ? &boxes[f.boxFrame] : nullptr;
}

// --- One step's work ---------------------------------------------------------

struct Step {
    SimState& s;
    const SimConfig& c;
    const SimInput* in;
    SimEvents* events;
    float dt = 0.0f;

    bool Held(int fighter, uint16_t bit) const { return (in[fighter].buttons & bit) != 0; }
    bool MouseHeld(uint16_t bit) const { return (in[0].buttons & bit) != 0; }

    void Sound(int fighter, SoundKind kind) {
        if (events == nullptr) return;
        uint8_t& n = events->soundCount[fighter];
        uint8_t* list = events->sounds[fighter];
        if (n > 0 && list[n - 1] == kind) return;
        if (n == SIM_SOUND_REQUESTS) {
            std::memmove(list, list + 1, SIM_SOUND_REQUESTS - 1);
            --n;
        }
        list[n++] = static_cast<uint8_t>(kind);
    }

    void SetClipIfPresent(int fighter, uint32_t clip) {
        if (ClipAt(c, fighter, clip) != nullptr) s.fighters[fighter].clipIndex = clip;
    }
};

struct Rect {
    float x1, y1, x2, y2;
};

Rect PlaceBox(const FrameBox* box, float FrameBox::*x1, float FrameBox::*y1, float FrameBox::*x2,
              float FrameBox::*y2, float px, float py) {
    // No frame to hit or strike from: NaN edges fail every overlap test.
    if (box == nullptr) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    return {(box->*x1 - 0.5f) * QUAD_WIDTH + px, (box->*y1 - 0.5f) * QUAD_HEIGHT + py,
            (box->*x2 - 0.5f) * QUAD_WIDTH + px, (box->*y2 - 0.5f) * QUAD_HEIGHT + py};
}

Rect BodyRect(const FrameBox* box, float px, float py) {
    return PlaceBox(box, &FrameBox::bodyX1, &FrameBox::bodyY1, &FrameBox::bodyX2, &FrameBox::bodyY2,
                    px, py);
}

Rect AttackRect(const FrameBox* box, float px, float py) {
    return PlaceBox(box, &FrameBox::attackX1, &FrameBox::attackY1, &FrameBox::attackX2,
                    &FrameBox::attackY2, px, py);
}

// --- The computer opponent ---------------------------------------------------

enum Steer : uint16_t {
    STEER_NONE = 0,
    STEER_LEFT_DOWN = SIM_BUTTON_LEFT | SIM_BUTTON_DOWN,
    STEER_LEFT = SIM_BUTTON_LEFT,
    STEER_LEFT_UP = SIM_BUTTON_LEFT | SIM_BUTTON_UP,
    STEER_UP = SIM_BUTTON_UP,
    STEER_DOWN = SIM_BUTTON_DOWN,
    STEER_RIGHT_DOWN = SIM_BUTTON_RIGHT | SIM_BUTTON_DOWN,
    STEER_RIGHT = SIM_BUTTON_RIGHT,
    STEER_RIGHT_UP = SIM_BUTTON_RIGHT | SIM_BUTTON_UP,
};

uint32_t ComputerAttackClip(const Step& step, uint32_t flag, uint32_t clip) {
    return (FlagsOf(step.c, 1) & flag) != 0 ? clip : static_cast<uint32_t>(CLIP_ATTACK);
}

void ComputerTryAttack(Step& step) {
    const SimFighter& f1 = step.s.fighters[0];
    const SimFighter& f2 = step.s.fighters[1];
    const float x1 = f1.positionX, y1 = f1.positionY;
    const float x2 = f2.positionX, y2 = f2.positionY;
    const float dx = x2 - x1, dy = y2 - y1;
    if (!(dx * dx + dy * dy < ATTACK_REACH_SQUARED)) return;
    if (Random15(step.s) % 100 >= ATTACK_CHANCE) return;

    const bool aside = x2 - ATTACK_BAND_X > x1 || x2 + ATTACK_BAND_X < x1;
    uint32_t clip;
    if (aside && y2 - ATTACK_BAND_Y > y1)
        clip = ComputerAttackClip(step, FLAG_ATTACKLOW, CLIP_ATTACKLOW);
    else if (x2 != x1 && y2 - ATTACK_BAND_Y <= y1 && y2 + ATTACK_BAND_Y >= y1)
        clip = ComputerAttackClip(step, FLAG_ATTACKMED, CLIP_ATTACKMED);
    else if (aside && y2 + ATTACK_BAND_Y < y1)
        clip = ComputerAttackClip(step, FLAG_ATTACKHIGH, CLIP_ATTACKHIGH);
    else
        return;

    // A character without even the plain attack stays as it is, silently.
    if (ClipAt(step.c, 1, clip) == nullptr) return;
    step.SetClipIfPresent(1, clip);
    step.Sound(1, SOUND_ATTACK);
}

// One press of the steering, then the timer and perhaps an attack; returns
// the directions held.
uint16_t ComputerPress(Step& step, Steer steer) {
    SimState& s = step.s;
    s.decisionTimer -= step.dt;
    if (s.decisionTimer < 0.0f) {
        if (Random15(s) % 3 == 1) {
            s.decisionTimer = APPROACH_TIME;
            s.aiChoice = APPROACH;
        } else {
            const int r = Random15(s);
            s.decisionTimer = SHORT_CHOICE_TIME;
            s.aiChoice = (r % 2 != 0) ? RETREAT : HOLD;
        }
    }
    ComputerTryAttack(step);
    return steer;
}

uint16_t ComputerDecide(Step& step) {
    const SimFighter& f1 = step.s.fighters[0];
    const SimFighter& f2 = step.s.fighters[1];
    const float x1 = f1.positionX, y1 = f1.positionY;
    const float x2 = f2.positionX, y2 = f2.positionY;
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
    else return 0;  // same place: nothing to steer by

    // Each check reads the choice afresh: a timer running out inside a press
    // lets the new choice act in the same step (and the timer count twice).
    uint16_t held = 0;
    if (step.s.aiChoice == APPROACH) held |= ComputerPress(step, toward);
    if (step.s.aiChoice == RETREAT) held |= ComputerPress(step, away);
    if (step.s.aiChoice == HOLD) held |= ComputerPress(step, STEER_NONE);
    return held;
}

// --- Physics -----------------------------------------------------------------

void AirControl(Step& step, int fighter) {
    SimFighter& f = step.s.fighters[fighter];
    float dx = step.Held(fighter, SIM_BUTTON_LEFT) ? -1.0f : 0.0f;
    if (step.Held(fighter, SIM_BUTTON_RIGHT)) dx += 1.0f;
    float dy = step.Held(fighter, SIM_BUTTON_UP) ? 1.0f : 0.0f;
    if (step.Held(fighter, SIM_BUTTON_DOWN)) dy -= 1.0f;
    if (dx != 0.0f && dy != 0.0f) {
        const float length = std::sqrt(dx * dx + dy * dy);
        dx /= length;
        dy /= length;
    }
    f.velocityX += step.c.airControl * dx;
    f.velocityY += step.c.airControl * dy;
}

bool ObstacleTouches(const SimObstacle& obstacle, const Rect& body) {
    const float h = obstacle.halfSize;
    return obstacle.positionX + h > body.x1 && obstacle.positionX - h < body.x2 &&
           obstacle.positionY - h < body.y2 && obstacle.positionY + h > body.y1;
}

void FreeSlot(SimObstacle* obstacle) {
    obstacle->positionX = FREE;
    obstacle->positionY = FREE;
}

void TakeHit(Step& step, int fighter, SimObstacle* obstacle, bool costsHealth) {
    step.SetClipIfPresent(fighter, CLIP_DAMAGE);
    step.Sound(fighter, SOUND_DAMAGE);
    if (step.events != nullptr && step.events->hits[fighter] < 255) ++step.events->hits[fighter];
    if (costsHealth) step.s.fighters[fighter].health -= HIT_DAMAGE;
    FreeSlot(obstacle);
}

bool InAttackClip(const SimFighter& f) {
    return f.clipIndex >= CLIP_ATTACK && f.clipIndex <= CLIP_ATTACKLOW;
}

void Push(const SimFighter& attacker, const Rect& attack, SimFighter* target, const Rect& body) {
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

void KeepInBounds(SimFighter* f, float dt) {
    const float qx = f->positionX + f->velocityX * dt;
    if (qx > PLAY_BOUND)
        f->velocityX = (PLAY_BOUND - qx) * dt;
    else if (qx < -PLAY_BOUND)
        f->velocityX = (-PLAY_BOUND - qx) * dt;
    const float qy = f->positionY + f->velocityY * dt;
    if (qy > PLAY_BOUND)
        f->velocityY = (PLAY_BOUND - qy) * dt;
    else if (qy < -PLAY_BOUND)
        f->velocityY = (-PLAY_BOUND - qy) * dt;
}

void Face(Step& step, int fighter, bool left) {
    step.s.fighters[fighter].facingLeft = left ? 1 : 0;
    if (PackOf(step.c, fighter) != nullptr) step.s.packMirrored[PackSlot(step.c, fighter)] = left ? 1 : 0;
}

bool AttackHeld(const Step& step, int fighter) {
    return step.Held(fighter, SIM_BUTTON_ATTACK) || step.Held(fighter, SIM_BUTTON_ATTACKLOW) ||
           step.Held(fighter, SIM_BUTTON_ATTACKMED) || step.Held(fighter, SIM_BUTTON_ATTACKHIGH);
}

// Held attack keys and mouse buttons become a clip; the fallbacks name clips
// a character need not have, and then the fighter simply stays where it is.
void RequestAction(Step& step, int fighter) {
    const uint32_t flags = FlagsOf(step.c, fighter);
    bool requested = true;
    uint32_t clip = step.s.fighters[fighter].clipIndex;
    if (step.Held(fighter, SIM_BUTTON_ATTACKLOW) || step.MouseHeld(SIM_BUTTON_MOUSE_RIGHT)) {
        clip = (flags & FLAG_ATTACKLOW) ? CLIP_ATTACKLOW : CLIP_ATTACK;
    } else if (step.Held(fighter, SIM_BUTTON_ATTACKMED) || step.MouseHeld(SIM_BUTTON_MOUSE_LEFT)) {
        clip = (flags & FLAG_ATTACKMED) ? CLIP_ATTACKMED : CLIP_ATTACK;
    } else if (step.Held(fighter, SIM_BUTTON_ATTACKHIGH) || step.MouseHeld(SIM_BUTTON_MOUSE_MIDDLE)) {
        clip = (flags & FLAG_ATTACKHIGH) ? CLIP_ATTACKHIGH : CLIP_ATTACK;
    } else if (step.Held(fighter, SIM_BUTTON_ATTACK)) {
        clip = (flags & FLAG_ATTACK) ? CLIP_ATTACK : CLIP_ATTACKMED;
    } else {
        requested = false;
    }
    if (requested) step.SetClipIfPresent(fighter, clip);
    step.Sound(fighter, SOUND_ATTACK);
}

void Taunt(Step& step, int fighter) {
    if (step.Held(fighter, SIM_BUTTON_TAUNT) && step.s.fighters[fighter].clipIndex != CLIP_DAMAGE)
        step.Sound(fighter, SOUND_TAUNT);
}

void Physics(Step& step) {
    SimState& s = step.s;
    const SimConfig& c = step.c;
    const float dt = step.dt;
    SimFighter& f1 = s.fighters[0];
    SimFighter& f2 = s.fighters[1];

    if (step.Held(0, SIM_BUTTON_DAMAGE) && f1.clipIndex != CLIP_DAMAGE) {
        step.SetClipIfPresent(0, CLIP_DAMAGE);
        step.Sound(0, SOUND_DAMAGE);
    }

    AirControl(step, 0);
    AirControl(step, 1);

    for (SimObstacle& obstacle : s.obstacles) {
        if (!(obstacle.positionX > FREE)) continue;
        obstacle.positionY += c.gravity * dt;
        if (obstacle.positionY >= OBSTACLE_EXIT_HEIGHT) FreeSlot(&obstacle);
    }

    if (s.currentTime - s.spawnInterval >= s.lastSpawnTime) {
        for (SimObstacle& obstacle : s.obstacles) {
            if (obstacle.positionX != FREE) continue;
            s.lastSpawnTime = s.currentTime;
            obstacle.positionX = static_cast<float>(Random15(s)) * SPAWN_SCALE - 1.0f;
            break;
        }
    }

    const float p1x = f1.positionX + f1.velocityX * dt;
    const float p1y = f1.positionY + f1.velocityY * dt;
    const float p2x = f2.positionX + f2.velocityX * dt;
    const float p2y = f2.positionY + f2.velocityY * dt;
    const FrameBox* box1 = BoxOf(c, 0, f1);
    const FrameBox* box2 = BoxOf(c, 1, f2);
    const Rect body1 = BodyRect(box1, p1x, p1y);
    const Rect body2 = BodyRect(box2, p2x, p2y);
    const Rect attack1 = AttackRect(box1, p1x, p1y);
    const Rect attack2 = AttackRect(box2, p2x, p2y);

    // Fighter 1 takes at most one hit a step, even when its character has no
    // DAMAGE clip to protect it from the next slot.
    for (SimObstacle& obstacle : s.obstacles) {
        if (f1.clipIndex == CLIP_DAMAGE) break;
        if (!(obstacle.positionX > FREE) || !ObstacleTouches(obstacle, body1)) continue;
        TakeHit(step, 0, &obstacle, s.fighter1HitsCostHealth != 0);
        break;
    }
    for (SimObstacle& obstacle : s.obstacles) {
        if (obstacle.positionX > FREE && ObstacleTouches(obstacle, body2))
            TakeHit(step, 1, &obstacle, s.fighter2HitsCostHealth != 0);
    }

    Push(f1, attack1, &f2, body2);
    Push(f2, attack2, &f1, body1);

    KeepInBounds(&f1, dt);
    KeepInBounds(&f2, dt);

    const float x1 = f1.positionX + f1.velocityX * dt;
    const float x2 = f2.positionX + f2.velocityX * dt;
    if (f1.facingLeft && x1 < x2) {
        Face(step, 0, false);
        Face(step, 1, true);
    } else if (!f1.facingLeft && x1 > x2) {
        Face(step, 0, true);
        Face(step, 1, false);
    }

    f1.positionX += f1.velocityX * dt;
    f1.positionY += f1.velocityY * dt;
    f2.positionX += f2.velocityX * dt;
    f2.positionY += f2.velocityY * dt;

    const bool twoAtOneKeyboard = c.playMode == PLAYMODE_LOCAL;
    if (AttackHeld(step, 0) && f1.clipIndex == CLIP_DEFAULT) RequestAction(step, 0);
    if (twoAtOneKeyboard && AttackHeld(step, 1) && f2.clipIndex == CLIP_DEFAULT) RequestAction(step, 1);

    Taunt(step, 0);
    if (twoAtOneKeyboard) Taunt(step, 1);

    if (c.mouseFighter == 1 || c.mouseFighter == 2) {
        const int who = c.mouseFighter - 1;
        SimFighter& mover = s.fighters[who];
        mover.positionX += static_cast<float>(step.in[0].mouseDx) * c.airControl * MOUSE_SCALE;
        mover.positionY -= static_cast<float>(step.in[0].mouseDy) * c.airControl * MOUSE_SCALE;
        if (step.MouseHeld(SIM_BUTTON_MOUSE) && mover.clipIndex == CLIP_DEFAULT) RequestAction(step, who);
    }
}

// --- Clip playback -----------------------------------------------------------

void ShowFrame(Step& step, int fighter, const AnimationClip& clip, uint32_t clipIndex, uint32_t frame) {
    SimFighter& f = step.s.fighters[fighter];
    f.shownClip = static_cast<int32_t>(clipIndex);
    f.shownFrame = frame;
    const bool mirrored = step.s.packMirrored[PackSlot(step.c, fighter)] != 0;
    const std::vector<FrameBox>& boxes = Oriented(clip, mirrored);
    f.hasBox = frame < clip.frameCount && frame < boxes.size() ? 1 : 0;
    f.boxClip = f.hasBox ? clipIndex : 0;
    f.boxFrame = f.hasBox ? frame : 0;
    f.boxMirrored = f.hasBox && mirrored ? 1 : 0;
}

// Picks the frame of the current clip at time t. A clip index without a clip
// behind it (a peer's record, another character's clip) plays as the default.
void AdvanceClip(Step& step, int fighter, float t) {
    SimFighter& f = step.s.fighters[fighter];
    if (ClipAt(step.c, fighter, f.clipIndex) == nullptr) f.clipIndex = CLIP_DEFAULT;
    const AnimationClip* clip = ClipAt(step.c, fighter, f.clipIndex);
    if (!clip) return;

    const float passTime = static_cast<float>(clip->frameCount) * clip->frameTime;
    // INF is 4294967295 passes: an end far beyond any match.
    const float endTime = static_cast<float>(clip->loopCount) * passTime + f.clipStartTime;

    if (endTime <= t) {
        f.clipIndex = CLIP_DEFAULT;
        f.clipStartTime = t;
        const AnimationClip* rest = ClipAt(step.c, fighter, CLIP_DEFAULT);
        if (rest) ShowFrame(step, fighter, *rest, CLIP_DEFAULT, 0);
        return;
    }
    if (clip->frameCount <= 1) {
        ShowFrame(step, fighter, *clip, f.clipIndex, 0);
        return;
    }

    uint32_t frame = 0;
    if (passTime > 0.0f && clip->frameTime > 0.0f) {
        const float into = std::fmod(t - f.clipStartTime, passTime) / clip->frameTime;
        // A time before the clip's start gives a negative remainder: frame 0.
        if (into > 0.0f) {
            frame = into >= static_cast<float>(clip->frameCount - 1) ? clip->frameCount - 1
                                                                      : static_cast<uint32_t>(into);
        }
    }
    ShowFrame(step, fighter, *clip, f.clipIndex, frame);
}

void PlayFighter(Step& step, int fighter) {
    if (ClipAt(step.c, fighter, step.s.fighters[fighter].clipIndex) != nullptr)
        AdvanceClip(step, fighter, step.s.currentTime);
}

// A paused step stops time; the first step after it starts the clock over
// at 0. Kept: the spawn time turns this way round on resume (the last step's
// time minus the spawn time); the spawn rhythm players know after a pause
// depends on it.
bool BeginStep(Step& step) {
    SimState& s = step.s;
    if (((step.in[0].buttons | step.in[1].buttons) & SIM_BUTTON_PAUSE) != 0) {
        s.paused = 1;
        return false;
    }
    if (s.paused) {
        s.paused = 0;
        s.lastSpawnTime = s.currentTime - s.lastSpawnTime;
        s.fighters[0].clipStartTime = 0.0f;
        s.fighters[1].clipStartTime = 0.0f;
        s.currentTime = 0.0f;
        s.previousTime = 0.0f;
    }
    s.previousTime = s.currentTime;
    s.currentTime = s.currentTime + SIM_STEP_SECONDS;
    step.dt = s.currentTime - s.previousTime;
    return true;
}

// The computer holds fighter 2's keys, and a key is a key: whatever else is
// bound to it (fighter 1's attack, the damage key) is held too.
constexpr uint8_t DAMAGE_TEST_KEY = 37;  // K
void PressKeys(const SimConfig& config, uint16_t bindings, SimInput held[2]) {
    const uint8_t* keys2 = &config.keys[1].attackHigh;
    for (int b = 0; b < BINDING_COUNT; ++b) {
        if ((bindings & (1u << b)) == 0) continue;
        const uint8_t code = keys2[b];
        for (int fighter = 0; fighter < 2; ++fighter) {
            const uint8_t* keys = &config.keys[fighter].attackHigh;
            for (int k = 0; k < BINDING_COUNT; ++k)
                if (keys[k] == code) held[fighter].buttons |= static_cast<uint16_t>(1u << k);
        }
        if (code == DAMAGE_TEST_KEY) held[0].buttons |= SIM_BUTTON_DAMAGE;
    }
}

void StartFighter(SimState& state, const SimConfig& config, int fighter, bool facingLeft) {
    SimFighter& f = state.fighters[fighter];
    f = SimFighter{};
    f.positionX = fighter == 0 ? -0.5f : 0.5f;
    f.health = 100.0f;
    f.facingLeft = facingLeft ? 1 : 0;
    const Character* pack = PackOf(config, fighter);
    if (pack == nullptr) return;
    // The pack takes the fighter's facing; the box is the default clip's first.
    state.packMirrored[PackSlot(config, fighter)] = f.facingLeft;
    const AnimationClip* rest = pack->clips[CLIP_DEFAULT];
    if (rest != nullptr && !Oriented(*rest, facingLeft).empty()) {
        f.hasBox = 1;
        f.boxMirrored = f.facingLeft;
    }
}

}  // namespace

void ResetSim(SimState& state, const SimConfig& config, uint64_t seed) {
    state = SimState{};
    StartFighter(state, config, 0, false);
    // The two always face each other: fighter 2 starts on the right, facing left.
    StartFighter(state, config, 1, true);
    for (SimObstacle& slot : state.obstacles) slot = SimObstacle{FREE, FREE, OBSTACLE_HALF};
    state.spawnInterval = 1.0f;
    state.lastSpawnTime = 3.0f;
    state.fighter2Active = config.packs[1] != nullptr ? 1 : 0;
    state.rng = seed;
}

void StepSim(SimState& state, const SimConfig& config, const SimInput inputs[2], SimEvents* events) {
    if (events != nullptr) *events = SimEvents{};
    Step step{state, config, inputs, events};
    ++state.frame;
    if (!BeginStep(step)) return;

    SimInput held[2] = {inputs[0], inputs[1]};
    if (config.playMode == PLAYMODE_COMPUTER) PressKeys(config, ComputerDecide(step), held);
    step.in = held;
    Physics(step);
    if (events != nullptr)
        events->decided = state.fighters[0].health <= 0.0f || state.fighters[1].health <= 0.0f;

    state.backgroundScroll = state.backgroundScroll + config.gravity * step.dt;
    if (state.backgroundScroll > SCROLL_WRAP) state.backgroundScroll -= SCROLL_WRAP;

    PlayFighter(step, 0);
    if (state.fighter2Active) PlayFighter(step, 1);
}

SimInput ComputerInput(const SimState& state, const SimConfig& config) {
    SimInput none[2];
    if (config.playMode != PLAYMODE_COMPUTER) return none[0];
    // What the step will choose, played on a copy.
    SimState scratch = state;
    Step step{scratch, config, none, nullptr};
    if (!BeginStep(step)) return none[0];
    SimInput input;
    input.buttons = ComputerDecide(step);
    return input;
}

void ApplySimOverride(SimState& state, const SimConfig& config, const SimOverride& change) {
    state.fighters[1] = change.fighter2;
    state.fighter2Active = change.fighter2Active;
    state.fighter1HitsCostHealth = change.fighter1HitsCostHealth;
    state.fighter2HitsCostHealth = change.fighter2HitsCostHealth;
    if (config.packs[1] != nullptr) state.packMirrored[PackSlot(config, 1)] = change.packMirrored2;
}
