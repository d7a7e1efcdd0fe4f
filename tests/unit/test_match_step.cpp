// The match step: air control, obstacles, hits, pushes, walls, facing,
// attacks, taunts, the mouse, the computer opponent, the background and clip
// playback, each on a plain state.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "sim_fixture.h"

namespace sim_test {
namespace {

// Each test sets a match state by hand, runs one or more steps and checks the state, the events
// and the sounds that come out. Table tests call StartCase for each row before the row's own
// changes, so what one row leaves behind does not reach the next. Placement, clips and held
// buttons go in after that and before Step, which reads them all. The computer's tests come last,
// on a class of their own whose StartCase also selects its play mode and keeps its decision timer
// from running out.
constexpr uint16_t L = SIM_BUTTON_LEFT, R = SIM_BUTTON_RIGHT, U = SIM_BUTTON_UP, D = SIM_BUTTON_DOWN;

// Adds nothing to the fixture; it gives these tests a suite name and keeps the fixture's own
// StartCase, unlike the computer's class further down.
class MatchStep : public SimTest {};

// One fighter holds keys and the other must stay at zero, so an input applied to the wrong fighter
// shows. The step is 0.5 along a single axis. On a diagonal it is shared out to the same length:
// 0.5 * 0.7071 = 0.3536 each way.
TEST_F(MatchStep, AirControlAddsAFixedStepPerHeldDirection) {
    struct Case {
        uint16_t held;
        float dvx, dvy;  // in units of air control
    };
    const Case cases[] = {
        {0, 0, 0},
        {L, -1, 0},
        {R, 1, 0},
        {U, 0, 1},
        {D, 0, -1},
        {L | U, -0.70710678f, 0.70710678f},
        {R | D, 0.70710678f, -0.70710678f},
        {L | R, 0, 0},
        {U | D, 0, 0},
        {L | R | U, 0, 1},  // cancelled axis: nothing to normalise
        {L | R | U | D, 0, 0},
    };
    // Fighter 2 steers with its own keys in every play mode, the computer's
    // included.
    for (int n : {0, 1}) {
        for (const Case& c : cases) {
            StartCase();
            config_.playMode = PLAYMODE_COMPUTER;
            // Keeps the computer's choice from being drawn anew during the step; a retreat or an
            // approach would add a velocity of its own to fighter 2.
            state_.decisionTimer = 100.0f;
            Place(0, -0.5f, -0.5f);
            Place(1, -0.5f, 0.5f);  // straight above: the computer does not steer
            Hold(n, c.held);
            Step();
            SCOPED_TRACE(testing::Message() << "fighter " << n + 1 << " keys " << c.held);
            EXPECT_NEAR(F(n).velocityX, 0.5f * c.dvx, 1e-6f);
            EXPECT_NEAR(F(n).velocityY, 0.5f * c.dvy, 1e-6f);
            EXPECT_EQ(F(1 - n).velocityX, 0.0f);
            EXPECT_EQ(F(1 - n).velocityY, 0.0f);
        }
    }
}

// The wall test looks at where the step would end, not at where the fighter stands. When that is
// past 1, the velocity is replaced by the overshoot times the step, pointing back in, and the
// position then moves by this new velocity.
TEST_F(MatchStep, WallsStopAFighterJustInsideAndMotionIsVelocityTimesTheStep) {
    struct Case {
        int fighter;
        bool vertical;
        float position, velocity;
        float velocityAfter, positionAfter;
    };
    // With a step of 1/60: 0.99 + 0.05 - 1 = 0.04 past the wall. The velocity becomes -0.04 / 60,
    // about -0.00067, and the fighter ends at about 0.98999, just inside.
    const float over = 0.99f + 3.0f * DT - 1.0f;  // how far the step would carry it past
    const Case cases[] = {
        {0, false, 0.99f, 3.0f, -over * DT, 0.99f - over * DT * DT},
        {0, false, -0.99f, -3.0f, over * DT, -0.99f + over * DT * DT},
        {1, true, 0.99f, 3.0f, -over * DT, 0.99f - over * DT * DT},
        {1, true, -0.99f, -3.0f, over * DT, -0.99f + over * DT * DT},
        {0, true, 0.5f, 1.0f, 1.0f, 0.5f + DT},  // inside: untouched, never damped
        {1, false, 0.3f, -2.0f, -2.0f, 0.3f - 2.0f * DT},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(testing::Message() << "fighter " << c.fighter + 1 << " at " << c.position);
        // Both places are set in full first, because a row overwrites only one coordinate of one
        // fighter. The other coordinates keep the two apart, so no body or strike disturbs the
        // velocity.
        Place(0, -0.5f, -0.6f);
        Place(1, 0.5f, 0.6f);
        SimFighter& f = F(c.fighter);
        // References pick the axis once, so the value written before the step and the value
        // checked after it are the same member.
        float& position = c.vertical ? f.positionY : f.positionX;
        float& velocity = c.vertical ? f.velocityY : f.velocityX;
        position = c.position;
        velocity = c.velocity;
        Step();
        EXPECT_NEAR(velocity, c.velocityAfter, 1e-6f);
        EXPECT_NEAR(position, c.positionAfter, 1e-6f);
    }
}

// A speed of -18 carries the fighter 18 / 60 = 0.3 in one step, from x 0.3 onto the obstacle at 0.
// Fighter 1 takes at most one hit a step and none in DAMAGE, while fighter 2 takes every obstacle
// that touches it, in DAMAGE too.
TEST_F(MatchStep, ObstacleHits) {
    struct Slot {
        float x, y;
    };
    struct Case {
        const char* name;
        int fighter;
        uint32_t flags;     // the fighter's clips
        uint32_t clipBefore;
        float velocityX;    // the fighter sits at (0.3, 0) moving at this speed
        std::vector<Slot> slots;
        float healthAfter;
        std::vector<bool> freed;
        uint32_t clipAfter;
        // Last and with a default, so only the rows about free hits have to name it.
        bool costsHealth = true;
    };
    const Case cases[] = {
        {"one obstacle on the body", 0, ALL_CLIP_FLAGS, 0, -18.0f, {{0.0f, 0.0f}}, 90.0f, {true}, 5},
        {"fighter 1: only the first of two", 0, ALL_CLIP_FLAGS, 0, -18.0f, {{0.0f, 0.0f}, {0.1f, 0.0f}},
         90.0f, {true, false}, 5},
        {"fighter 2: both of two", 1, ALL_CLIP_FLAGS, 0, -18.0f, {{0.0f, 0.0f}, {0.1f, 0.0f}}, 80.0f,
         {true, true}, 5},
        {"fighter 1 in DAMAGE is not hit", 0, ALL_CLIP_FLAGS, 5, -18.0f, {{0.0f, 0.0f}}, 100.0f, {false}, 5},
        {"fighter 2 in DAMAGE is hit", 1, ALL_CLIP_FLAGS, 5, -18.0f, {{0.0f, 0.0f}}, 90.0f, {true}, 5},
        // The test uses where the fighter will be, not where it is.
        {"at rest it is not there yet", 0, ALL_CLIP_FLAGS, 0, 0.0f, {{0.0f, 0.0f}}, 100.0f, {false}, 0},
        // Obstacles rise before they are tested: from -0.2, 2.45 / 60 higher reaches the body.
        {"rises into the body this step", 0, ALL_CLIP_FLAGS, 0, -18.0f, {{0.0f, -0.2f}}, 90.0f,
         {true}, 5},
        // Without a DAMAGE clip nothing shields fighter 1, yet it takes one hit a step.
        {"fighter 1 without DAMAGE clip", 0, FLAG_ATTACK | FLAG_ATTACKMED, 0, -18.0f,
         {{0.0f, 0.0f}, {0.1f, 0.0f}}, 90.0f, {true, false}, 0},
        // While the network game waits for its peer, or the peer counts fighter 2's health.
        {"a hit that costs no health still strikes", 0, ALL_CLIP_FLAGS, 0, -18.0f, {{0.0f, 0.0f}}, 100.0f,
         {true}, 5, false},
        {"fighter 2's hit costing nothing", 1, ALL_CLIP_FLAGS, 0, -18.0f, {{0.0f, 0.0f}}, 100.0f, {true}, 5,
         false},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        // The flags decide which clips the pack has. A hit moves the fighter to DAMAGE only if
        // that clip exists; otherwise it stays in its clip, although the health and the obstacle
        // still go.
        Repack(c.fighter, STANDARD_BOX, c.flags);
        // The other fighter waits in a corner away from every slot, so its health must still be
        // 100 afterwards.
        Place(1 - c.fighter, 0.8f, 0.8f);
        Place(c.fighter, 0.3f, 0.0f);
        F(c.fighter).velocityX = c.velocityX;
        F(c.fighter).clipIndex = c.clipBefore;
        (c.fighter == 0 ? state_.fighter1HitsCostHealth : state_.fighter2HitsCostHealth) = c.costsHealth;
        for (size_t i = 0; i < c.slots.size(); ++i) Put(int(i), c.slots[i].x, c.slots[i].y);
        Step();
        EXPECT_EQ(F(c.fighter).health, c.healthAfter);
        EXPECT_EQ(F(1 - c.fighter).health, 100.0f);
        EXPECT_EQ(F(c.fighter).clipIndex, c.clipAfter);
        int freed = 0;
        // A slot that struck goes back to (-2, -2), the mark of a free one. A slot that did not
        // strike must still be in flight, which shows where fighter 1's search stopped.
        for (size_t i = 0; i < c.freed.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "slot " << i);
            if (c.freed[i]) {
                EXPECT_EQ(state_.obstacles[i].positionX, -2.0f);
                EXPECT_EQ(state_.obstacles[i].positionY, -2.0f);
                ++freed;
            } else {
                EXPECT_GT(state_.obstacles[i].positionX, -2.0f);
            }
        }
        // Hits are counted one by one, while the sound list names the damage sound once: fighter 2
        // struck by two obstacles gives a count of 2 and a single entry.
        EXPECT_EQ(events_.hits[c.fighter], freed);
        // Every strike asks for a damage sound, however many in the step.
        EXPECT_EQ(Sounds(c.fighter), freed ? std::vector<int>{SOUND_DAMAGE} : std::vector<int>{});
    }
}

// Both inputs carry the same button, but it acts for fighter 1 alone. The key changes the clip and
// asks for the sound as a hit does, and leaves the health at 100.
TEST_F(MatchStep, DamageKeyEntersDamageWithoutCostingHealth) {
    Hold(0, SIM_BUTTON_DAMAGE);
    Hold(1, SIM_BUTTON_DAMAGE);  // fighter 2 has no damage key
    Step();
    EXPECT_EQ(F(0).clipIndex, uint32_t(CLIP_DAMAGE));
    EXPECT_EQ(F(1).clipIndex, uint32_t(CLIP_DEFAULT));
    EXPECT_EQ(Sounds(0), std::vector<int>{SOUND_DAMAGE});
    EXPECT_EQ(F(0).health, 100.0f);
    // Held on in DAMAGE it does not ask for the sound again.
    Step();
    EXPECT_EQ(Sounds(0), std::vector<int>{});
}

TEST_F(MatchStep, SpawnsOnePerIntervalFromTheFirstAtFourAcrossThePlayArea) {
    config_.gravity = 0.0f;  // keep every spawn in its slot
    Reset(7);
    // The interval is one second, so a last spawn at 3 makes the first one due at 4.
    state_.lastSpawnTime = 3.0f;
    std::vector<float> spawnTimes;
    // 7.5 seconds of steps: long enough for the spawns at 4, 5, 6 and 7, and too short for one at
    // 8.
    for (int step = 0; step < 7 * SIM_HZ + 30; ++step) {
        const float before = state_.lastSpawnTime;
        Step();
        // A spawn stamps lastSpawnTime with the current time, so a change in it is the sign that
        // this step spawned.
        if (state_.lastSpawnTime != before) spawnTimes.push_back(state_.currentTime);
    }
    ASSERT_EQ(spawnTimes.size(), 4u);  // at 4, 5, 6, 7
    EXPECT_GE(spawnTimes[0], 4.0f);
    // The clock is a sum of many small float steps and can reach 4 a step late, hence one and a
    // half steps of room. The 0.999 below allows for the same rounding.
    EXPECT_LT(spawnTimes[0], 4.0f + 1.5f * DT);
    for (size_t i = 1; i < spawnTimes.size(); ++i) EXPECT_GE(spawnTimes[i] - spawnTimes[i - 1], 0.999f);
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        EXPECT_GE(state_.obstacles[slot].positionX, -1.0f);
        EXPECT_LE(state_.obstacles[slot].positionX, 1.0f);
        EXPECT_EQ(state_.obstacles[slot].positionY, -2.0f);  // enters from below
    }
    // Nothing has left its slot, so four spawns filled slots 0 to 3 and the fifth slot is still
    // free.
    EXPECT_EQ(state_.obstacles[4].positionX, -2.0f);

