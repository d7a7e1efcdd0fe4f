// quelm-check-character: tells a content maker, in plain words and with the
// line of player.ini each finding is about, what the game's lenient character
// loader would do with a pack without saying so, and whether the game can
// play it at all.
//
//   quelm-check-character <run-folder> <name>...
//   quelm-check-character <Characters-folder> <name>...
//   quelm-check-character <character-folder>
//
// Verdict and notes both come from the game's own loader, run the ways the
// game runs it (with sound, on SDL's dummy audio driver unless
// SDL_AUDIODRIVER says otherwise, and without), through the pack report the
// previewer shares.
// Exit status: 0 playable (warnings allowed), 1 not playable, 2 usage.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/pack_report.h"

namespace {

constexpr const char* TOOL = "quelm-check-character";

void Usage() {
    std::fprintf(stderr,
                 "usage: quelm-check-character <run-folder> <name>...\n"
                 "       quelm-check-character <Characters-folder> <name>...\n"
                 "       quelm-check-character <character-folder>\n"
                 "Loads each character with the game's own loader, with sound and without,\n"
                 "and explains what it would do silently: missing or oversized textures and\n"
                 "sounds, clips without frames or boxes, no default clip, misspelt header\n"
                 "words and keys, decimal commas, minus signs that are ignored, PHYSICS\n"
                 "numbers that do not match AMOUNT. Each finding names its line of player.ini.\n"
                 "Exit status: 0 playable (warnings allowed), 1 not playable, 2 usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        Usage();
        return PACK_USAGE;
    }
    PackPlace place;
    if (!FindPacks(TOOL, args, SIZE_MAX - 1, &place)) {
        Usage();
        return PACK_USAGE;
    }
    if (!EnterRunFolder(TOOL, place)) return PACK_USAGE;

    const bool withSound = StartPackSound();
    if (!withSound) std::printf("note: no audio device could be opened; sounds are not checked\n");
    int status = PACK_PLAYABLE;
    for (const std::string& name : place.names) {
        PackReport report;
        CheckPack(name, withSound, &report);
        PrintReport(report);
        if (!report.playable) status = PACK_REFUSED;
    }
    StopPackSound();
    return status;
}
