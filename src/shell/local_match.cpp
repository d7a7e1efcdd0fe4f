// The match on this machine alone: fighter 2 is a second player, the computer,
// or whoever holds fighter 2's keys after a network game fell through.
#include <cstring>
#include <vector>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/shell.h"

namespace {

// Fighter 2 plays fighter 1's character: the very same lists and clips.
void ShareFighter1Character() {
    fighter2.attackSounds = fighter1.attackSounds;
    fighter2.deathSounds = fighter1.deathSounds;
    fighter2.tauntSounds = fighter1.tauntSounds;
    fighter2.damageSounds = fighter1.damageSounds;
    fighter2.attackSoundCount = fighter1.attackSoundCount;
    fighter2.deathSoundCount = fighter1.deathSoundCount;
    fighter2.tauntSoundCount = fighter1.tauntSoundCount;
    fighter2.damageSoundCount = fighter1.damageSoundCount;
    fighter2.clipFlags = fighter1.clipFlags;
    for (int i = 0; i < CLIP_COUNT; ++i) fighter2.clips[i] = fighter1.clips[i];
}

// A character fighter 2 played before (a peer's, when a network game fell
// back here) stays alive for the rest of the run, as every loaded character
// does; this list keeps it held.
void RetireFighter2Character() {
    static std::vector<Fighter>& retired = *new std::vector<Fighter>;
    if (fighter2.clips[CLIP_DEFAULT] != nullptr) retired.push_back(fighter2);
}

}  // namespace

void RunLocalMatch() {
    fighter2Active = 1;
    RetireFighter2Character();
    if (settings.player1Character != settings.player2Character) {
        if (!LoadCharacter(settings.player2Character.c_str(), &fighter2, settings.playSound)) {
            ShowError(lastError, appWindow.window, nullptr, 0);
            return;
        }
    } else {
        ShareFighter1Character();
    }
    // A clip left over from a peer's character may not exist in this one.
    if (fighter2.clipIndex >= CLIP_COUNT || fighter2.clips[fighter2.clipIndex] == nullptr) {
        fighter2.clipIndex = CLIP_DEFAULT;
    }
    ChooseBoxOrientation(&fighter2, true);

    PlatMsg msg{};
    while (msg.message != WM_QUIT) {
        PlatMsg next{};
        if (PlatPeekMessage(&next)) {
            msg = next;
            PlatTranslateMessage(&msg);
            PlatDispatchMessage(&msg);
            continue;
        }
        if (PlatTestCooperativeLevel(device) != 0) {
            SetPaused(1);
            continue;
        }
        PollInput();
        if (!paused) {
            previousTime = currentTime;
            currentTime = static_cast<float>(ClockSeconds(false));
            DrawFrame();
        }
    }
}
