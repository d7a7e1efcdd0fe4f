// The physics step: air control, obstacles, hits, pushes, walls, facing,
// attacks, taunts and the mouse.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "test_match_fixture.h"

namespace match_test {
namespace {

// Checks StepPhysics through the globals it works on: fighters, match, settings, input and paused.
// Table-driven tests call StartCase for each case, because the previous one has changed those
// globals, then write in what the case needs, step, and read the globals back. The step chooses
// clips and sounds but neither plays a sound nor moves a clip to its next frame, so the tests
// compare clip indices and pointers. Most steps last 0.01 s, and cases that depend on time set
// their own.
class MatchPhysics : public MatchTest {};

// Any number other than 1 gives fighter 2. Callers use 3 - n for the opponent: 3 - 1 is 2 and 3 -
// 2 is 1.
Fighter& FighterNo(int n) { return n == 1 ? fighter1 : fighter2; }

// The step is added to the velocity once per call and is not scaled by the frame time, so even a
// frame of 0 s changes the velocity. A diagonal is normalised to keep its length: with air control
// 0.5, left and up give -0.35355 and 0.35355 instead of 0.5 on each axis.
TEST_F(MatchPhysics, AirControlAddsAFixedStepPerHeldDirection) {
    // Each direction is its own bit, so a case can hold several keys at once, as in L | U.
    enum Dir { L = 1, R = 2, U = 4, D = 8 };
    struct Case {
        int held;
        float dt;
        float dvx, dvy;  // in units of AIRCONTROL
    };
    const Case cases[] = {
        {0, 0.01f, 0, 0},
        {L, 0.01f, -1, 0},
        {R, 0.5f, 1, 0},  // the step does not grow with the frame time
        {U, 0.01f, 0, 1},
        {D, 0.0f, 0, -1},
        {L | U, 0.01f, -0.70710678f, 0.70710678f},
        {R | D, 0.01f, 0.70710678f, -0.70710678f},
        {L | R, 0.01f, 0, 0},
        {U | D, 0.01f, 0, 0},
        {L | R | U, 0.01f, 0, 1},  // cancelled axis: nothing to normalise
        {L | R | U | D, 0.01f, 0, 0},
    };
    // Fighter 2 steers with its own keys in every play mode, the computer's included.
    settings.playMode = PLAYMODE_COMPUTER;
    for (int n : {1, 2}) {
        for (const Case& c : cases) {
            StartCase();
            // StartCase has just put the play mode back to local, so the computer mode must be set
            // again for each case.
            settings.playMode = PLAYMODE_COMPUTER;
            SetFrame(10.0f, c.dt);
            Fighter& f = FighterNo(n);
            // The fighters stand diagonally apart and away from the walls, so that nothing but the
            // held keys changes a velocity.
            PlaceFighter(&fighter1, -0.5f, -0.5f);
            PlaceFighter(&fighter2, 0.5f, 0.5f);
            if (c.held & L) Hold(f.keys.left);
            if (c.held & R) Hold(f.keys.right);
            if (c.held & U) Hold(f.keys.up);
            if (c.held & D) Hold(f.keys.down);
            StepPhysics();
            SCOPED_TRACE(testing::Message() << "fighter " << n << " keys " << c.held);
            EXPECT_NEAR(f.velocityX, 0.5f * c.dvx, 1e-6f);
            EXPECT_NEAR(f.velocityY, 0.5f * c.dvy, 1e-6f);
            Fighter& other = FighterNo(3 - n);
            EXPECT_EQ(other.velocityX, 0.0f);
            EXPECT_EQ(other.velocityY, 0.0f);
        }
    }
}

// A fighter about to cross a wall has its velocity replaced by a small one pointing inward, and
// the same step already moves it with that. From 0.99 at speed 3 it would reach 1.05 in 0.02 s;
// instead the velocity becomes -0.001 and the position 0.99 - 0.00002 = 0.98998.
TEST_F(MatchPhysics, WallsStopAFighterJustInside) {
    struct Case {
        int fighter;
        bool vertical;
        float position, velocity, dt;
        float velocityAfter, positionAfter;
    };
    const Case cases[] = {
        {1, false, 0.99f, 3.0f, 0.02f, -0.001f, 0.98998f},
        {1, false, -0.99f, -3.0f, 0.02f, 0.001f, -0.98998f},
        {2, true, 0.99f, 3.0f, 0.02f, -0.001f, 0.98998f},
        {2, true, -0.99f, -3.0f, 0.02f, 0.001f, -0.98998f},
        {1, true, 0.5f, 1.0f, 0.02f, 1.0f, 0.52f},  // inside: untouched
    };
    for (const Case& c : cases) {
        StartCase();
        SetFrame(10.0f, c.dt);
        PlaceFighter(&fighter1, -0.5f, 0.0f);
        PlaceFighter(&fighter2, 0.5f, 0.0f);
        Fighter& f = FighterNo(c.fighter);
        // References pick the axis under test, so one body serves both walls of both axes. The
        // other axis keeps the zero velocity from PlaceFighter.
        float& position = c.vertical ? f.positionY : f.positionX;
        float& velocity = c.vertical ? f.velocityY : f.velocityX;
        position = c.position;
        velocity = c.velocity;
        StepPhysics();
        SCOPED_TRACE(testing::Message() << "fighter " << c.fighter << " at " << c.position);
        EXPECT_NEAR(velocity, c.velocityAfter, 1e-6f);
        EXPECT_NEAR(position, c.positionAfter, 1e-6f);
    }
}

// Each hit costs 10 health, frees the obstacle's slot and enters clip 5, the DAMAGE clip, if the
// character has one. The two fighters differ on purpose: fighter 1 takes at most one hit per step
// and none while in DAMAGE, whereas fighter 2 takes every obstacle that touches it, in DAMAGE or
// not.
TEST_F(MatchPhysics, ObstacleHits) {
    struct Slot {
        float x, y;
    };
    struct Case {
        const char* name;
        int fighter;
        uint32_t flags;       // the fighter's clips
        uint32_t clipBefore;
        float velocityX;      // the fighter sits at (0.3, 0) moving at this speed
        float dt;
        std::vector<Slot> slots;
        float healthAfter;
        std::vector<bool> freed;
        uint32_t clipAfter;
    };
    // The speeds bring the fighter from 0.3 to the centre within the step: -30 * 0.01 and -6 *
    // 0.05 are both -0.3. In the rising case the obstacle climbs by 0.1225, from -0.2 to -0.0775.
    const Case cases[] = {
        {"one obstacle on the body", 1, ALL_CLIP_FLAGS, 0, -30.0f, 0.01f, {{0.0f, 0.0f}}, 90.0f, {true}, 5},
        {"fighter 1: only the first of two", 1, ALL_CLIP_FLAGS, 0, -30.0f, 0.01f,
         {{0.0f, 0.0f}, {0.1f, 0.0f}}, 90.0f, {true, false}, 5},
        {"fighter 2: both of two", 2, ALL_CLIP_FLAGS, 0, -30.0f, 0.01f, {{0.0f, 0.0f}, {0.1f, 0.0f}},
         80.0f, {true, true}, 5},
        {"fighter 1 in DAMAGE is not hit", 1, ALL_CLIP_FLAGS, 5, -30.0f, 0.01f, {{0.0f, 0.0f}}, 100.0f,
         {false}, 5},
        {"fighter 2 in DAMAGE is hit", 2, ALL_CLIP_FLAGS, 5, -30.0f, 0.01f, {{0.0f, 0.0f}}, 90.0f, {true},
         5},
        // The test uses where the fighter will be, not where it is.
        {"at rest it is not there yet", 1, ALL_CLIP_FLAGS, 0, 0.0f, 0.01f, {{0.0f, 0.0f}}, 100.0f,
         {false}, 0},
        // Obstacles rise before they are tested: -0.2 + 2.45 * 0.05 reaches the body.
        {"rises into the body this frame", 1, ALL_CLIP_FLAGS, 0, -6.0f, 0.05f, {{0.0f, -0.2f}}, 90.0f,
         {true}, 5},
        // Without a DAMAGE clip nothing shields fighter 1, yet it takes one hit a frame.
        {"fighter 1 without DAMAGE clip", 1, FLAG_ATTACK | FLAG_ATTACKMED, 0, -30.0f, 0.01f,
         {{0.0f, 0.0f}, {0.1f, 0.0f}}, 90.0f, {true, false}, 0},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        SetFrame(10.0f, c.dt);
        Fighter& f = FighterNo(c.fighter);
        Fighter& other = FighterNo(3 - c.fighter);
        // This resets the clip index to the default, so it has to come before clipBefore is
        // written.
        GiveTestCharacter(&f, c.fighter - 1, STANDARD_BOX, c.flags);
        // The opponent waits up in a corner, clear of all the obstacles, so its health must stay
        // at 100.
        PlaceFighter(&other, 0.8f, 0.8f);
        PlaceFighter(&f, 0.3f, 0.0f);
        // PlaceFighter zeroes the velocity, so the speed is set after it.
        f.velocityX = c.velocityX;
        f.clipIndex = c.clipBefore;
        for (size_t i = 0; i < c.slots.size(); ++i) PutObstacle(int(i), c.slots[i].x, c.slots[i].y);
        StepPhysics();
        EXPECT_EQ(c.fighter == 1 ? fighter1.health : fighter2.health, c.healthAfter);
        EXPECT_EQ(c.fighter == 1 ? fighter2.health : fighter1.health, 100.0f);
        EXPECT_EQ(f.clipIndex, c.clipAfter);
        for (size_t i = 0; i < c.freed.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "slot " << i);
            if (c.freed[i]) {
                EXPECT_EQ(match.obstacles[i].positionX, FREE_SLOT);
                EXPECT_EQ(match.obstacles[i].positionY, FREE_SLOT);
            } else {
                // A slot in use has an x greater than FREE_SLOT. Its height is left unchecked,
                // since gravity has moved it.
                EXPECT_GT(match.obstacles[i].positionX, FREE_SLOT);
            }
        }
    }
}

TEST_F(MatchPhysics, AHitPicksADamageSound) {
    // These are made before StartCase resets the stub, so inside the loop they serve only as
    // pointers to compare; the step picks a sound and leaves the playing to UpdateFrame.
    PlatSegment* one[] = {FakeSegment(1)};
    PlatSegment* three[] = {FakeSegment(2), FakeSegment(3), FakeSegment(4)};
    for (uint32_t count : {0u, 1u, 3u}) {
        StartCase();
        SCOPED_TRACE(testing::Message() << count << " DAMAGE sounds");
        PlaceFighter(&fighter1, 0.0f, 0.0f);
        // A count of 0 also selects the longer list, but assigns an empty range from it, so the
        // fighter has no DAMAGE sounds and must end with none pending.
        PlatSegment* const* list = count == 1 ? one : three;
        Sounds(fighter1, SOUND_DAMAGE).assign(list, list + count);
        PutObstacle(0, 0.0f, 0.0f);
        StepPhysics();
        ASSERT_EQ(fighter1.health, 90.0f);
        if (count == 0) {
            EXPECT_EQ(fighter1.pendingSound, nullptr);
        } else {
            // find returns the end of the range when nothing matches, so any other result means
            // the pending sound came from this fighter's list. Which one it is depends on rand.
            EXPECT_NE(std::find(list, list + count, fighter1.pendingSound), list + count);
        }
    }
}

TEST_F(MatchPhysics, DamageKeyEntersDamageWithoutCostingHealth) {
    PlatSegment* sounds[] = {FakeSegment(5)};
    Sounds(fighter1, SOUND_DAMAGE).assign(sounds, sounds + 1);
    // Code 37 is in neither fighter's bindings from StartCase, so no steering, attack or taunt key
    // is held here.
    Hold(37);
    StepPhysics();
    EXPECT_EQ(fighter1.clipIndex, uint32_t(CLIP_DAMAGE));
    EXPECT_EQ(fighter1.pendingSound, sounds[0]);
    EXPECT_EQ(fighter1.health, 100.0f);

    // Held on in DAMAGE it does not pick the sound again.
    fighter1.pendingSound = nullptr;
    // The pending sound was cleared by hand, because StepPhysics leaves it set; a second pick
    // would therefore be visible.
    StepPhysics();
    EXPECT_EQ(fighter1.pendingSound, nullptr);
}

// With the last spawn at 3 and an interval of 1, the first one falls due at 4. Frames run from 0
// to 7.5 s, which leaves room for spawns near 4, 5, 6 and 7 but not for a fifth at 8.
TEST_F(MatchPhysics, SpawnsOnePerIntervalFromTheFirstAtFour) {
    PlaceFighter(&fighter1, -0.5f, 0.0f);
    PlaceFighter(&fighter2, 0.5f, 0.0f);
    settings.gravity = 0.0f;  // keep every spawn in its slot
    match.lastSpawnTime = 3.0f;
    match.spawnInterval = 1.0f;
    std::srand(7);
    std::vector<float> spawnTimes;
    for (int frame = 0; frame <= 750; ++frame) {
        SetFrame(frame * 0.01f, 0.01f);
        const float before = match.lastSpawnTime;
        StepPhysics();
        // A spawn is recognised by the change in lastSpawnTime, which the step sets to the current
        // time.
        if (match.lastSpawnTime != before) spawnTimes.push_back(match.currentTime);
    }
    ASSERT_EQ(spawnTimes.size(), 4u);  // at 4, 5, 6, 7
    EXPECT_GE(spawnTimes[0], 4.0f);
    // The small margins here and below allow for rounding: a float difference just under 1 puts a
    // spawn off to the next frame, 0.01 s later.
    EXPECT_LT(spawnTimes[0], 4.02f);
    for (size_t i = 1; i < spawnTimes.size(); ++i)
        EXPECT_GE(spawnTimes[i] - spawnTimes[i - 1], 0.999f);
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        EXPECT_GE(match.obstacles[slot].positionX, -1.0f);  // inside the play area
        EXPECT_LE(match.obstacles[slot].positionX, 1.0f);
        // The exact comparison works because gravity is 0, so the obstacle has not risen from its
        // starting height. Only x tells a taken slot from a free one at this point.
        EXPECT_EQ(match.obstacles[slot].positionY, FREE_SLOT);  // enters from below
    }
    EXPECT_EQ(match.obstacles[4].positionX, FREE_SLOT);
}

