// Any bytes as a character's "player.ini": the loader must neither crash nor
// read outside them (nor outside a block while inside one), and whatever it
// accepts must be a character the match can play.
#include <cstdint>
#include <cstdlib>

#include "characters/characters.h"
#include "match/match_state.h"
#include "shell/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Character character{};
    // The first byte picks the sound switch (with sound on, the entries are
    // parsed for real: no file exists, so any count above 0 fails cleanly)
    // and whether the loader keeps notes, as the pack checker has it do.
    int withSound = size > 0 && (data[0] & 1);
    CharacterNotes notes;
    bool ok = ParseCharacterData("Fuzz", data, size, &character, withSound,
                                 size > 0 && (data[0] & 4) ? &notes : nullptr);
    if (ok != (lastError == 0)) std::abort();
    if (!ok) {
        if (lastError != 15) std::abort();
        return 0;
    }
    const AnimationClip* rest = character.clips[CLIP_DEFAULT];
    if (!rest) std::abort();
    for (const AnimationClip* clip : character.clips) {
        if (!clip) continue;
        if (clip->frameCount == 0 || clip->boxes.size() != clip->frameCount ||
            clip->mirroredBoxes.size() != clip->frameCount || clip->textures.size() != clip->frameCount) {
            std::abort();
        }
    }
    // Play it for a while, both ways round.
    Fighter fighter{};
    fighter.facingLeft = (size & 2) != 0;
    GiveCharacter(&fighter, &character);
    for (int step = 0; step < 8; ++step) {
        fighter.clipIndex = static_cast<uint32_t>(step) % CLIP_COUNT;
        fighter.clipIndex = AdvanceClip(&fighter, 0.37f * step);
        if (fighter.currentBox == nullptr) std::abort();
    }
    ReleaseCharacter(&character);
    return 0;
}