    // Many spawns: every one inside -1 .. 1, and not all bunched on one side.
    float lowest = 2.0f, highest = -2.0f;
    // Freeing slot 0 and putting the last spawn far into the past makes a spawn due on every step,
    // always into the same slot. That gives 200 draws without waiting 200 seconds of match time.
    for (int i = 0; i < 200; ++i) {
        state_.obstacles[0].positionX = -2.0f;
        state_.lastSpawnTime = -10.0f;
        Step();
        lowest = std::min(lowest, state_.obstacles[0].positionX);
        highest = std::max(highest, state_.obstacles[0].positionX);
    }
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LE(highest, 1.0f);
    // A draw that covered only part of the width would pass the two range checks above; these two
    // ask for a spawn in the outer quarter on each side.
    EXPECT_LT(lowest, -0.5f);
    EXPECT_GT(highest, 0.5f);
}

// A slot is free only when its x equals -2 exactly. At -1.9999 slot 0 counts as taken, so the
// spawn goes to slot 1. Code that frees a slot must therefore write -2 itself and not a value near
// it.
TEST_F(MatchStep, SpawnTakesTheFirstSlotAtExactlyMinusTwo) {
    state_.lastSpawnTime = -10.0f;
    config_.gravity = 0.0f;
    Put(0, -1.9999f, 1.5f);  // in use although far left
    Step();
    EXPECT_EQ(state_.obstacles[0].positionX, -1.9999f);
    EXPECT_GT(state_.obstacles[1].positionX, -2.0f);
    EXPECT_EQ(state_.lastSpawnTime, state_.currentTime);

    // Every slot taken: nothing changes, and the next step tries again.
    for (int slot = 0; slot < SIM_OBSTACLES; ++slot) Put(slot, 0.9f, -1.5f);
    // The spawn is overdue but finds no slot. The time must stay at -10: if it were stamped
    // anyway, the next try would wait a whole interval instead of coming on the next step.
    state_.lastSpawnTime = -10.0f;
    Step();
    EXPECT_EQ(state_.lastSpawnTime, -10.0f);
    // Only this slot is free now, so the search has to run past all the taken ones before it to
    // find it.
    state_.obstacles[31].positionX = -2.0f;
    Step();
    EXPECT_EQ(state_.lastSpawnTime, state_.currentTime);
    EXPECT_GT(state_.obstacles[31].positionX, -2.0f);
}

