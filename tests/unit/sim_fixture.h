// A small match on the pure step: two packs of one-frame clips built in
// memory, fighters at rest, no obstacles in flight and none due, no keys held.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "characters/characters.h"
#include "match/sim.h"

namespace sim_test {

constexpr uint32_t ALL_CLIP_FLAGS =
    FLAG_ATTACK | FLAG_ATTACKHIGH | FLAG_ATTACKMED | FLAG_ATTACKLOW | FLAG_DAMAGE;
// Body 0.25 .. 0.75 on both axes; the strike reaches from the centre to the
// right edge of the quad at body height.
constexpr FrameBox STANDARD_BOX{0.5f, 0.25f, 1.0f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f};
// The whole quad is body: wider than the strike of STANDARD_BOX.
constexpr FrameBox WIDE_BOX{0.5f, 0.25f, 1.0f, 0.75f, 0.0f, 0.0f, 1.0f, 1.0f};
constexpr float DT = SIM_STEP_SECONDS;  // the first step's, from match time 0

inline FrameBox Mirror(const FrameBox& b) {
    return {1.0f - b.attackX1, b.attackY1, 1.0f - b.attackX2, b.attackY2,
            1.0f - b.bodyX2,   b.bodyY1,   1.0f - b.bodyX1,   b.bodyY2};
}

// A character whose every clip is one endless frame of one box; clips whose
// flag is missing are left out (the default clip always exists).
struct TestPack {
    AnimationClip clips[CLIP_COUNT];
    Character character;

    void Make(const FrameBox& box, uint32_t flags = ALL_CLIP_FLAGS) {
        character = Character{};
        for (int c = 0; c < CLIP_COUNT; ++c) {
            if (c != CLIP_DEFAULT && (flags & ClipFlag(c)) == 0) continue;
            AnimationClip& clip = clips[c];
            clip = AnimationClip{};
            clip.frameCount = 1;
            clip.loopCount = LOOP_FOREVER;
            clip.frameTime = 1.0f;
            clip.boxes.assign(1, box);
            clip.mirroredBoxes.assign(1, Mirror(box));
            clip.textures.assign(1, nullptr);
            character.clips[c] = &clip;
        }
        character.clipFlags = flags;
    }
};

class SimTest : public testing::Test {
protected:
    void SetUp() override { StartCase(); }

    // Both players at one keyboard with the default rules, fighter 1 at
    // (-0.5, 0) facing right, fighter 2 at (0.5, 0) facing left.
    virtual void StartCase() {
        packs_[0].Make(STANDARD_BOX);
        packs_[1].Make(STANDARD_BOX);
        config_ = SimConfig{};
        config_.gravity = 2.45f;
        config_.airControl = 0.5f;
        config_.playMode = PLAYMODE_LOCAL;
        config_.packs[0] = &packs_[0].character;
        config_.packs[1] = &packs_[1].character;
        config_.keys[0] = {16, 17, 18, 19, 20, 32, 30, 31, 33};
        config_.keys[1] = {71, 72, 73, 74, 75, 205, 203, 208, 200};
        Reset();
    }
    // The state of a match start, with nothing due to spawn.
    void Reset(uint64_t seed = 1) {
        ResetSim(state_, config_, seed);
        state_.lastSpawnTime = 1000.0f;
        inputs_[0] = inputs_[1] = SimInput{};
    }
    void Place(int fighter, float x, float y) {
        SimFighter& f = state_.fighters[fighter];
        f.positionX = x;
        f.positionY = y;
        f.velocityX = f.velocityY = 0.0f;
    }
    void Hold(int player, uint16_t bits) { inputs_[player].buttons |= bits; }
    void Put(int slot, float x, float y) {
        state_.obstacles[slot].positionX = x;
        state_.obstacles[slot].positionY = y;
    }
    // A fighter's pack given anew, e.g. with other clips: the fighter keeps
    // its place and takes the default clip's box.
    void Repack(int fighter, const FrameBox& box, uint32_t flags = ALL_CLIP_FLAGS) {
        packs_[fighter].Make(box, flags);
    }
    // The two fighters play one pack: fighter 1's.
    void SharePack() { config_.packs[1] = config_.packs[0]; }
    void Step() { StepSim(state_, config_, inputs_, &events_); }
    // The sounds a fighter asked for in the last step, in order.
    std::vector<int> Sounds(int fighter) const {
        return std::vector<int>(events_.sounds[fighter], events_.sounds[fighter] + events_.soundCount[fighter]);
    }
    SimFighter& F(int fighter) { return state_.fighters[fighter]; }

    TestPack packs_[2];
    SimConfig config_;
    SimState state_;
    SimInput inputs_[2];
    SimEvents events_;
};

}  // namespace sim_test
