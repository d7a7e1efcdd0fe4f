// quelm-record-match: a long match against the computer, recorded the way the
// game records one, for the figures of scripts/measure-replay.sh.
//
//   quelm-record-match <run-folder> <minutes>
//
// Loads "quelm.ini" and the two packs it names from the folder, then plays
// the given minutes of 1/60 s steps with a scripted fighter 1 (a direction
// held for a fifth to two thirds of a second, attacks and taunts now and
// then, the mouse nudged) against the computer, through the game's own
// journal: the folder's Replays gets the dated file and last.qsr. The step
// plays on past a fallen fighter (the game's winner box is the shell's), so
// the file holds every minute asked.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "characters/characters.h"
#include "match/match_state.h"
#include "match/sim.h"
#include "replay/match_replay.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
    std::error_code error;
    const long minutes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (argc == 3) std::filesystem::current_path(argv[1], error);
    if (argc != 3 || error || minutes < 1 || minutes > 240) {
        std::fprintf(stderr, "usage: quelm-record-match <run-folder> <minutes (1..240)>\n");
        return 2;
    }
    ClearSettings(&settings);
    Character one, two;
    if (!LoadSettings(&settings, &fighter1.keys, &fighter2.keys) ||
        !LoadCharacter(settings.player1Character.c_str(), &one, 0) ||
        !LoadCharacter(settings.player2Character.c_str(), &two, 0)) {
        std::fprintf(stderr, "quelm-record-match: the folder's settings or packs do not load\n");
        return 1;
    }
    SimConfig config;
    config.gravity = settings.gravity;
    config.airControl = settings.airControl;
    config.playMode = PLAYMODE_COMPUTER;
    config.packs[0] = &one;
    config.packs[1] = &two;
    config.keys[0] = fighter1.keys;
    config.keys[1] = fighter2.keys;
    const uint64_t seed = 20270104;
    SimState state;
    ResetSim(state, config, seed);
    const std::string packs[2] = {settings.player1Character, settings.player2Character};
    const std::string players[2] = {"scripted", ""};
    BeginReplayRecording(MakeReplayHeader(config, seed, ReplayMode::Computer, packs, players), state,
                      ReplayStampNow());

    std::mt19937 random(7);
    const uint16_t directions[] = {0, SIM_BUTTON_RIGHT, SIM_BUTTON_LEFT, SIM_BUTTON_UP, SIM_BUTTON_DOWN,
                                   SIM_BUTTON_RIGHT | SIM_BUTTON_UP, SIM_BUTTON_LEFT | SIM_BUTTON_DOWN};
    const uint16_t attacks[] = {SIM_BUTTON_ATTACK, SIM_BUTTON_ATTACKHIGH, SIM_BUTTON_ATTACKMED,
                                SIM_BUTTON_ATTACKLOW, SIM_BUTTON_TAUNT};
    uint16_t held = 0;
    int holdFor = 0, attackFor = 0;
    uint16_t attack = 0;
    const long steps = minutes * 60 * SIM_HZ;
    for (long s = 0; s < steps; ++s) {
        if (holdFor-- <= 0) {
            held = directions[random() % 7];
            holdFor = 12 + static_cast<int>(random() % 28);
        }
        if (attackFor <= 0 && random() % 45 == 0) {
            attack = attacks[random() % 5];
            attackFor = 4 + static_cast<int>(random() % 8);
        }
        SimInput inputs[2];
        inputs[0].buttons = static_cast<uint16_t>(held | (attackFor-- > 0 ? attack : 0));
        if (random() % 240 == 0) inputs[0].mouseDx = static_cast<int16_t>(random() % 9) - 4;
        StepSim(state, config, inputs, nullptr);
        RecordReplayStep(inputs, state);
    }
    EndReplayRecording(ReplayOutcome::Quit);
    std::printf("%s\n", replayRecorder.path.c_str());
    ReleaseCharacter(&one);
    ReleaseCharacter(&two);
    return 0;
}