TEST_F(MatchStep, ObstacleLeavesAtHeightTwo) {
    struct Case {
        float y, gravity;
        bool gone;
    };
    // The limit itself counts as gone: 2 - 60 / 60 = 1, and one step at 60 lifts it to exactly 2.
    // At 2.45 a step lifts by about 0.041, so 1.99 passes the limit and 1.9 only reaches about
    // 1.941.
    const Case cases[] = {
        {2.0f - 60.0f * DT, 60.0f, true},  // reaches exactly 2
        {1.99f, 2.45f, true},
        {1.9f, 2.45f, false},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(testing::Message() << "from " << c.y);
        config_.gravity = c.gravity;
        Place(0, -0.5f, -0.5f);
        Place(1, 0.5f, -0.5f);
        // Far to the right and well above both fighters, so a slot that comes back as -2 was freed
        // by height and not by a hit.
        Put(3, 0.9f, c.y);
        Step();
        if (c.gone) {
            EXPECT_EQ(state_.obstacles[3].positionX, -2.0f);
            EXPECT_EQ(state_.obstacles[3].positionY, -2.0f);
        } else {
            EXPECT_EQ(state_.obstacles[3].positionX, 0.9f);
            EXPECT_NEAR(state_.obstacles[3].positionY, c.y + c.gravity * DT, 1e-6f);
        }
    }
}

