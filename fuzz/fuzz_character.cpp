// Any bytes as a character's "player.ini": the loader must neither crash nor
// read outside them (nor outside a block while inside one), whatever it
// accepts must be a character the match can play, and its notes must agree
// with its verdict: the same verdict with notes or without, one error note
// when it refuses and none when it accepts.
#include <cstdint>
#include <cstdlib>

#include "characters/characters.h"
#include "match/match_state.h"
#include "shell/errors.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Character character{};
    static Character quiet{};
    // The first byte picks the sound switch (with sound on, the entries are
    // parsed for real: no file exists, so any count above 0 fails cleanly).
    int withSound = size > 0 && (data[0] & 1);
    CharacterNotes notes;
    bool ok = ParseCharacterData("Fuzz", data, size, &character, withSound, &notes);
    const int error = lastError;
    Check(ok == (error == 0));
    Check(notes.Errors() == (ok ? 0 : 1));
    for (size_t i = 0; i < notes.notes.size(); ++i) Check(notes.notes[i].cause < static_cast<int>(i));
    const bool quietOk = ParseCharacterData("Fuzz", data, size, &quiet, withSound, nullptr);
    Check(quietOk == ok && lastError == error);
    if (!ok) {
        Check(error == 15);
        return 0;
    }
    Check(quiet.clipFlags == character.clipFlags);
    for (int index = 0; index < CLIP_COUNT; ++index) {
        const AnimationClip* a = character.clips[index];
        const AnimationClip* b = quiet.clips[index];
        Check((a == nullptr) == (b == nullptr));
        if (a) Check(a->frameCount == b->frameCount && a->loopCount == b->loopCount);
    }
    ReleaseCharacter(&quiet);
    const AnimationClip* rest = character.clips[CLIP_DEFAULT];
    Check(rest != nullptr);
    for (const AnimationClip* clip : character.clips) {
        if (!clip) continue;
        Check(clip->frameCount != 0 && clip->boxes.size() == clip->frameCount &&
              clip->mirroredBoxes.size() == clip->frameCount &&
              clip->textures.size() == clip->frameCount);
    }
    // Play it for a while, both ways round.
    Fighter fighter{};
    fighter.facingLeft = (size & 2) != 0;
    GiveCharacter(&fighter, &character);
    for (int step = 0; step < 8; ++step) {
        fighter.clipIndex = static_cast<uint32_t>(step) % CLIP_COUNT;
        fighter.clipIndex = AdvanceClip(&fighter, 0.37f * step);
        Check(fighter.currentBox != nullptr);
    }
    ReleaseCharacter(&character);
    return 0;
}
