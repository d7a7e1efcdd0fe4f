// The game logic of one drawn frame.
#include "characters/characters.h"
#include "match/match.h"
#include "match/match_state.h"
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
    if (fighter->clipIndex < CLIP_COUNT && fighter->clips[fighter->clipIndex] != nullptr)
        fighter->clipIndex = AdvanceClip(fighter, currentTime);
    if (fighter->pendingSound != nullptr) {
        PlaySecondarySound(fighter->pendingSound);
        fighter->pendingSound = nullptr;
    }
}

}  // namespace

void UpdateFrame() {
    const float dt = currentTime - previousTime;

    if (settings.playMode == PLAYMODE_COMPUTER) ComputerDecide();
    StepPhysics();

    if (fighter2Health <= 0.0f) AnnounceWinner("Player 1 Wins!");
    if (fighter1Health <= 0.0f) AnnounceWinner("Player 2 Wins!");

    backgroundScroll = backgroundScroll + settings.gravity * dt;
    if (backgroundScroll > backgroundHeight) backgroundScroll -= backgroundHeight;

    PlayFighter(&fighter1);
    if (fighter2Active.load(std::memory_order_acquire) != 0) PlayFighter(&fighter2);
}