// The push is 0.7 towards the side the attacker faces. It needs an attack clip and a target that
// the strike reaches; the resting clip and DAMAGE push nobody. Both fighters start at rest, so the
// target's velocity after the step is the push itself.
TEST_F(MatchStep, AttackerPushesTheTargetItReaches) {
    struct Case {
        const char* name;
        int attacker;
        bool facingLeft;
        uint32_t attackerClip;
        float targetX, targetY;  // attacker at (0, 0)
        bool wideTarget;
        float pushed;            // target's velocity change
    };
    const Case cases[] = {
        {"facing right, target in reach", 0, false, 1, 0.3f, 0.0f, false, 0.7f},
        {"facing right, target behind", 0, false, 1, -0.3f, 0.0f, false, 0.0f},
        {"facing right, target above the strike", 0, false, 1, 0.3f, 0.5f, false, 0.0f},
        {"facing right, resting clip", 0, false, 0, 0.3f, 0.0f, false, 0.0f},
        {"facing right, DAMAGE clip", 0, false, 5, 0.3f, 0.0f, false, 0.0f},
        {"facing right, low attack clip", 0, false, 4, 0.3f, 0.0f, false, 0.7f},
        {"facing left, target in reach", 0, true, 1, -0.3f, 0.0f, false, -0.7f},
        {"facing left, target behind", 0, true, 1, 0.3f, 0.0f, false, 0.0f},
        // A body wider than the strike also passes the push-right test; facing
        // left, the push still goes left.
        {"facing left, wide target", 0, true, 1, -0.1f, 0.0f, true, -0.7f},
        {"fighter 2 facing left pushes fighter 1", 1, true, 3, -0.3f, 0.0f, false, -0.7f},
        {"fighter 2 facing right pushes fighter 1", 1, false, 3, 0.3f, 0.0f, false, 0.7f},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        const int target = 1 - c.attacker;
        Repack(target, c.wideTarget ? WIDE_BOX : STANDARD_BOX);
        F(c.attacker).facingLeft = c.facingLeft;
        F(target).facingLeft = !c.facingLeft;
        // A step hits with the boxes chosen before it, so facing and boxMirrored are set as a
        // pair. With only the facing changed, the strike would still lie on the attacker's other
        // side.
        F(c.attacker).boxMirrored = c.facingLeft;
        F(target).boxMirrored = !c.facingLeft;
        Place(c.attacker, 0.0f, 0.0f);
        Place(target, c.targetX, c.targetY);
        F(c.attacker).clipIndex = c.attackerClip;
        Step();
        EXPECT_NEAR(F(target).velocityX, c.pushed, 1e-6f);
        // The attacker feels no recoil: its own velocity stays at zero whether or not the strike
        // lands.
        EXPECT_EQ(F(c.attacker).velocityX, 0.0f);
    }
}

