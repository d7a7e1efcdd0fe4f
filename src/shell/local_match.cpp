// The match on this machine alone: fighter 2 is a second player, the computer,
// or whoever holds fighter 2's keys after a network game fell through.
#include "characters/characters.h"
#include "graphics/graphics.h"
#include "match/match_state.h"
#include "settings/settings.h"
#include "shell/errors.h"
#include "shell/match_steps.h"
#include "shell/pause.h"
#include "shell/shell.h"

void RunLocalMatch() {
    match.fighter2Active = true;
    // The same pack for both players is one character, loaded once: fighter 2
    // plays fighter 1's very clips and sounds. A character fighter 2 played
    // before (a peer's, when a network game fell back here) stays loaded.
    Character* character = &roster.player1;
    if (settings.player1Character != settings.player2Character) {
        character = &roster.player2;
        if (character->clips[CLIP_DEFAULT] == nullptr) {
            if (!MakeSoundReady()) return;
            if (!LoadCharacter(settings.player2Character.c_str(), character, settings.playSound)) {
                ShowError(lastError, graphics.appWindow.window, nullptr, 0);
                return;
            }
        }
    }
    GiveCharacter(&fighter2, character);
    StartMatchRun();

    const MatchPassSteps steps;
    while (RunMatchPass(steps) != MatchPass::Quit) {
    }
}
