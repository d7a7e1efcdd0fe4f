// Playing a clip's frames over time (the character previewer's; the match
// plays its clips in its own step).
#include <cmath>

#include "characters/characters.h"
#include "match/match_state.h"

namespace {

// The frame's box, or null where the clip has none (no orientation chosen),
// so a half-made clip never yields a wild pointer; the texture follows the
// frame through shownClip and shownFrame.
void ShowFrame(Fighter* fighter, const AnimationClip* clip, uint32_t clipIndex, uint32_t frame) {
    fighter->shownClip = static_cast<int32_t>(clipIndex);
    fighter->shownFrame = frame;
    bool hasBox = clip->activeBoxes && frame < clip->frameCount;
    fighter->currentBox = hasBox ? clip->activeBoxes + frame : nullptr;
}

const SoundList noSounds;

}  // namespace

AnimationClip* ClipOf(const Fighter& fighter, uint32_t index) {
    if (fighter.character == nullptr || index >= CLIP_COUNT) return nullptr;
    return fighter.character->clips[index];
}

const SoundList& SoundsOf(const Fighter& fighter, SoundKind kind) {
    return fighter.character != nullptr ? fighter.character->sounds[kind] : noSounds;
}

PlatTexture* ShownTexture(const Fighter& fighter) {
    if (fighter.shownClip < 0) return nullptr;
    const AnimationClip* clip = ClipOf(fighter, static_cast<uint32_t>(fighter.shownClip));
    if (clip == nullptr || fighter.shownFrame >= clip->textures.size()) return nullptr;
    return clip->textures[fighter.shownFrame];
}

uint32_t AdvanceClip(Fighter* fighter, float t) {
    // A clip index without a clip behind it (a peer's message, shared clips of
    // another character) plays as the default clip.
    if (ClipOf(*fighter, fighter->clipIndex) == nullptr) fighter->clipIndex = CLIP_DEFAULT;
    const AnimationClip* clip = ClipOf(*fighter, fighter->clipIndex);
    if (!clip) return fighter->clipIndex;

    float passTime = static_cast<float>(static_cast<float>(clip->frameCount) * clip->frameTime);
    // INF is 4294967295 passes: an end far beyond any match.
    float endTime = static_cast<float>(clip->loopCount) * passTime + fighter->clipStartTime;

    if (endTime <= t) {
        fighter->clipIndex = CLIP_DEFAULT;
        fighter->clipStartTime = t;
        const AnimationClip* rest = ClipOf(*fighter, CLIP_DEFAULT);
        if (rest) ShowFrame(fighter, rest, CLIP_DEFAULT, 0);
        return CLIP_DEFAULT;
    }
    if (clip->frameCount <= 1) {
        ShowFrame(fighter, clip, fighter->clipIndex, 0);
        return fighter->clipIndex;
    }

    uint32_t frame = 0;
    if (passTime > 0.0f && clip->frameTime > 0.0f) {
        float into = std::fmod(t - fighter->clipStartTime, passTime) / clip->frameTime;
        // A time before the clip's start gives a negative remainder: frame 0.
        if (into > 0.0f) {
            frame = into >= static_cast<float>(clip->frameCount - 1)
                        ? clip->frameCount - 1
                        : static_cast<uint32_t>(into);
        }
    }
    ShowFrame(fighter, clip, fighter->clipIndex, frame);
    return fighter->clipIndex;
}

void SetClipIfPresent(Fighter* fighter, uint32_t clip) {
    if (ClipOf(*fighter, clip) != nullptr) fighter->clipIndex = clip;
}
