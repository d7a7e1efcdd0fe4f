// quelm-check-character: tells a content maker, in plain words and with file
// names, what the game's lenient character loader would do with a pack
// without saying so, and whether the game can play it at all.
//
//   quelm-check-character <run-folder> <name>...
//   quelm-check-character <Characters-folder> <name>...
//   quelm-check-character <character-folder>
//
// Verdict and warnings both come from the game's own loader (with sound, on
// SDL's dummy audio driver unless SDL_AUDIODRIVER says otherwise), which
// notes what it passes over when asked.
// Exit status: 0 playable (warnings allowed), 1 not playable, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "shell/errors.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;

const char* const CLIP_NAMES[CLIP_COUNT] = {"the default clip (0)", "ATTACK (1)", "ATTACKHIGH (2)",
                                            "ATTACKMED (3)", "ATTACKLOW (4)", "DAMAGE (5)"};

// One pack: the loader's own notes, then its verdict.
int CheckOne(const std::string& character, bool withSound) {
    const char* name = character.c_str();
    CharacterNotes notes;
    Character* loadedCharacter = new Character{};
    const bool loaded = LoadCharacter(name, loadedCharacter, withSound ? 1 : 0, &notes);
    const ErrorCode verdict = lastError;
    for (const CharacterNotes::Note& note : notes.notes) {
        std::printf("%s: %s: %s\n", name, note.error ? "error" : "warning", note.text.c_str());
    }
    if (loaded) {
        for (int clip = 0; clip < CLIP_COUNT; ++clip) {
            const AnimationClip* c = loadedCharacter->clips[clip];
            if (!c) continue;
            int empty = 0;
            for (PlatTexture* texture : c->textures) empty += texture == nullptr;
            if (empty) {
                std::printf("%s: note: %s loads with %d empty texture slot(s)\n", name,
                            CLIP_NAMES[clip], empty);
            }
        }
        std::printf("%s: playable%s, %d warning(s)\n", name, withSound ? "" : " (sound not checked)",
                    notes.Count(false));
        ReleaseCharacter(loadedCharacter);
    } else {
        std::printf("%s: NOT playable: the game's loader says \"%s\"\n", name,
                    verdict == ERROR_PLAYER_UNREADABLE
                        ? "the description file could not be opened"
                        : "the player file is corrupted (or has a clip the game cannot play)");
    }
    delete loadedCharacter;
    return loaded ? 0 : 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: quelm-check-character <run-folder> <name>...\n"
                 "       quelm-check-character <Characters-folder> <name>...\n"
                 "       quelm-check-character <character-folder>\n"
                 "Loads each character with the game's own loader and explains what it would\n"
                 "do silently: missing textures and sounds, clips without frames or boxes, no\n"
                 "default clip, header words that select the default clip by accident, minus\n"
                 "signs that are ignored, PHYSICS numbers that do not match AMOUNT.\n"
                 "Exit status: 0 playable (warnings allowed), 1 not playable, 2 usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage();
        return 2;
    }
    fs::path given = argv[1];
    std::vector<std::string> names;
    fs::path run;
    std::error_code error;
    if (argc == 2) {
        if (!fs::is_directory(given, error)) {
            std::fprintf(stderr, "quelm-check-character: %s: %s\n", given.string().c_str(),
                         fs::exists(given, error) ? "not a folder" : "no such folder");
            return 2;
        }
        if (!fs::exists(given / "player.ini", error)) {
            std::fprintf(stderr,
                         "quelm-check-character: %s holds no player.ini; for a run or Characters "
                         "folder, name the characters after it\n",
                         given.string().c_str());
            Usage();
            return 2;
        }
        fs::path folder = fs::absolute(given, error).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        names.push_back(folder.filename().string());
        run = folder.parent_path().parent_path();
    } else {
        for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
        // A Characters folder holds the names directly; a run folder holds "Characters".
        bool charactersFolder = !fs::is_directory(given / "Characters", error) &&
                                !fs::is_directory(given / "characters", error) &&
                                fs::is_directory(given / names[0], error);
        run = charactersFolder ? fs::absolute(given, error).lexically_normal().parent_path() : given;
        if (charactersFolder && run.filename().empty()) run = run.parent_path();
    }
    fs::current_path(run, error);
    if (error) {
        std::fprintf(stderr, "quelm-check-character: cannot enter %s: %s\n", run.string().c_str(), error.message().c_str());
        return 2;
    }

    // A tool may pick the driver: the dummy one needs no sound card.
#ifdef _WIN32
    if (!std::getenv("SDL_AUDIODRIVER")) _putenv_s("SDL_AUDIODRIVER", "dummy");
#else
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#endif
    bool withSound = StartSound();
    if (!withSound) std::printf("note: no audio device could be opened; sounds are checked as files only\n");

    int result = 0;
    for (const std::string& name : names) result |= CheckOne(name, withSound);
    if (withSound) PlatSoundShutdown();
    return result;
}
