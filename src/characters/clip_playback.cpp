// Playing a clip's frames over time and turning attack keys into clips.
#include "characters/characters.h"

#include <cmath>

#include "input/input.h"
#include "match/match.h"
#include "match/match_state.h"
#include "settings/settings.h"

namespace {

// The frame's slots, or null where the clip has none (no texture table yet,
// or no orientation chosen), so a half-made clip never yields a wild pointer.
void ShowFrame(Fighter* fighter, AnimationClip* clip, uint32_t frame) {
    fighter->currentTexture = frame < clip->textures.size() ? &clip->textures[frame] : nullptr;
    bool hasBox = clip->activeBoxes && frame < clip->frameCount;
    fighter->currentBox = hasBox ? clip->activeBoxes + frame : nullptr;
}

}  // namespace

uint32_t AdvanceClip(Fighter* fighter, float t) {
    // A clip index without a clip behind it (a peer's message, shared clips of
    // another character) plays as the default clip.
    if (fighter->clipIndex >= CLIP_COUNT || !fighter->clips[fighter->clipIndex]) {
        fighter->clipIndex = CLIP_DEFAULT;
    }
    AnimationClip* clip = fighter->clips[fighter->clipIndex];
    if (!clip) return fighter->clipIndex;

    float passTime = static_cast<float>(static_cast<float>(clip->frameCount) * clip->frameTime);
    // INF is 4294967295 passes: an end far beyond any match.
    float endTime = static_cast<float>(clip->loopCount) * passTime + fighter->clipStartTime;

    if (endTime <= t) {
        fighter->clipIndex = CLIP_DEFAULT;
        fighter->clipStartTime = t;
        AnimationClip* rest = fighter->clips[CLIP_DEFAULT];
        if (rest) ShowFrame(fighter, rest, 0);
        return CLIP_DEFAULT;
    }
    if (clip->frameCount <= 1) {
        ShowFrame(fighter, clip, 0);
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
    ShowFrame(fighter, clip, frame);
    return fighter->clipIndex;
}

void SetClipIfPresent(Fighter* fighter, uint32_t clip) {
    if (clip < CLIP_COUNT && fighter->clips[clip]) fighter->clipIndex = clip;
}

void RequestAction(Fighter* fighter) {
    const KeyBindings& keys = fighter->keys;
    const uint8_t* buttons = MouseState.rgbButtons;
    uint32_t flags = fighter->clipFlags;
    bool requested = true;
    uint32_t clip = fighter->clipIndex;
    if (KeyState[keys.attackLow] || buttons[1]) {
        clip = (flags & FLAG_ATTACKLOW) ? CLIP_ATTACKLOW : CLIP_ATTACK;
    } else if (KeyState[keys.attackMed] || buttons[0]) {
        clip = (flags & FLAG_ATTACKMED) ? CLIP_ATTACKMED : CLIP_ATTACK;
    } else if (KeyState[keys.attackHigh] || buttons[2]) {
        clip = (flags & FLAG_ATTACKHIGH) ? CLIP_ATTACKHIGH : CLIP_ATTACK;
    } else if (KeyState[keys.attack]) {
        clip = (flags & FLAG_ATTACK) ? CLIP_ATTACK : CLIP_ATTACKMED;
    } else {
        requested = false;
    }
    // The fallbacks name clips a character need not have: then the fighter
    // simply stays where it is.
    if (requested) SetClipIfPresent(fighter, clip);

    if (settings.playSound && fighter->attackSounds && fighter->attackSoundCount > 0) {
        fighter->pendingSound = PickSound(fighter->attackSounds, fighter->attackSoundCount);
    }
}
