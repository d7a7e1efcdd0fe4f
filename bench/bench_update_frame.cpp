// UpdateFrame's cost in a busy frame: 32 obstacles in flight, both fighters
// attacking and pushing, the computer opponent on.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/clock.h"

namespace {

constexpr FrameBox BOX{0.5f, 0.25f, 1.0f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f};
constexpr float FRAME = 1.0f / 60.0f;  // seconds

FrameBox Mirror(const FrameBox& b) {
    return {1.0f - b.attackX1, b.attackY1, 1.0f - b.attackX2, b.attackY2,
            1.0f - b.bodyX2,   b.bodyY1,   1.0f - b.bodyX1,   b.bodyY2};
}

Character characters[2];

void GiveBenchCharacter(Fighter* fighter, Character* character) {
    *character = Character{};
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        AnimationClip* c = new AnimationClip();
        c->frameCount = 4;
        c->loopCount = clip == CLIP_DEFAULT ? 0xFFFFFFFFu : 1000000u;
        c->frameTime = 0.1f;
        c->boxes.assign(4, BOX);
        c->mirroredBoxes.assign(4, Mirror(BOX));
        c->textures.assign(4, nullptr);
        character->clips[clip] = c;
    }
    character->clipFlags = FLAG_ATTACK | FLAG_ATTACKHIGH | FLAG_ATTACKMED | FLAG_ATTACKLOW |
                           FLAG_DAMAGE;
    GiveCharacter(fighter, character);
}

Obstacle flight[OBSTACLE_SLOTS];  // the 32 slots at the start of each frame

void SetUpMatch() {
    SetMatchStartupValues();
    std::memset(input.keyState, 0, sizeof input.keyState);
    input.mouseState = PlatMouseState{};
    paused = 0;
    settings.gravity = 2.45f;
    settings.airControl = 0.5f;
    settings.playSound = 1;
    settings.playMode = PLAYMODE_COMPUTER;
    fighter1.keys = {16, 17, 18, 19, 20, 32, 30, 31, 33};
    fighter2.keys = {71, 72, 73, 74, 75, 205, 203, 208, 200};
    GiveBenchCharacter(&fighter1, &characters[0]);
    GiveBenchCharacter(&fighter2, &characters[1]);
    match.fighter2Active = true;
    match.spawnInterval = 1.0f;
    match.lastSpawnTime = 0.0f;
    match.aiChoice = 1;
    match.decisionTimer = 1e9f;  // keep approaching
    // Spread over the shaft, some across the fighters' paths.
    for (int slot = 0; slot < OBSTACLE_SLOTS; ++slot) {
        flight[slot] = Obstacle{-0.9f + 0.058f * slot, -1.9f + 0.12f * slot, 0.05f};
        match.obstacles[slot] = flight[slot];
    }
    std::srand(1);
}

// Puts back what a frame used up, so every measured frame is as busy as the first.
void RefillFrame(int frame) {
    std::memcpy(match.obstacles, flight, sizeof match.obstacles);
    fighter1.health = 1e5f;  // no game-over box in the loop
    fighter2.health = 1e5f;
    fighter1.positionX = -0.15f;
    fighter1.positionY = 0.0f;
    fighter2.positionX = 0.15f;
    fighter2.positionY = 0.0f;
    fighter1.velocityX = fighter1.velocityY = 0.0f;
    fighter2.velocityX = fighter2.velocityY = 0.0f;
    fighter1.clipIndex = CLIP_DEFAULT;   // its held attack key starts an attack
    fighter2.clipIndex = CLIP_ATTACKMED; // already striking at fighter 1
    input.keyState[fighter1.keys.attackMed] = 0x80;
    input.keyState[fighter1.keys.right] = 0x80;
    input.mouseState.lX = 1;
    match.previousTime = 10.0f + FRAME * static_cast<float>(frame % 600);
    match.currentTime = match.previousTime + FRAME;
}

void BM_UpdateFrameBusy(benchmark::State& state) {
    SetUpMatch();
    int frame = 0;
    double hits = 0.0;
    for (auto _ : state) {
        RefillFrame(frame++);
        UpdateFrame();
        benchmark::ClobberMemory();
        hits += (2e5f - fighter1.health - fighter2.health) / 10.0f;
    }
    // How busy the frames were: obstacle hits taken per frame.
    state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateFrameBusy);

// The refill alone, to subtract from the figure above.
void BM_RefillOnly(benchmark::State& state) {
    SetUpMatch();
    int frame = 0;
    for (auto _ : state) {
        RefillFrame(frame++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefillOnly);

}  // namespace

BENCHMARK_MAIN();
