// A small match to test on: two fighters with one-frame characters built in
// memory, no obstacles in flight, no keys held, a frame of 0.01 s.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/clock.h"

namespace match_test {

constexpr uint32_t INF_LOOPS = 0xFFFFFFFFu;
constexpr uint32_t ALL_CLIP_FLAGS =
    FLAG_ATTACK | FLAG_ATTACKHIGH | FLAG_ATTACKMED | FLAG_ATTACKLOW | FLAG_DAMAGE;

// Body 0.25 .. 0.75 on both axes; the strike reaches from the centre to the
// right edge of the quad at body height.
constexpr FrameBox STANDARD_BOX{0.5f, 0.25f, 1.0f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f};
// The whole quad is body: wider than the strike of STANDARD_BOX.
constexpr FrameBox WIDE_BOX{0.5f, 0.25f, 1.0f, 0.75f, 0.0f, 0.0f, 1.0f, 1.0f};

inline FrameBox Mirror(const FrameBox& b) {
    return {1.0f - b.attackX1, b.attackY1, 1.0f - b.attackX2, b.attackY2,
            1.0f - b.bodyX2,   b.bodyY1,   1.0f - b.bodyX1,   b.bodyY2};
}

// Clips live for the whole test run, as a loaded character's do; each test
// puts them back into shape.
inline AnimationClip* FixtureClip(int fighterIndex, int clip) {
    static AnimationClip* pool[2][CLIP_COUNT] = {};
    AnimationClip*& slot = pool[fighterIndex][clip];
    if (slot == nullptr) slot = NewClip();
    return slot;
}

// Gives the fighter a character whose every clip is one frame of `box`;
// clips whose flag is missing from `flags` are left out (clip 0 always exists).
inline void GiveCharacter(Fighter* fighter, int fighterIndex, const FrameBox& box,
                          uint32_t flags = ALL_CLIP_FLAGS) {
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        fighter->clips[clip] = nullptr;
        if (clip != CLIP_DEFAULT && (flags & (1u << (clip - 1))) == 0) continue;
        AnimationClip* c = FixtureClip(fighterIndex, clip);
        c->frameCount = 1;
        c->loopCount = INF_LOOPS;
        c->frameTime = 1.0f;
        c->boxes.assign(1, box);
        c->mirroredBoxes.assign(1, Mirror(box));
        c->textures.assign(1, nullptr);
        c->activeBoxes = c->boxes.data();
        fighter->clips[clip] = c;
    }
    fighter->clipFlags = flags;
    fighter->clipIndex = CLIP_DEFAULT;
    ChooseBoxOrientation(fighter, fighter->quad == &mirroredQuad);
    fighter->currentTexture = fighter->clips[CLIP_DEFAULT]->textures.data();
}

inline void SetFrame(float now, float dt) {
    currentTime = now;
    previousTime = now - dt;
}

inline void PlaceFighter(Fighter* fighter, float x, float y) {
    fighter->positionX = x;
    fighter->positionY = y;
    fighter->velocityX = 0.0f;
    fighter->velocityY = 0.0f;
}

// Stand-ins for sound segments: the sound module only records them.
inline PlatSegment* FakeSegment(int n) {
    static unsigned char bytes[16];
    return reinterpret_cast<PlatSegment*>(&bytes[n]);
}

class MatchTest : public testing::Test {
protected:
    void SetUp() override {
        SetMatchStartupValues();
        std::memset(KeyState, 0, sizeof KeyState);
        MouseState = PlatMouseState{};
        paused = 0;
        settings.gravity = 2.45f;
        settings.airControl = 0.5f;
        settings.playSound = 1;
        settings.playMode = PLAYMODE_LOCAL;
        fighter1Health = 100.0f;
        fighter2Health = 100.0f;
        for (Obstacle& slot : obstacles) slot = Obstacle{FREE_SLOT, FREE_SLOT, 0.05f, nullptr};
        spawnInterval = 1.0f;
        lastSpawnTime = 1000.0f;  // no spawn unless a test asks for one
        SetFrame(10.0f, 0.01f);
        fighter1.keys = {16, 17, 18, 19, 20, 32, 30, 31, 33};
        fighter2.keys = {71, 72, 73, 74, 75, 205, 203, 208, 200};
        fighter1.quad = &normalQuad;
        fighter2.quad = &mirroredQuad;
        GiveCharacter(&fighter1, 0, STANDARD_BOX);
        GiveCharacter(&fighter2, 1, STANDARD_BOX);
        fighter2Active = 1;
    }

    void TearDown() override {
        std::memset(KeyState, 0, sizeof KeyState);
        MouseState = PlatMouseState{};
    }

    static void Hold(uint8_t code) { KeyState[code] = 0x80; }

    static void PutObstacle(int slot, float x, float y) {
        obstacles[slot].positionX = x;
        obstacles[slot].positionY = y;
    }
};

}  // namespace match_test
