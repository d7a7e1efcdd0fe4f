// The match state and the few operations that put it into shape.
#include "match/match_state.h"

#include <limits>

Fighter fighter1;
Fighter fighter2;
Obstacle obstacles[OBSTACLE_SLOTS];
float fighter1Health = 0.0f;
float fighter2Health = 0.0f;
float currentTime = 0.0f;
float previousTime = 0.0f;
float lastSpawnTime = 0.0f;
float spawnInterval = 0.0f;
float backgroundScroll = 0.0f;
float backgroundWidth = 2.0f;
float backgroundHeight = 4.0f;
float fighterWidth = 0.5f;
float fighterHeight = 0.5f;
Fighter* mouseFighter = &fighter1;
std::atomic<int> fighter2Active{0};
float decisionTimer = 2.0f;
int32_t aiChoice = 0;

namespace {

// The stand-in clip of a fighter without a character. NaN in every box edge
// makes every overlap comparison false, so obstacles pass through it and
// pushes neither start from it nor reach it, wherever it stands.
AnimationClip placeholderClip;
PlatTexture* placeholderTexture = nullptr;  // the one texture slot: nothing to draw

}  // namespace

void ClearFighter(Fighter* fighter) {
    if (fighter == nullptr) return;
    *fighter = Fighter{};
}

void GivePlaceholderCharacter(Fighter* fighter) {
    if (fighter == nullptr) return;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FrameBox untouchable{nan, nan, nan, nan, nan, nan, nan, nan};
    placeholderClip.frameCount = 1;
    placeholderClip.loopCount = 0xFFFFFFFFu;
    placeholderClip.frameTime = 1.0f;
    placeholderClip.boxes.assign(1, untouchable);
    placeholderClip.mirroredBoxes.assign(1, untouchable);
    placeholderClip.activeBoxes = placeholderClip.boxes.data();
    placeholderClip.textures.assign(1, placeholderTexture);

    for (AnimationClip*& clip : fighter->clips) clip = nullptr;
    fighter->clips[CLIP_DEFAULT] = &placeholderClip;
    fighter->clipFlags = 0;
    fighter->clipIndex = CLIP_DEFAULT;
    fighter->currentBox = placeholderClip.activeBoxes;
    fighter->currentTexture = placeholderClip.textures.data();
}

void SetClipOrientation(Fighter* fighter, bool mirrored) {
    if (fighter == nullptr) return;
    for (AnimationClip* clip : fighter->clips) {
        if (clip == nullptr) continue;
        std::vector<FrameBox>& chosen = mirrored ? clip->mirroredBoxes : clip->boxes;
        clip->activeBoxes = chosen.empty() ? nullptr : chosen.data();
    }
}

void ChooseBoxOrientation(Fighter* fighter, bool mirrored) {
    if (fighter == nullptr) return;
    SetClipOrientation(fighter, mirrored);
    AnimationClip* rest = fighter->clips[CLIP_DEFAULT];
    // A fighter whose character is missing keeps no box rather than a stale one.
    fighter->currentBox = rest != nullptr ? rest->activeBoxes : nullptr;
}

void SetMatchStartupValues() {
    ClearFighter(&fighter1);
    ClearFighter(&fighter2);
    for (Obstacle& obstacle : obstacles) obstacle = Obstacle{};
    fighter1Health = 0.0f;
    fighter2Health = 0.0f;
    currentTime = 0.0f;
    previousTime = 0.0f;
    lastSpawnTime = 0.0f;
    spawnInterval = 0.0f;
    backgroundScroll = 0.0f;
    backgroundWidth = 2.0f;
    backgroundHeight = 4.0f;
    fighterWidth = 0.5f;
    fighterHeight = 0.5f;
    fighter1.positionX = -0.5f;
    fighter2.positionX = 0.5f;
    fighter1.clipIndex = CLIP_DEFAULT;
    fighter2.clipIndex = CLIP_DEFAULT;
    mouseFighter = &fighter1;
    decisionTimer = 2.0f;
    aiChoice = 0;
    fighter2Active.store(0);
    // Fighter 2 has no character until the local match or the peer gives it
    // one; until then the stand-in lets every frame run on it unchanged.
    GivePlaceholderCharacter(&fighter2);
}
