// The game logic of one drawn frame.
#include "characters/characters.h"
#include "match/match.h"
#include "match/match_state.h"
#include "network/network.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "sound/sound.h"

namespace {

void AnnounceWinner(const char* text) {
    PlatMessageBox(nullptr, text, "GAME OVER", MB_OK);
    PlatPostQuitMessage(0);
}

// Clip playback and the frame's sound. A fighter whose current clip does not
// exist (no character, or an index from outside) keeps its last frame.
void PlayFighter(Fighter* fighter) {
    if (ClipOf(*fighter, fighter->clipIndex) != nullptr)
        fighter->clipIndex = AdvanceClip(fighter, match.currentTime);
    if (fighter->pendingSound != nullptr) {
        PlaySecondarySound(fighter->pendingSound);
        fighter->pendingSound = nullptr;
    }
}

}  // namespace

void UpdateFrame() {
    const float dt = match.currentTime - match.previousTime;

    if (settings.playMode == PLAYMODE_COMPUTER) ComputerDecide();
    StepPhysics();

    // A network peer hears of the end before the box holds this side; both
    // boxes wait until the two sides agree on who fell.
    if (fighter1.health <= 0.0f || fighter2.health <= 0.0f) {
        ReportMatchOutcome();
        if (MatchOutcomeSettled()) {
            if (fighter2.health <= 0.0f) AnnounceWinner("Player 1 Wins!");
            if (fighter1.health <= 0.0f) AnnounceWinner("Player 2 Wins!");
        }
    }

    match.backgroundScroll = match.backgroundScroll + settings.gravity * dt;
    if (match.backgroundScroll > backgroundHeight) match.backgroundScroll -= backgroundHeight;

    PlayFighter(&fighter1);
    if (match.fighter2Active) PlayFighter(&fighter2);
}