TEST_F(MatchPhysics, SpawnPlacesAcrossThePlayArea) {
    // Many spawns: every one inside -1 .. 1 whatever the C library's RAND_MAX,
    // and not all bunched on one side.
    std::srand(11);
    // Both start beyond the possible range on the opposite side, so the first spawn replaces them
    // both.
    float lowest = 2.0f, highest = -2.0f;
    for (int i = 0; i < 200; ++i) {
        // Freeing slot 0 makes the next spawn land there again, and a last spawn at 0 against a
        // current time of 10 makes one due in every step.
        match.obstacles[0].positionX = FREE_SLOT;
        match.lastSpawnTime = 0.0f;
        StepPhysics();
        lowest = std::min(lowest, match.obstacles[0].positionX);
        highest = std::max(highest, match.obstacles[0].positionX);
    }
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LE(highest, 1.0f);
    // If the places are spread evenly, about a quarter of the 200 spawns, some 50, fall below -0.5
    // and as many above 0.5, so a failure by chance is next to impossible.
    EXPECT_LT(lowest, -0.5f);
    EXPECT_GT(highest, 0.5f);
}

// A slot is free only when its x equals FREE_SLOT exactly, so an obstacle at -1.9999 still holds
// its slot and the spawn goes to slot 1.
TEST_F(MatchPhysics, SpawnTakesTheFirstSlotAtExactlyMinusTwo) {
    match.lastSpawnTime = 0.0f;
    settings.gravity = 0.0f;
    PutObstacle(0, -1.9999f, 1.5f);  // in use although far left
    StepPhysics();
    EXPECT_EQ(match.obstacles[0].positionX, -1.9999f);
    EXPECT_GT(match.obstacles[1].positionX, FREE_SLOT);
    EXPECT_EQ(match.lastSpawnTime, match.currentTime);

    // Every slot taken: nothing changes, and the next frame tries again.
    for (int slot = 0; slot < OBSTACLE_SLOTS; ++slot) PutObstacle(slot, 0.9f, -1.5f);
    match.lastSpawnTime = 0.0f;
    StepPhysics();
    // The spawn time advances only when an obstacle was placed. If it moved here too, a full table
    // would cost a whole interval instead of one frame.
    EXPECT_EQ(match.lastSpawnTime, 0.0f);
    // Slot 31 is now the only free one, so the search has to pass over all the slots before it.
    match.obstacles[31].positionX = FREE_SLOT;
    StepPhysics();
    EXPECT_EQ(match.lastSpawnTime, match.currentTime);
    EXPECT_GT(match.obstacles[31].positionX, FREE_SLOT);
}