// Fighter 1 turns left once it is right of fighter 2, and right once it is left of it; at equal x
// both keep their facing. Fighter 2 always ends up facing the opposite way. The boxes follow each
// fighter's facing unless both play one pack.
TEST_F(MatchStep, FacingSwapsBothFightersAndTheBoxesFollowTheirPacks) {
    struct Case {
        const char* name;
        float x1, x2;
        bool startLeft;    // fighter 1's facing before the step
        bool shared;       // fighter 2 plays fighter 1's pack
        bool f1Left;       // after
        bool box1Mirrored, box2Mirrored;  // the boxes the next step hits with
    };
    const Case cases[] = {
        {"fighter 1 passes to the right", 0.6f, 0.5f, false, false, true, true, false},
        {"fighter 1 passes to the left", -0.6f, -0.5f, true, false, false, false, true},
        {"level: no change", 0.5f, 0.5f, false, false, false, false, true},
        {"no pass: no change", -0.5f, 0.5f, false, false, false, false, true},
        // One pack has one orientation: the one written for fighter 2.
        {"shared, passing right", 0.6f, 0.5f, false, true, true, false, false},
        {"shared, passing left", -0.6f, -0.5f, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        if (c.shared) SharePack();
        // Comes after SharePack, so the start state is built on the shared pack, and before the
        // facings and places, which it would overwrite.
        Reset();
        F(0).facingLeft = c.startLeft;
        F(1).facingLeft = !c.startLeft;
        Place(0, c.x1, 0.6f);
        Place(1, c.x2, -0.6f);
        Step();
        EXPECT_EQ(F(0).facingLeft, c.f1Left);
        EXPECT_EQ(F(1).facingLeft, !c.f1Left);
        EXPECT_EQ(F(0).boxMirrored, c.box1Mirrored);
        EXPECT_EQ(F(1).boxMirrored, c.box2Mirrored);
    }
}

// An attack key works only from the resting clip, while a taunt is barred only by DAMAGE and
// leaves the clip as it is. Fighter 2's own attack and taunt keys count only when both play at one
// keyboard, although its direction keys steer in the computer's mode too.
TEST_F(MatchStep, AttackKeysAndTauntsObeyClipAndPlayMode) {
    struct Case {
        const char* name;
        int fighter;
        PlayMode mode;
        uint32_t clip;
        bool taunt;  // else the attack key
        bool attacks, taunts;
    };
    const Case cases[] = {
        {"fighter 1 attacks from rest", 0, PLAYMODE_COMPUTER, 0, false, true, false},
        {"fighter 1 cannot attack in DAMAGE", 0, PLAYMODE_LOCAL, 5, false, false, false},
        {"fighter 1 cannot attack mid-attack", 0, PLAYMODE_LOCAL, 3, false, false, false},
        {"fighter 2 attacks at one keyboard", 1, PLAYMODE_LOCAL, 0, false, true, false},
        {"fighter 2's keys do not attack for the computer", 1, PLAYMODE_COMPUTER, 0, false, false, false},
        {"fighter 2's keys do not attack for a peer", 1, PLAYMODE_SERVER, 0, false, false, false},
        {"fighter 1 taunts", 0, PLAYMODE_COMPUTER, 0, true, false, true},
        {"fighter 1 taunts mid-attack", 0, PLAYMODE_LOCAL, 1, true, false, true},
        {"no taunt in DAMAGE", 0, PLAYMODE_LOCAL, 5, true, false, false},
        {"fighter 2 taunts at one keyboard", 1, PLAYMODE_LOCAL, 0, true, false, true},
        {"fighter 2 does not taunt for the computer", 1, PLAYMODE_COMPUTER, 0, true, false, false},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        config_.playMode = c.mode;
        state_.decisionTimer = 100.0f;
        Place(0, -0.5f, 0.6f);
        // Same x and 1.2 apart in height: neither fighter can reach the other, and the computer is
        // too far away to try an attack of its own.
        Place(1, -0.5f, -0.6f);
        F(c.fighter).clipIndex = c.clip;
        Hold(c.fighter, c.taunt ? SIM_BUTTON_TAUNT : SIM_BUTTON_ATTACK);
        Step();
        EXPECT_EQ(F(c.fighter).clipIndex, c.attacks ? uint32_t(CLIP_ATTACK) : c.clip);
        // Stays empty when the key is refused, so a refused attack or taunt must be silent as
        // well.
        std::vector<int> asked;
        if (c.attacks) asked.push_back(SOUND_ATTACK);
        if (c.taunts) asked.push_back(SOUND_TAUNT);
        EXPECT_EQ(Sounds(c.fighter), asked);
    }
}

// The first held button in the order low, medium, high, plain picks the rule, and a rule has one
// fallback: plain for the first three, medium for plain. Fallbacks do not chain. Low in a pack
// with only ATTACKMED tries low, then plain, and gives up, although plain alone would have found
// medium.
TEST_F(MatchStep, AttackRequestTakesTheFirstHeldRuleAndItsFallback) {
    struct Case {
        const char* name;
        uint16_t held;      // fighter 1's keys and the mouse's buttons
        uint32_t flags;     // fighter 1's clips
        uint32_t expected;
    };
    constexpr uint16_t HIGH = SIM_BUTTON_ATTACKHIGH, LOW = SIM_BUTTON_ATTACKLOW,
                       MED = SIM_BUTTON_ATTACKMED, PLAIN = SIM_BUTTON_ATTACK;
    // A mouse attack takes two bits: one for the press and one for which button it is.
    constexpr uint16_t MOUSE_LEFT = SIM_BUTTON_MOUSE | SIM_BUTTON_MOUSE_LEFT;
    constexpr uint16_t MOUSE_RIGHT = SIM_BUTTON_MOUSE | SIM_BUTTON_MOUSE_RIGHT;
    constexpr uint16_t MOUSE_MIDDLE = SIM_BUTTON_MOUSE | SIM_BUTTON_MOUSE_MIDDLE;
    const Case cases[] = {
        {"low before medium before high before plain", LOW | MED | HIGH | PLAIN, ALL_CLIP_FLAGS, CLIP_ATTACKLOW},
        {"medium before high", MED | HIGH | PLAIN, ALL_CLIP_FLAGS, CLIP_ATTACKMED},
        {"high before plain", HIGH | PLAIN, ALL_CLIP_FLAGS, CLIP_ATTACKHIGH},
        {"plain", PLAIN, ALL_CLIP_FLAGS, CLIP_ATTACK},
        {"low falls back to plain", LOW, FLAG_ATTACK, CLIP_ATTACK},
        {"high falls back to plain", HIGH, FLAG_ATTACK | FLAG_ATTACKMED, CLIP_ATTACK},
        {"plain falls back to medium", PLAIN, FLAG_ATTACKMED, CLIP_ATTACKMED},
        {"a fallback the pack lacks: stays", LOW, FLAG_ATTACKMED, CLIP_DEFAULT},
        {"the right button is low", MOUSE_RIGHT, ALL_CLIP_FLAGS, CLIP_ATTACKLOW},
        {"the left button is medium", MOUSE_LEFT, ALL_CLIP_FLAGS, CLIP_ATTACKMED},
        {"the middle button is high", MOUSE_MIDDLE, ALL_CLIP_FLAGS, CLIP_ATTACKHIGH},
        // A held button shapes a key's attack too.
        {"the right button turns a plain attack low", PLAIN | MOUSE_RIGHT, ALL_CLIP_FLAGS, CLIP_ATTACKLOW},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        Repack(0, STANDARD_BOX, c.flags);
        Place(0, -0.5f, 0.6f);
        Place(1, -0.5f, -0.6f);
        Hold(0, c.held);
        Step();
        // Where neither the clip nor its fallback exists, the fighter stays in CLIP_DEFAULT, which
        // is what the row with the missing fallback expects.
        EXPECT_EQ(F(0).clipIndex, c.expected);
        // An attack sound is asked for whether or not a clip was found.
        EXPECT_EQ(Sounds(0), std::vector<int>{SOUND_ATTACK});
    }
}

// Each mouse count moves the fighter by 0.005, with y turned over because it is counted downwards:
// (10, 4) gives +0.05 and -0.02. This goes straight into the position, so 0.99 becomes 1.04; the
// wall rule, which works on the velocity, does not hold it back.
TEST_F(MatchStep, MouseMovesAndAttacksForItsFighter) {
    struct Case {
        const char* name;
        int16_t mx, my;
        uint16_t buttons;
        uint8_t mouseFighter;
        float x, y;     // the fighter after, from (0.99, 0) at rest
        uint32_t clip;  // after
    };
    const Case cases[] = {
        {"carried past the wall", 10, 4, 0, 1, 1.04f, -0.02f, 0},
        {"button attacks without any key", 0, 0, SIM_BUTTON_MOUSE | SIM_BUTTON_MOUSE_LEFT, 1, 0.99f, 0.0f,
         CLIP_ATTACKMED},
        {"a button without its press is no press", 0, 0, SIM_BUTTON_MOUSE_LEFT, 1, 0.99f, 0.0f, 0},
        {"no mouse fighter", 10, 4, SIM_BUTTON_MOUSE | SIM_BUTTON_MOUSE_LEFT, 0, 0.99f, 0.0f, 0},
        {"it moves fighter 2", 10, 4, SIM_BUTTON_MOUSE | SIM_BUTTON_MOUSE_LEFT, 2, 1.04f, -0.02f,
         CLIP_ATTACKMED},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        config_.mouseFighter = c.mouseFighter;
        // With no mouse fighter this falls to fighter 1, which the row then expects to find
        // unmoved and still at rest.
        const int moved = c.mouseFighter == 2 ? 1 : 0;
        Place(moved, 0.99f, 0.0f);
        Place(1 - moved, -0.5f, 0.6f);
        // The fighter at the right faces left and the other faces right, as their places ask, so
        // the step has no reason to turn them.
        F(moved).facingLeft = true;
        F(1 - moved).facingLeft = false;
        // The movement goes into the first input even when fighter 2 is the one it moves. If the
        // second input were read instead, its 100 counts would carry the fighter 0.5 to the right.
        inputs_[0].mouseDx = c.mx;
        inputs_[0].mouseDy = c.my;
        inputs_[0].buttons = c.buttons;
        // The mouse is the machine's: fighter 2's own input has none.
        inputs_[1].mouseDx = 100;
        Step();
        EXPECT_NEAR(F(moved).positionX, c.x, 1e-6f);
        EXPECT_NEAR(F(moved).positionY, c.y, 1e-6f);
        EXPECT_EQ(F(moved).clipIndex, c.clip);
    }
}

TEST_F(MatchStep, AFighterWithoutAPackIsNeverHitNorPushedNorAnimated) {
    config_.packs[1] = nullptr;
    // Builds the start state again without the pack, so that fighter 2 begins with no box and no
    // shown clip.
    Reset();
    state_.fighter2Active = 1;  // even animated, it has nothing to play
    Place(1, 0.0f, 0.0f);
    Place(0, -0.3f, 0.0f);
    F(0).clipIndex = CLIP_ATTACK;  // the strike reaches where a body would be
    // Five obstacles from -0.05 to 0.15 cover the place where fighter 2's body would be. They rise
    // by about 0.12 in three steps, so one with a body there would be hit.
    for (int slot = 0; slot < 5; ++slot) Put(slot, -0.05f + 0.05f * slot, 0.0f);
    for (int step = 0; step < 3; ++step) {
        Step();
        // Even a clip index from the network leaves its strike harmless.
        F(1).clipIndex = CLIP_ATTACKMED;
    }
    EXPECT_EQ(F(1).health, 100.0f);
    EXPECT_EQ(F(1).velocityX, 0.0f);
    EXPECT_EQ(F(0).velocityX, 0.0f);
    EXPECT_EQ(F(1).hasBox, 0);
    EXPECT_EQ(F(1).shownClip, -1);
    int inFlight = 0;
    // Adds one for each slot still in use. All five being left means that neither fighter took
    // one.
    for (int slot = 0; slot < 5; ++slot) inFlight += state_.obstacles[slot].positionX > -2.0f;
    EXPECT_EQ(inFlight, 5);
}

TEST_F(MatchStep, BackgroundScrollsAndWrapsOnce) {
    struct Case {
        float scroll, gravity, expected;
    };
    // The wrap comes only above 4 and takes off one height: 3.99 + 0.041 - 4 is about 0.031, and 4
    // + 0.5 - 4 is 0.5. A sum of exactly 4 is left alone, so the scroll ranges up to and including
    // 4.
    const Case cases[] = {
        {3.99f, 2.45f, 3.99f + 2.45f * DT - 4.0f},
        {4.0f - 60.0f * DT, 60.0f, 4.0f},  // exactly the height stays until the next step
        {4.0f, 30.0f, 0.5f},
        {1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(testing::Message() << c.scroll << " + " << c.gravity << " / 60");
        config_.gravity = c.gravity;
        Place(0, -0.5f, -0.9f);
        Place(1, 0.5f, -0.9f);
        state_.backgroundScroll = c.scroll;
        Step();
        EXPECT_NEAR(state_.backgroundScroll, c.expected, 1e-5f);
    }
}

TEST_F(MatchStep, Fighter2ClipAdvancesOnlyWhileActive) {
    for (uint8_t active : {1, 0}) {
        StartCase();
        SCOPED_TRACE(testing::Message() << "fighter2Active " << int(active));
        state_.fighter2Active = active;
        // A clip with no passes is over at once.
        packs_[0].clips[CLIP_ATTACK].loopCount = 0;
        // Both packs get the clip that ends at once. Fighter 1 returns to rest in both rows, so
        // the row with the flag off shows that the flag holds back fighter 2 alone.
        packs_[1].clips[CLIP_ATTACK].loopCount = 0;
        F(0).clipIndex = CLIP_ATTACK;
        F(1).clipIndex = CLIP_ATTACK;
        Step();
        EXPECT_EQ(F(0).clipIndex, uint32_t(CLIP_DEFAULT));
        EXPECT_EQ(F(1).clipIndex, active ? uint32_t(CLIP_DEFAULT) : uint32_t(CLIP_ATTACK));
    }
}

// Zero already counts as down, and the check comes after the hits of the same step: 5 - 10 = -5
// decides the match at once, not a step later.
TEST_F(MatchStep, DecidedOnceAFighterHasNoHealthLeft) {
    struct Case {
        const char* name;
        float health1, health2;
        bool hit1;  // an obstacle sits where fighter 1 will be
        bool decided;
    };
    const Case cases[] = {
        {"nobody down", 100.0f, 100.0f, false, false},
        {"fighter 2 at exactly 0", 100.0f, 0.0f, false, true},
        {"fighter 1 taken below 0 by a hit", 5.0f, 100.0f, true, true},
        {"a little health left", 0.5f, 100.0f, false, false},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        F(0).health = c.health1;
        F(1).health = c.health2;
        if (c.hit1) Put(0, -0.5f, 0.0f);
        Step();
        EXPECT_EQ(events_.decided, c.decided);
    }
}

// --- The computer opponent ---------------------------------------------------

class MatchComputer : public SimTest {
protected:
    // The mode is set before Reset so the state is built for it, and the timer and the choice
    // after, because Reset writes them. The fixture also runs this ahead of each test: the last
    // one below expects the 100 without calling StartCase itself.
    void StartCase() override {
        SimTest::StartCase();
        config_.playMode = PLAYMODE_COMPUTER;
        Reset();
        state_.decisionTimer = 100.0f;  // no new choice unless a case wants one
        state_.aiChoice = 0;
    }
    // Fighter 2's directions the computer holds, as "LRUD" letters.
    static std::string Letters(uint16_t buttons) {
        // The letters come in a fixed order whatever was pressed first, so left with down is
        // always "LD" and a plain string comparison will do.
        std::string out;
        if (buttons & L) out += 'L';
        if (buttons & R) out += 'R';
        if (buttons & U) out += 'U';
        if (buttons & D) out += 'D';
        return out;
    }
};

// Up to 0.25 apart in height counts as level, and then only left or right is held; up to 0.2 apart
// sideways counts as close, and then only up or down. Beyond both, two directions are held.
// Retreat holds the exact opposite of approach, and choice 0 holds nothing.
TEST_F(MatchComputer, EachRegionHoldsTowardOrAway) {
    struct Case {
        float x1, y1, x2, y2;
        const char* toward;
        const char* away;
    };
    // Fighter 1 around fighter 2, far enough that no attack is tried.
    const Case cases[] = {
        {-0.5f, -0.5f, 0.0f, 0.0f, "LD", "RU"},  // left and below
        {-0.5f, 0.5f, 0.0f, 0.0f, "LU", "RD"},   // left and above
        {0.5f, -0.5f, 0.0f, 0.0f, "RD", "LU"},   // right and below
        {0.5f, 0.5f, 0.0f, 0.0f, "RU", "LD"},    // right and above
        {-0.5f, 0.0f, 0.5f, 0.0f, "L", "R"},     // left, level (the match start)
        {-0.5f, 0.25f, 0.0f, 0.0f, "L", "R"},    // on the edge of level
        {0.5f, -0.25f, 0.0f, 0.0f, "R", "L"},    // right, level
        {0.1f, 0.5f, 0.0f, 0.0f, "U", "D"},      // above, close
        {0.1f, -0.5f, 0.0f, 0.0f, "D", "U"},     // below, close
        {0.2f, -0.5f, 0.0f, 0.0f, "D", "U"},     // on the edge of close
        {0.0f, 0.0f, 0.0f, 0.0f, "", ""},        // same place: nothing at all
    };
    for (const Case& c : cases) {
        for (int choice : {1, -1, 0}) {
            StartCase();
            SCOPED_TRACE(testing::Message() << "fighter 1 at (" << c.x1 << ", " << c.y1 << "), fighter 2 at ("
                                            << c.x2 << ", " << c.y2 << "), choice " << choice);
            Place(0, c.x1, c.y1);
            Place(1, c.x2, c.y2);
            state_.aiChoice = choice;
            // Asked before Step, because the step moves the fighters and runs the timer on;
            // afterwards the answer would be about another state.
            const SimInput held = ComputerInput(state_, config_);
            const char* expected = choice == 1 ? c.toward : choice == -1 ? c.away : "";
            EXPECT_EQ(Letters(held.buttons), expected);
            EXPECT_EQ(held.buttons & ~(L | R | U | D), 0);
            EXPECT_EQ(held.mouseDx, 0);
            // Asking changes nothing; the step holds the same and moves fighter 2 by it.
            EXPECT_EQ(state_.decisionTimer, 100.0f);
            Step();
            // On the same spot the computer does no steering at all, so its timer stands still as
            // well.
            const bool samePlace = c.x1 == c.x2 && c.y1 == c.y2;
            // The timer runs on every steering step, holding included.
            EXPECT_NEAR(state_.decisionTimer, samePlace ? 100.0f : 100.0f - DT, 1e-4f);
            // Works out the velocity from the buttons just read, so the step is checked against
            // ComputerInput itself. "LD" gives -1 and -1, each scaled by 0.7071 and by 0.5: about
            // -0.354 both ways.
            const float dvx = (held.buttons & L) ? -1.0f : (held.buttons & R) ? 1.0f : 0.0f;
            const float dvy = (held.buttons & U) ? 1.0f : (held.buttons & D) ? -1.0f : 0.0f;
            const float norm = dvx != 0 && dvy != 0 ? 0.70710678f : 1.0f;
            EXPECT_NEAR(F(1).velocityX, 0.5f * dvx * norm, 1e-6f);
            EXPECT_NEAR(F(1).velocityY, 0.5f * dvy * norm, 1e-6f);
        }
    }
}

// The computer presses keys, not directions, so a key bound to both fighters acts for both. When
// it approaches to the left, fighter 1 attacks; when it retreats to the right, fighter 1 goes into
// DAMAGE.
TEST_F(MatchComputer, ItsKeysAreHeldForEveryBindingOnThem) {
    // Fighter 2's left is fighter 1's attack key and its right the damage key.
    config_.keys[1].left = config_.keys[0].attack;
    config_.keys[1].right = 37;
    struct Case {
        int choice;
        uint32_t clip1;
    };
    for (const Case& c : {Case{1, CLIP_ATTACK}, Case{-1, CLIP_DAMAGE}}) {
        StartCase();
        // Bound again after StartCase, so the row has the shared keys whatever StartCase puts into
        // the config.
        config_.keys[1].left = config_.keys[0].attack;
        config_.keys[1].right = 37;
        SCOPED_TRACE(testing::Message() << "choice " << c.choice);
        Place(0, -0.5f, 0.0f);  // level, to the left: approach holds left, retreat right
        Place(1, 0.5f, 0.0f);
        state_.aiChoice = c.choice;
        Step();
        EXPECT_EQ(F(0).clipIndex, c.clip1);
    }
}

TEST_F(MatchComputer, TimerExpiryDrawsANewChoiceThatActsAtOnce) {
    // Approach (2 s) or retreat / hold (0.5 s); after an expiry in the middle
    // of an approach, the new choice acts in the same step.
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        StartCase();
        Reset(seed);
        state_.aiChoice = 1;
        // Less than one step of 1/60, so the running approach presses left once more and then its
        // time is up within this step.
        state_.decisionTimer = 0.005f;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Place(0, -0.5f, 0.0f);  // toward is left, away right
        Place(1, 0.5f, 0.0f);
        // The draw lies in the coming step, yet the answer must already include it. The checks
        // below match it with the choice the step really makes, so both have to draw the same
        // value from the same generator state.
        const SimInput held = ComputerInput(state_, config_);
        Step();
        seen.insert(state_.aiChoice);
        switch (state_.aiChoice) {
            case 1:
                // A new approach keeps its full 2 seconds, while retreat and hold have already
                // lost one tick of their 0.5. Left was pressed by the old approach in every case,
                // so a retreat shows both directions.
                EXPECT_EQ(state_.decisionTimer, 2.0f);
                EXPECT_EQ(Letters(held.buttons), "L");
                break;
            case -1:  // a second press: retreat held too, its tick taken
                EXPECT_NEAR(state_.decisionTimer, 0.5f - DT, 1e-6f);
                EXPECT_EQ(Letters(held.buttons), "LR");
                break;
            case 0:
                EXPECT_NEAR(state_.decisionTimer, 0.5f - DT, 1e-6f);
                EXPECT_EQ(Letters(held.buttons), "L");
                break;
            default:
                ADD_FAILURE() << "choice " << state_.aiChoice;
        }
    }
    // Each seed gives one draw, and across the 300 of them all three choices must turn up, so none
    // of the branches above goes untested.
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1}));
}

