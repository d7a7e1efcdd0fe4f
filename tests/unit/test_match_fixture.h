// A small match to test on: two fighters with one-frame characters built in
// memory, no obstacles in flight, no keys held, a frame of 0.01 s.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../run_folder.h"
#include "characters/characters.h"
#include "input/input.h"
#include "match/match_state.h"
#include "platform/stub/stub.h"
#include "settings/settings.h"
#include "shell/match_steps.h"
#include "shell/pause.h"
#include "sound/sound.h"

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

// Characters and clips live for the whole test run, as a loaded character's
// do; each test puts them back into shape.
inline Character* FixtureCharacter(int fighterIndex) {
    static Character characters[2];
    return &characters[fighterIndex];
}
inline AnimationClip* FixtureClip(int fighterIndex, int clip) {
    static AnimationClip pool[2][CLIP_COUNT];
    return &pool[fighterIndex][clip];
}

// Gives the fighter a character whose every clip is one frame of `box`;
// clips whose flag is missing from `flags` are left out (clip 0 always exists).
inline void GiveTestCharacter(Fighter* fighter, int fighterIndex, const FrameBox& box,
                              uint32_t flags = ALL_CLIP_FLAGS) {
    Character* character = FixtureCharacter(fighterIndex);
    *character = Character{};
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        if (clip != CLIP_DEFAULT && (flags & (1u << (clip - 1))) == 0) continue;
        AnimationClip* c = FixtureClip(fighterIndex, clip);
        c->frameCount = 1;
        c->loopCount = INF_LOOPS;
        c->frameTime = 1.0f;
        c->boxes.assign(1, box);
        c->mirroredBoxes.assign(1, Mirror(box));
        c->textures.assign(1, nullptr);
        c->activeBoxes = c->boxes.data();
        character->clips[clip] = c;
    }
    character->clipFlags = flags;
    fighter->clipIndex = CLIP_DEFAULT;
    GiveCharacter(fighter, character);
    AdvanceClip(fighter, match.currentTime);
}

// The sounds of one kind of the fighter's character (tests set them directly).
inline std::vector<PlatSegment*>& Sounds(Fighter& fighter, SoundKind kind) {
    return fighter.character->sounds[kind].segments;
}

inline void SetFrame(float now, float dt) {
    match.currentTime = now;
    match.previousTime = now - dt;
}

inline void PlaceFighter(Fighter* fighter, float x, float y) {
    fighter->positionX = x;
    fighter->positionY = y;
    fighter->velocityX = 0.0f;
    fighter->velocityY = 0.0f;
}

// Sound segments of the stub platform, named "sound-<n>": made anew after
// each reset (the stub forgets its handles then), the same within a case.
inline PlatSegment*& SegmentSlot(int n) {
    static PlatSegment* slots[16] = {};
    return slots[n];
}
inline PlatSegment* FakeSegment(int n) {
    static RunFolder files;  // the stub loads segments from files that exist
    if (files.Path().empty() && !files.Make("quelm-match-sounds")) return nullptr;
    PlatSegment*& slot = SegmentSlot(n);
    if (slot == nullptr) {
        const std::filesystem::path path = files.Path() / ("sound-" + std::to_string(n));
        if (!std::filesystem::exists(path)) std::ofstream(path) << "stands in for a wave file";
        slot = PlatLoadSegment(path.string().c_str());
    }
    return slot;
}
// The segments played mixed over the background, by the number FakeSegment gave them.
inline std::vector<int> PlayedSounds() {
    std::vector<int> played;
    for (const StubPlayed& p : Stub().played) {
        const size_t dash = p.segment.rfind('-');
        if (p.secondary && dash != std::string::npos) played.push_back(std::stoi(p.segment.substr(dash + 1)));
    }
    return played;
}

class MatchTest : public testing::Test {
protected:
    void SetUp() override { StartCase(); }
    // Every record a match touches back to its start, then the small match
    // above; the stub platform forgets what it recorded and has sound open.
    virtual void StartCase() {
        StubReset();
        for (int n = 0; n < 16; ++n) SegmentSlot(n) = nullptr;
        sound = Sound{};
        StartSound();
        SetMatchStartupValues();
        input = Input{};
        paused = 0;
        settings.gravity = 2.45f;
        settings.airControl = 0.5f;
        settings.playSound = 1;
        settings.playMode = PLAYMODE_LOCAL;
        fighter1.health = 100.0f;
        fighter2.health = 100.0f;
        for (Obstacle& slot : match.obstacles) slot = Obstacle{FREE_SLOT, FREE_SLOT, 0.05f};
        match.spawnInterval = 1.0f;
        match.lastSpawnTime = 1000.0f;  // no spawn unless a test asks for one
        SetFrame(10.0f, 0.01f);
        fighter1.keys = {16, 17, 18, 19, 20, 32, 30, 31, 33};
        fighter2.keys = {71, 72, 73, 74, 75, 205, 203, 208, 200};
        fighter1.facingLeft = false;
        fighter2.facingLeft = true;
        GiveTestCharacter(&fighter1, 0, STANDARD_BOX);
        GiveTestCharacter(&fighter2, 1, STANDARD_BOX);
        match.fighter2Active = true;
        matchRun = MatchRun{};
    }

    // The match run started on the records as they are now, nothing due to
    // spawn, its clock at the start of a step.
    static void StartRun() {
        matchRun = MatchRun{};
        StartMatchRun();
        matchRun.state.lastSpawnTime = 1000.0f;
    }
    // One pass of the frame clock of `seconds`.
    static void Pass(float seconds) {
        match.previousTime = match.currentTime;
        match.currentTime = match.currentTime + seconds;
        UpdateFrame();
    }
    static SimFighter& Sim(int fighter) { return matchRun.state.fighters[fighter]; }

    void TearDown() override { input = Input{}; }

    static void Hold(uint8_t code) { input.keyState[code] = 0x80; }

    static void PutObstacle(int slot, float x, float y) {
        match.obstacles[slot].positionX = x;
        match.obstacles[slot].positionY = y;
    }
};

}  // namespace match_test