// Reaching the limit is enough to leave: 1.5 + 1.0 * 0.5 is exactly 2 and frees the slot. 1.99 +
// 0.0245 passes it, while 1.9 + 0.0245 = 1.9245 stays in flight.
TEST_F(MatchPhysics, ObstacleLeavesAtHeightTwo) {
    struct Case {
        float y, gravity, dt;
        bool gone;
    };
    const Case cases[] = {
        {1.5f, 1.0f, 0.5f, true},   // reaches exactly 2
        {1.99f, 2.45f, 0.01f, true},
        {1.9f, 2.45f, 0.01f, false},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(testing::Message() << "from " << c.y);
        settings.gravity = c.gravity;
        SetFrame(10.0f, c.dt);
        PlaceFighter(&fighter1, -0.5f, -0.5f);
        PlaceFighter(&fighter2, 0.5f, -0.5f);
        PutObstacle(3, 0.9f, c.y);
        StepPhysics();
        if (c.gone) {
            EXPECT_EQ(match.obstacles[3].positionX, FREE_SLOT);
            EXPECT_EQ(match.obstacles[3].positionY, FREE_SLOT);
        } else {
            EXPECT_EQ(match.obstacles[3].positionX, 0.9f);
            EXPECT_NEAR(match.obstacles[3].positionY, c.y + c.gravity * c.dt, 1e-6f);
        }
    }
}