// The place of fighter 1 picks the attack: level gives medium, below gives low and above gives
// high, each with plain as its fallback. Low and high also need some sideways distance. Where
// nothing fits or the pack has no clip for it, the computer stays silent, unlike fighter 1's key,
// which asks for its sound anyway.
TEST_F(MatchComputer, AttacksOnlyWhenCloseAndAsksForItsSound) {
    struct Case {
        const char* name;
        float x2, y2;      // fighter 1 at the origin
        uint32_t flags;    // fighter 2's clips
        int expectedClip;  // -1: never attacks
    };
    constexpr uint32_t PLAIN = FLAG_ATTACK | FLAG_DAMAGE;
    const Case cases[] = {
        {"0.3 apart, level", 0.3f, 0.0f, ALL_CLIP_FLAGS, CLIP_ATTACKMED},
        {"0.3 apart, level, no ATTACKMED", 0.3f, 0.0f, PLAIN, CLIP_ATTACK},
        {"0.35 apart: out of reach", 0.35f, 0.0f, ALL_CLIP_FLAGS, -1},
        {"fighter 1 off to the side and below", 0.2f, 0.15f, ALL_CLIP_FLAGS, CLIP_ATTACKLOW},
        {"below, no ATTACKLOW", 0.2f, 0.15f, PLAIN, CLIP_ATTACK},
        {"fighter 1 off to the side and above", -0.2f, -0.15f, ALL_CLIP_FLAGS, CLIP_ATTACKHIGH},
        {"above, no ATTACKHIGH", -0.2f, -0.15f, PLAIN, CLIP_ATTACK},
        {"straight above: no attack fits", 0.0f, -0.2f, ALL_CLIP_FLAGS, -1},
        {"in line and level: no attack fits", 0.0f, 0.05f, ALL_CLIP_FLAGS, -1},
        {"no attack clip at all", 0.3f, 0.0f, FLAG_DAMAGE, -1},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        Repack(1, STANDARD_BOX, c.flags);
        // A fixed seed makes the number of attacks the same on every run.
        Reset(3);
        int attacks = 0;
        const int steps = 2000;
        for (int step = 0; step < steps; ++step) {
            // Timer, places and clip are put back before every step, so each one is a fresh try
            // under the same conditions and only the generator moves on.
            state_.decisionTimer = 100.0f;
            Place(0, 0.0f, 0.0f);
            Place(1, c.x2, c.y2);
            // Even a clip of its own is cut short by the attack.
            F(1).clipIndex = CLIP_DAMAGE;
            Step();
            // Still in DAMAGE means that no attack was made in this step, and then no sound may be
            // asked for either.
            if (F(1).clipIndex == uint32_t(CLIP_DAMAGE)) {
                EXPECT_EQ(Sounds(1), std::vector<int>{});
                continue;
            }
            ++attacks;
            EXPECT_EQ(int(F(1).clipIndex), c.expectedClip);
            EXPECT_EQ(Sounds(1), std::vector<int>{SOUND_ATTACK});
        }
        if (c.expectedClip < 0) {
            EXPECT_EQ(attacks, 0);
        } else {  // 8 in 100
            // At 8 in 100, 2000 steps give about 160 attacks. The bounds of 80 and 240 leave wide
            // room for chance and still catch a rate that is halved or doubled.
            EXPECT_GT(attacks, steps * 4 / 100);
            EXPECT_LT(attacks, steps * 12 / 100);
        }
    }
}

// The choice is to approach and the fighters stand a full unit apart, so in the computer's mode
// fighter 2 would move left at 0.5. In the local mode no button is held, and the timer does not
// run either.
TEST_F(MatchComputer, NoOpponentOutsideItsPlayMode) {
    config_.playMode = PLAYMODE_LOCAL;
    state_.aiChoice = 1;
    Place(0, -0.5f, 0.0f);
    Place(1, 0.5f, 0.0f);
    EXPECT_EQ(ComputerInput(state_, config_).buttons, 0);
    Step();
    EXPECT_EQ(F(1).velocityX, 0.0f);
    EXPECT_EQ(state_.decisionTimer, 100.0f);
}

}  // namespace
}  // namespace sim_test
