// The match state and the few operations that put it into shape.
#include "match/match_state.h"

#include <limits>

#include "characters/characters.h"

Fighter fighter1;
Fighter fighter2;
Match match;

namespace {

// The stand-in character of a fighter without one. NaN in every box edge
// makes every overlap comparison false, so obstacles pass through it and
// pushes neither start from it nor reach it, wherever it stands. Made afresh
// each time a fighter is given it; main thread only.
AnimationClip placeholderClip;
Character placeholderCharacter;

Character* Placeholder() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FrameBox untouchable{nan, nan, nan, nan, nan, nan, nan, nan};
    placeholderClip.frameCount = 1;
    placeholderClip.loopCount = LOOP_FOREVER;
    placeholderClip.frameTime = 1.0f;
    placeholderClip.boxes.assign(1, untouchable);
    placeholderClip.mirroredBoxes.assign(1, untouchable);
    placeholderClip.activeBoxes = placeholderClip.boxes.data();
    placeholderClip.textures.assign(1, nullptr);  // nothing to draw
    placeholderCharacter = Character{};
    placeholderCharacter.clips[CLIP_DEFAULT] = &placeholderClip;
    return &placeholderCharacter;
}

}  // namespace

void SetClipOrientation(Fighter* fighter, bool mirrored) {
    if (fighter == nullptr || fighter->character == nullptr) return;
    for (AnimationClip* clip : fighter->character->clips) {
        if (clip == nullptr) continue;
        std::vector<FrameBox>& chosen = mirrored ? clip->mirroredBoxes : clip->boxes;
        clip->activeBoxes = chosen.empty() ? nullptr : chosen.data();
    }
}

void ChooseBoxOrientation(Fighter* fighter, bool mirrored) {
    if (fighter == nullptr) return;
    SetClipOrientation(fighter, mirrored);
    const AnimationClip* rest = ClipOf(*fighter, CLIP_DEFAULT);
    // A fighter whose character is missing keeps no box rather than a stale one.
    fighter->currentBox = rest != nullptr ? rest->activeBoxes : nullptr;
}

void GiveCharacter(Fighter* fighter, Character* character) {
    if (fighter == nullptr) return;
    fighter->character = character;
    // A clip left over from another character may not exist in this one.
    if (ClipOf(*fighter, fighter->clipIndex) == nullptr) fighter->clipIndex = CLIP_DEFAULT;
    fighter->clipStartTime = 0.0f;
    fighter->shownClip = -1;  // nothing drawn until its first frame is chosen
    fighter->shownFrame = 0;
    ChooseBoxOrientation(fighter, fighter->facingLeft);
}

void GivePlaceholderCharacter(Fighter* fighter) {
    if (fighter == nullptr) return;
    fighter->character = Placeholder();
    fighter->clipIndex = CLIP_DEFAULT;
    fighter->currentBox = placeholderClip.activeBoxes;
    fighter->shownClip = CLIP_DEFAULT;
    fighter->shownFrame = 0;
}

bool IsPlaceholderCharacter(const Character* character) { return character == &placeholderCharacter; }

void SetMatchStartupValues() {
    fighter1 = Fighter{};
    fighter1.positionX = -0.5f;
    fighter2 = Fighter{};
    fighter2.positionX = 0.5f;
    // The two always face each other: fighter 2 starts on the right, facing left.
    fighter2.facingLeft = true;
    match = Match{};
    // Fighter 2 has no character until the local match or the peer gives it
    // one; until then the stand-in lets every frame run on it unchanged.
    GivePlaceholderCharacter(&fighter2);
}