// A push adds 0.7 to the target's velocity in the direction the attacker faces, and only in an
// attack clip; clips 0 and 5 push nothing. In the cases with the target behind, the same step also
// turns the fighters round, yet no push may come of it.
TEST_F(MatchPhysics, AttackerPushesTheTargetItReaches) {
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
        {"facing right, target in reach", 1, false, 1, 0.3f, 0.0f, false, 0.7f},
        {"facing right, target behind", 1, false, 1, -0.3f, 0.0f, false, 0.0f},
        {"facing right, target above the strike", 1, false, 1, 0.3f, 0.5f, false, 0.0f},
        {"facing right, resting clip", 1, false, 0, 0.3f, 0.0f, false, 0.0f},
        {"facing right, DAMAGE clip", 1, false, 5, 0.3f, 0.0f, false, 0.0f},
        {"facing right, low attack clip", 1, false, 4, 0.3f, 0.0f, false, 0.7f},
        {"facing left, target in reach", 1, true, 1, -0.3f, 0.0f, false, -0.7f},
        {"facing left, target behind", 1, true, 1, 0.3f, 0.0f, false, 0.0f},
        // A body wider than the strike also passes the push-right test; facing
        // left, the push still goes left.
        {"facing left, wide target", 1, true, 1, -0.1f, 0.0f, true, -0.7f},
        {"fighter 2 facing left pushes fighter 1", 2, true, 3, -0.3f, 0.0f, false, -0.7f},
        {"fighter 2 facing right pushes fighter 1", 2, false, 3, 0.3f, 0.0f, false, 0.7f},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        Fighter& attacker = FighterNo(c.attacker);
        Fighter& target = FighterNo(3 - c.attacker);
        attacker.facingLeft = c.facingLeft;
        target.facingLeft = !c.facingLeft;
        // The fixture counts characters from 0 and FighterNo counts from 1, so the target 3 -
        // attacker has index 2 - attacker.
        GiveTestCharacter(&target, 2 - c.attacker, c.wideTarget ? WIDE_BOX : STANDARD_BOX);
        ChooseBoxOrientation(&attacker, c.facingLeft);
        PlaceFighter(&attacker, 0.0f, 0.0f);
        PlaceFighter(&target, c.targetX, c.targetY);
        // Writing the clip directly puts the attacker in mid-attack without a key, so the push is
        // tested apart from the attack rules.
        attacker.clipIndex = c.attackerClip;
        StepPhysics();
        EXPECT_NEAR(target.velocityX, c.pushed, 1e-6f);
        EXPECT_EQ(attacker.velocityX, 0.0f);
    }
}

