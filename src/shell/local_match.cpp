// The match on this machine alone: fighter 2 is a second player, the computer,
// or whoever holds fighter 2's keys after a network game fell through.
#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/pause.h"
#include "shell/errors.h"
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

    for (;;) {
        const Pumped pumped = PumpMessage();
        if (pumped == Pumped::Quit) return;
        if (pumped == Pumped::Message) continue;
        if (PlatTestCooperativeLevel(graphics.device) != 0) {
            SetPaused(1);
            continue;
        }
        PollInput();
        if (!paused) {
            match.previousTime = match.currentTime;
            match.currentTime = static_cast<float>(ClockSeconds(false));
            DrawFrame();
        }
    }
}
