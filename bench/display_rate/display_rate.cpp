// A fighter's speed after one second of held air control, with the game's
// own frame update driven by display frames of 1/60 s and of 1/144 s: the
// same on every display once the match steps at a fixed rate. The source
// builds against the game as it was before that too (where each display
// frame was a step), to print the figures from before.
//
//   quelm-display-rate [--smoke]
#include <cstdio>
#include <cstring>

#include "characters/characters.h"
#include "input/input.h"
#include "match/match_state.h"
#include "settings/settings.h"
#if __has_include("shell/match_steps.h")
#include "shell/match_steps.h"
#define FIXED_STEP 1
#else
#include "match/match.h"
#define FIXED_STEP 0
#endif

namespace {

constexpr float AIR_CONTROL = 0.01f;  // slow enough that no wall is reached in the second

// One endless frame whose box touches nothing the fighter meets.
AnimationClip stand;
Character pack;

float SpeedAfterOneSecond(int hz) {
    SetMatchStartupValues();
    input = Input{};
    settings.gravity = 2.45f;
    settings.airControl = AIR_CONTROL;
    settings.playSound = 0;
    settings.playMode = PLAYMODE_LOCAL;
    stand = AnimationClip{};
    stand.frameCount = 1;
    stand.loopCount = LOOP_FOREVER;
    stand.frameTime = 1.0f;
    stand.boxes.assign(1, FrameBox{0.5f, 0.25f, 1.0f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f});
    stand.mirroredBoxes = stand.boxes;
    stand.textures.assign(1, nullptr);
    pack = Character{};
    pack.clips[CLIP_DEFAULT] = &stand;
    fighter1.keys = {16, 17, 18, 19, 20, 32, 30, 31, 33};
    fighter2.keys = {71, 72, 73, 74, 75, 205, 203, 208, 200};
    GiveCharacter(&fighter1, &pack);
    GiveCharacter(&fighter2, &pack);
    match.fighter2Active = true;
    fighter1.health = fighter2.health = 100.0f;
    match.spawnInterval = 1.0f;
    match.lastSpawnTime = 1000.0f;  // no obstacle in the way
#if FIXED_STEP
    matchRun = MatchRun{};
    StartMatchRun();
    matchRun.state.lastSpawnTime = 1000.0f;
#endif
    match.currentTime = 0.0f;
    input.keyState[fighter1.keys.right] = 0x80;  // held the whole second
    for (int frame = 1; frame <= hz; ++frame) {
        match.previousTime = match.currentTime;
        match.currentTime = static_cast<float>(frame) / static_cast<float>(hz);
        UpdateFrame();
    }
    return fighter1.velocityX;
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;  // --smoke: the same, it takes no time
    const float at60 = SpeedAfterOneSecond(60);
    const float at144 = SpeedAfterOneSecond(144);
    std::printf("%s: air control %.2f units/s per step, held for 1 s\n",
                FIXED_STEP ? "fixed 60 Hz steps" : "one step per display frame", AIR_CONTROL);
    std::printf("  60 Hz display:  %.4f units/s\n", static_cast<double>(at60));
    std::printf("  144 Hz display: %.4f units/s (%.2f times the 60 Hz speed)\n", static_cast<double>(at144),
                static_cast<double>(at144 / at60));
    // The fixed step gives both displays the speed of sixty steps.
    return FIXED_STEP && at60 != at144 ? 1 : 0;
}