// Fighter 1 faces left once it stands to the right of fighter 2, and fighter 2 always gets the
// opposite. The comparison is strict: at equal x both keep the facing they had.
TEST_F(MatchPhysics, FacingSwapsBothFightersAndTheirBoxes) {
    struct Case {
        const char* name;
        float x1, x2;
        bool startMirrored;  // fighter 1's quad before the step
        bool shared;         // fighter 2 plays fighter 1's clips
        bool f1Mirrored;     // after
        bool f1BoxesMirrored, f2BoxesMirrored;
    };
    const Case cases[] = {
        {"fighter 1 passes to the right", 0.6f, 0.5f, false, false, true, true, false},
        {"fighter 1 passes to the left", -0.6f, -0.5f, true, false, false, false, true},
        {"level: no change", 0.5f, 0.5f, false, false, false, false, true},
        {"no pass: no change", -0.5f, 0.5f, false, false, false, false, true},
        // Shared clips end with the orientation written for fighter 2.
        {"shared, passing right", 0.6f, 0.5f, false, true, true, false, false},
        {"shared, passing left", -0.6f, -0.5f, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        fighter1.facingLeft = c.startMirrored;
        fighter2.facingLeft = !c.startMirrored;
        // Sharing must be set up before the orientations are chosen, since those are written into
        // the clips. Both fighters then reach the same clip objects, and the later write for
        // fighter 2 decides for both.
        if (c.shared) fighter2.character = fighter1.character;
        ChooseBoxOrientation(&fighter1, c.startMirrored);
        ChooseBoxOrientation(&fighter2, !c.startMirrored);
        const FrameBox* box1 = fighter1.currentBox;
        const FrameBox* box2 = fighter2.currentBox;
        PlaceFighter(&fighter1, c.x1, 0.0f);
        PlaceFighter(&fighter2, c.x2, 0.0f);
        StepPhysics();
        EXPECT_EQ(fighter1.facingLeft, c.f1Mirrored);
        EXPECT_EQ(fighter2.facingLeft, !c.f1Mirrored);
        // The turn has to reach every clip, not just the one playing, or a later clip would start
        // with its boxes the wrong way round.
        for (int clip = 0; clip < CLIP_COUNT; ++clip) {
            SCOPED_TRACE(testing::Message() << "clip " << clip);
            AnimationClip* a = ClipOf(fighter1, clip);
            AnimationClip* b = ClipOf(fighter2, clip);
            EXPECT_EQ(a->activeBoxes, c.f1BoxesMirrored ? a->mirroredBoxes.data() : a->boxes.data());
            EXPECT_EQ(b->activeBoxes, c.f2BoxesMirrored ? b->mirroredBoxes.data() : b->boxes.data());
        }
        // The frame's boxes follow at the next clip advance, not here.
        EXPECT_EQ(fighter1.currentBox, box1);
        EXPECT_EQ(fighter2.currentBox, box2);
    }
}

// A character with only the default and ATTACK clips holds null for the others, so the turn must
// test each pointer before writing to it. The last check confirms that such a gap really was
// there.
TEST_F(MatchPhysics, FacingSkipsClipsTheCharacterLacks) {
    GiveTestCharacter(&fighter1, 0, STANDARD_BOX, FLAG_ATTACK);
    PlaceFighter(&fighter1, 0.6f, 0.0f);
    StepPhysics();
    EXPECT_TRUE(fighter1.facingLeft);
    EXPECT_EQ(ClipOf(fighter1, CLIP_DEFAULT)->activeBoxes,
              ClipOf(fighter1, CLIP_DEFAULT)->mirroredBoxes.data());
    EXPECT_EQ(ClipOf(fighter1, CLIP_ATTACKLOW), nullptr);
}

// In 0.1 s a speed of 1 moves fighter 1 from -0.5 to -0.4, and -2 takes its height from 0 to -0.2.
TEST_F(MatchPhysics, MotionAddsVelocityTimesFrameTime) {
    SetFrame(10.0f, 0.1f);
    PlaceFighter(&fighter1, -0.5f, 0.0f);
    fighter1.velocityX = 1.0f;
    fighter1.velocityY = -2.0f;
    PlaceFighter(&fighter2, 0.5f, 0.0f);
    fighter2.velocityX = -1.0f;
    StepPhysics();
    EXPECT_NEAR(fighter1.positionX, -0.4f, 1e-6f);
    EXPECT_NEAR(fighter1.positionY, -0.2f, 1e-6f);
    EXPECT_NEAR(fighter2.positionX, 0.4f, 1e-6f);
    EXPECT_EQ(fighter1.velocityX, 1.0f);  // never damped
    EXPECT_EQ(fighter2.velocityX, -1.0f);
}

// Attacking needs the resting clip, while a taunt is refused only in DAMAGE or with sound off.
// Fighter 2's attack and taunt keys work in local mode but not against the computer, although its
// direction keys still steer it there.
TEST_F(MatchPhysics, AttackAndTauntKeysObeyClipAndPlayMode) {
    PlatSegment* taunts[] = {FakeSegment(6)};
    struct Case {
        const char* name;
        int fighter;
        PlayMode mode;
        uint32_t clip;
        bool taunt;  // else the attack key
        int playSound;
        bool attacks, taunts;
    };
    const Case cases[] = {
        {"fighter 1 attacks from rest", 1, PLAYMODE_COMPUTER, 0, false, 1, true, false},
        {"fighter 1 cannot attack in DAMAGE", 1, PLAYMODE_LOCAL, 5, false, 1, false, false},
        {"fighter 1 cannot attack mid-attack", 1, PLAYMODE_LOCAL, 3, false, 1, false, false},
        {"fighter 2 attacks at one keyboard", 2, PLAYMODE_LOCAL, 0, false, 1, true, false},
        {"fighter 2's keys do not attack for the computer", 2, PLAYMODE_COMPUTER, 0, false, 1,
         false, false},
        {"fighter 1 taunts", 1, PLAYMODE_COMPUTER, 0, true, 1, false, true},
        {"fighter 1 taunts mid-attack", 1, PLAYMODE_LOCAL, 1, true, 1, false, true},
        {"no taunt in DAMAGE", 1, PLAYMODE_LOCAL, 5, true, 1, false, false},
        {"no taunt with sound off", 1, PLAYMODE_LOCAL, 0, true, 0, false, false},
        {"fighter 2 taunts at one keyboard", 2, PLAYMODE_LOCAL, 0, true, 1, false, true},
        {"fighter 2 does not taunt for the computer", 2, PLAYMODE_COMPUTER, 0, true, 1, false,
         false},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        settings.playMode = c.mode;
        settings.playSound = c.playSound;
        Fighter& f = FighterNo(c.fighter);
        Sounds(f, SOUND_TAUNT).assign(taunts, taunts + 1);
        f.clipIndex = c.clip;
        Hold(c.taunt ? f.keys.taunt : f.keys.attack);
        StepPhysics();
        // The mid-attack case uses clip 3 rather than CLIP_ATTACK, so a wrongly accepted key would
        // show as a changed index.
        EXPECT_EQ(f.clipIndex, c.attacks ? uint32_t(CLIP_ATTACK) : c.clip);
        EXPECT_EQ(f.pendingSound, c.taunts ? taunts[0] : nullptr);
    }
}

// Mouse motion is added straight to the position at 0.005 per count, with y turned over: 10 and 4
// move fighter 1 by 0.05 and -0.02. The walls act on velocity, which stays 0 here, so 1.04 is
// allowed.
TEST_F(MatchPhysics, MouseMovesAndAttacksForItsFighter) {
    struct Case {
        const char* name;
        int32_t mx, my;
        uint8_t button0;
        int pausedFlag;
        bool noMouseFighter;
        float x, y;      // fighter 1 after, from (0.99, 0) at rest
        uint32_t clip;   // after
    };
    const Case cases[] = {
        {"carried past the wall", 10, 4, 0, 0, false, 1.04f, -0.02f, 0},
        {"button attacks without any key", 0, 0, 0x80, 0, false, 0.99f, 0.0f, CLIP_ATTACKMED},
        {"a low bit is no press", 0, 0, 0x01, 0, false, 0.99f, 0.0f, 0},
        {"paused", 10, 4, 0x80, 1, false, 0.99f, 0.0f, 0},
        {"no mouse fighter", 10, 4, 0x80, 0, true, 0.99f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        settings.playMode = PLAYMODE_LOCAL;
        PlaceFighter(&fighter1, 0.99f, 0.0f);
        PlaceFighter(&fighter2, -0.5f, 0.0f);
        // Fighter 1 stands on the right, so it already faces its opponent and the step has no turn
        // to make.
        fighter1.facingLeft = true;
        fighter2.facingLeft = false;
        input.mouseState.lX = c.mx;
        input.mouseState.lY = c.my;
        input.mouseState.rgbButtons[0] = c.button0;
        paused = c.pausedFlag;
        // The other cases rely on the startup values giving the mouse to fighter 1.
        if (c.noMouseFighter) match.mouseFighter = MouseFighter::None;
        StepPhysics();
        EXPECT_NEAR(fighter1.positionX, c.x, 1e-6f);
        EXPECT_NEAR(fighter1.positionY, c.y, 1e-6f);
        EXPECT_EQ(fighter1.clipIndex, c.clip);
    }
    // TearDown clears only the input, and paused is a global that later tests would see.
    paused = 0;
}

// Obstacles lie across the placeholder and fighter 1 strikes at it for three steps, yet health,
// velocity and slots must not change. Fighter 1 at -0.3 is 0.25 from the nearest obstacle, so it
// uses none up either.
TEST_F(MatchPhysics, PlaceholderFighterIsNeverHitNorPushed) {
    GivePlaceholderCharacter(&fighter2);
    match.fighter2Active = false;
    PlaceFighter(&fighter2, 0.0f, 0.0f);
    PlaceFighter(&fighter1, -0.3f, 0.0f);
    fighter1.clipIndex = CLIP_ATTACK;  // the strike reaches where a body would be
    for (int slot = 0; slot < 5; ++slot) PutObstacle(slot, -0.05f + 0.05f * slot, 0.0f);
    for (int frame = 0; frame < 3; ++frame) {
        StepPhysics();
        // Even a clip index from the network leaves its strike harmless.
        fighter2.clipIndex = CLIP_ATTACKMED;
    }
    EXPECT_EQ(fighter2.health, 100.0f);
    EXPECT_EQ(fighter2.velocityX, 0.0f);
    EXPECT_EQ(fighter1.velocityX, 0.0f);
    // No spawn is due, since the last one is set to 1000, so five in flight means that none of the
    // original obstacles was spent on a hit.
    int inFlight = 0;
    for (int slot = 0; slot < 5; ++slot) inFlight += match.obstacles[slot].positionX > FREE_SLOT;
    EXPECT_EQ(inFlight, 5);
}

}  // namespace
}  // namespace match_test
