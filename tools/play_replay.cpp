// quelm-play-replay: plays a match the game recorded, step by step, with the
// game's own step, drawing and sounds.
//
//   quelm-play-replay [--game DIR] REPLAY                 in a window
//   quelm-play-replay [--game DIR] --verify REPLAY        re-simulates, checks every hash
//   quelm-play-replay [--game DIR] --png OUT [--every N] REPLAY
//                                                         every Nth step's frame to OUT
//
// The packs the replay names are loaded from the game folder: --game, or
// the folder above the replay's own when that is "Replays", or the working
// directory. The window's keys: Space pause, Right one step (paused), Left
// five seconds back, Up and Down the speed (1/2 to 4 times), Home from the
// start, Escape quits. Going back plays the match again from its start, as
// every step follows from the one before.
//
// Exit status: 0 the replay played (and, verifying, every hash held); 1 it
// was made by another version of the game, a hash differed, or the file or
// a pack could not be read; 2 usage; 3 no window, device or file could be made.
// The Windows build writes no PNG files (it has no libpng): --png is usage there.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "match/sim.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "replay/match_replay.h"
#include "replay/replay_file.h"
#include "settings/settings.h"
#if QUELM_REPLAY_PNG
#include "shared/png_file.h"
#endif
#include "shell/clock.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* TOOL = "quelm-play-replay";
constexpr int EXIT_PLAYED = 0;
constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_OUTPUT = 3;

constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 600;
constexpr uint32_t SEEK_BACK_STEPS = 5 * SIM_HZ;

// DirectInput scan codes of the player's keys.
constexpr uint8_t KEY_ESCAPE = 1;
constexpr uint8_t KEY_SPACE = 57;
constexpr uint8_t KEY_HOME = 199;
constexpr uint8_t KEY_UP = 200;
constexpr uint8_t KEY_LEFT = 203;
constexpr uint8_t KEY_RIGHT = 205;
constexpr uint8_t KEY_DOWN = 208;

void Usage() {
    std::fprintf(stderr,
                 "usage: %s [--game DIR] [--verify | --png OUT [--every N]] REPLAY\n"
                 "  plays a replay of Quelm Skydrift; --verify re-simulates it and checks every\n"
                 "  state hash; --png writes every Nth step's frame to OUT as PNG\n",
                 TOOL);
}

const char* OutcomeText(ReplayOutcome outcome) {
    switch (outcome) {
        case ReplayOutcome::Fighter1Won: return "fighter 1 won";
        case ReplayOutcome::Fighter2Won: return "fighter 2 won";
        case ReplayOutcome::Quit: return "quit";
        case ReplayOutcome::ConnectionLost: return "connection lost";
        default: return "cut short";
    }
}

// The packs the replay was played with: one record for both fighters where
// the game shared one, else a load each (a network peer's pack of the same
// name was a record of its own).
struct Packs {
    Character one, two;
    const Character* fighter[2] = {};
};

bool LoadPacks(const Replay& replay, bool withSound, Packs* packs) {
    const ReplayHeader& h = replay.header;
    for (int p = 0; p < 2; ++p) {
        const std::string& name = h.packs[p].name;
        if (p == 1 && h.sharedPack) {
            packs->fighter[1] = packs->fighter[0];
        } else {
            Character* into = p == 0 ? &packs->one : &packs->two;
            if (!IsSafeCharacterName(name.c_str())) {
                std::fprintf(stderr, "%s: the replay names a pack \"%s\" that cannot be a folder name\n",
                             TOOL, name.c_str());
                return false;
            }
            if (!LoadCharacter(name.c_str(), into, withSound ? 1 : 0)) {
                std::fprintf(stderr, "%s: cannot load the pack Characters/%s from %s\n", TOOL,
                             name.c_str(), fs::current_path().string().c_str());
                return false;
            }
            packs->fighter[p] = into;
        }
        if (HashPackSimData(*packs->fighter[p]) != h.packs[p].simHash) {
            std::fprintf(stderr,
                         "%s: made by another version: the pack %s here plays otherwise than the one "
                         "recorded\n",
                         TOOL, name.c_str());
            return false;
        }
    }
    return true;
}

// The drawn records from the state: what the scene draws.
void ShowState(const SimState& s, const Packs& packs) {
    Fighter* drawn[2] = {&fighter1, &fighter2};
    for (int p = 0; p < 2; ++p) {
        const SimFighter& f = s.fighters[p];
        Fighter& d = *drawn[p];
        d.character = const_cast<Character*>(packs.fighter[p]);
        d.positionX = f.positionX;
        d.positionY = f.positionY;
        d.velocityX = f.velocityX;
        d.velocityY = f.velocityY;
        d.health = f.health;
        d.clipIndex = f.clipIndex;
        d.clipStartTime = f.clipStartTime;
        d.facingLeft = f.facingLeft != 0;
        d.shownClip = f.shownClip;
        d.shownFrame = f.shownFrame;
    }
    for (int i = 0; i < OBSTACLE_SLOTS; ++i) {
        match.obstacles[i] = Obstacle{s.obstacles[i].positionX, s.obstacles[i].positionY,
                                      s.obstacles[i].halfSize};
    }
    match.backgroundScroll = s.backgroundScroll;
    match.fighter2Active = s.fighter2Active != 0;
}

// The step's sound requests: the last a fighter has a sound for, picked by a
// generator of the tool's own (the pick is no part of the match).
void PlaySounds(const SimEvents& events, const Packs& packs, std::minstd_rand* pick) {
    for (int p = 0; p < 2; ++p) {
        if (!packs.fighter[p]) continue;
        for (int i = events.soundCount[p] - 1; i >= 0; --i) {
            const SoundKind kind = static_cast<SoundKind>(events.sounds[p][i]);
            if (kind >= SOUND_KIND_COUNT) continue;
            const SoundList& list = packs.fighter[p]->sounds[kind];
            if (list.Empty()) continue;
            PlaySecondarySound(list.segments[(*pick)() % list.Count()]);
            break;
        }
    }
}

bool Verify(const Replay& replay, const SimConfig& config) {
    ReplayPlayback playback;
    std::string error;
    bool ok = StartPlayback(&playback, replay, config, &error);
    while (ok && playback.step < replay.steps) ok = StepPlayback(&playback, nullptr, &error);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", TOOL, error.c_str());
        return false;
    }
    // The last state's hash: two recordings of one match (each side of a
    // shared one) end on the same.
    std::printf("%s: %u steps (%.1f s), %zu state hashes held; %s; final state %016" PRIx64 "\n", TOOL,
                static_cast<unsigned>(replay.steps), replay.steps / static_cast<double>(SIM_HZ),
                replay.hashes.size(), OutcomeText(replay.outcome), HashSimState(playback.state));
    return true;
}

bool StartStage(int width, int height) {
    settings.windowed = 1;
    settings.screenWidth = static_cast<uint32_t>(width);
    settings.screenHeight = static_cast<uint32_t>(height);
    settings.screenStartX = 40;
    settings.screenStartY = 40;
    if (!CreateWindowQS(&graphics.appWindow)) return false;
    if (StartGraphics(graphics.appWindow.window) < 0) return false;
    if (BuildSceneGeometry() < 0) return false;
    graphics.obstacleTexture = PlatCreateTextureFromFile("Media\\roundsmooth.dds");
    return true;
}

void StopStage() {
    PlatReleaseTexture(graphics.obstacleTexture);
    graphics.obstacleTexture = nullptr;
    PlatReleaseTexture(graphics.backgroundTexture);
    graphics.backgroundTexture = nullptr;
    ReleaseAll();
    DestroyWindowQS(&graphics.appWindow);
    FreeDisplayModes();
}

void Draw(const SimState& state, const Packs& packs) {
    ShowState(state, packs);
    PlatBeginScene(graphics.device);
    DrawScene();
    PlatEndScene(graphics.device);
}

#if QUELM_REPLAY_PNG
int WriteFrames(const Replay& replay, const SimConfig& config, const Packs& packs, const fs::path& out,
                uint32_t every) {
    std::error_code error;
    fs::create_directories(out, error);
    int width = 0, height = 0;
    PlatGetBackBufferSize(graphics.device, &width, &height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    ReplayPlayback playback;
    std::string why;
    if (!StartPlayback(&playback, replay, config, &why)) {
        std::fprintf(stderr, "%s: %s\n", TOOL, why.c_str());
        return EXIT_REFUSED;
    }
    size_t written = 0;
    for (;;) {
        if (playback.step % every == 0) {
            Draw(playback.state, packs);
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06u.png", static_cast<unsigned>(playback.step));
            if (!PlatReadBackBuffer(graphics.device, pixels.data(), width, height) ||
                !WritePngFile(TOOL, out / name, pixels, width, height)) {
                return EXIT_NO_OUTPUT;
            }
            ++written;
        }
        if (playback.step >= replay.steps) break;
        if (!StepPlayback(&playback, nullptr, &why)) {
            std::fprintf(stderr, "%s: %s\n", TOOL, why.c_str());
            return EXIT_REFUSED;
        }
    }
    std::printf("%s: %zu frames in %s\n", TOOL, written, out.string().c_str());
    return EXIT_PLAYED;
}
#endif

// The window: the match at a chosen speed, paused, stepped or played again
// up to an earlier step.
struct Viewer {
    ReplayPlayback playback;
    bool paused = false;
    int speedLevel = 1;         // 0: 1/2, 1: 1, 2: 2, 3: 4 times
    double owed = 0.0;          // steps due but not yet played
    double lastTime = 0.0;
    bool stopped = false;       // a hash differed: the match stays where it was
};

double Speed(const Viewer& v) { return std::ldexp(1.0, v.speedLevel - 1); }

void WindowTitleLine(const Viewer& v, const Replay& replay) {
    std::printf("%s: step %u of %u, %s%s\n", TOOL, static_cast<unsigned>(v.playback.step),
                static_cast<unsigned>(replay.steps), v.paused ? "paused" : "playing",
                v.stopped ? " (stopped: the state differs from the recording)" : "");
}

// Plays the match again from its start up to step `target`.
void SeekTo(Viewer* v, const Replay& replay, const SimConfig& config, uint32_t target) {
    std::string error;
    v->stopped = !StartPlayback(&v->playback, replay, config, &error);
    while (!v->stopped && v->playback.step < target) {
        v->stopped = !StepPlayback(&v->playback, nullptr, &error);
    }
    v->owed = 0.0;
}

bool Pressed(const uint8_t* now, const uint8_t* before, uint8_t key) { return now[key] && !before[key]; }

int RunWindow(const Replay& replay, const SimConfig& config, const Packs& packs) {
    if (!StartInput()) return EXIT_NO_OUTPUT;
    Viewer v;
    std::minstd_rand pick(1);
    SeekTo(&v, replay, config, 0);
    v.lastTime = ClockSeconds(false);
    uint8_t before[sizeof input.keyState] = {};
    for (;;) {
        const Pumped pumped = PumpMessage();
        if (pumped == Pumped::Quit) break;
        if (pumped == Pumped::Message) continue;
        if (PlatTestCooperativeLevel(graphics.device) != 0) continue;
        const double now = ClockSeconds(false);
        const double passed = std::min(now - v.lastTime, 0.25);
        v.lastTime = now;
        if (ReadKeyboard()) {
            const uint8_t* keys = input.keyState;
            if (Pressed(keys, before, KEY_ESCAPE)) PlatPostQuitMessage(0);
            if (Pressed(keys, before, KEY_SPACE)) v.paused = !v.paused;
            if (Pressed(keys, before, KEY_UP)) v.speedLevel = std::min(v.speedLevel + 1, 3);
            if (Pressed(keys, before, KEY_DOWN)) v.speedLevel = std::max(v.speedLevel - 1, 0);
            if (Pressed(keys, before, KEY_HOME)) SeekTo(&v, replay, config, 0);
            if (Pressed(keys, before, KEY_LEFT)) {
                const uint32_t at = v.playback.step;
                SeekTo(&v, replay, config, at > SEEK_BACK_STEPS ? at - SEEK_BACK_STEPS : 0);
            }
            if (Pressed(keys, before, KEY_RIGHT) && v.paused) v.owed = 1.0;
            const bool changed = std::memcmp(keys, before, sizeof before) != 0;
            std::memcpy(before, keys, sizeof before);
            if (changed) WindowTitleLine(v, replay);
        }
        if (!v.paused) v.owed += passed * SIM_HZ * Speed(v);
        while (v.owed >= 1.0 && !v.stopped && v.playback.step < replay.steps) {
            SimEvents events;
            std::string error;
            v.stopped = !StepPlayback(&v.playback, &events, &error);
            if (v.stopped) std::fprintf(stderr, "%s: %s\n", TOOL, error.c_str());
            if (!v.stopped && settings.playSound) PlaySounds(events, packs, &pick);
            v.owed -= 1.0;
        }
        if (v.paused) v.owed = 0.0;
        v.owed = std::min(v.owed, 8.0);  // a stall is not made up for all at once
        Draw(v.playback.state, packs);
        PlatPresent(graphics.device);
    }
    return v.stopped ? EXIT_REFUSED : EXIT_PLAYED;
}

// The game folder a replay's packs are taken from.
fs::path GameFolder(const fs::path& replay, const std::string& given) {
    if (!given.empty()) return fs::path(given);
    const fs::path folder = replay.parent_path();
    std::string name = folder.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return name == "replays" ? folder.parent_path() : fs::current_path();
}

}  // namespace

int main(int argc, char** argv) {
    bool verify = false;
    std::string png, game, file;
    long every = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--verify") {
            verify = true;
        } else if (arg == "--png" && hasValue) {
            png = argv[++i];
        } else if (arg == "--game" && hasValue) {
            game = argv[++i];
        } else if (arg == "--every" && hasValue) {
            char* end = nullptr;
            every = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || every < 1 || every > 1000000) {
                Usage();
                return EXIT_USAGE;
            }
        } else if (arg.empty() || arg[0] == '-' || !file.empty()) {
            Usage();
            return EXIT_USAGE;
        } else {
            file = arg;
        }
    }
    if (file.empty() || (verify && !png.empty())) {
        Usage();
        return EXIT_USAGE;
    }
#if !QUELM_REPLAY_PNG
    if (!png.empty()) {
        std::fprintf(stderr, "%s: this build writes no PNG files\n", TOOL);
        return EXIT_USAGE;
    }
#endif

    // Paths of the caller's, taken before the game folder is entered.
    std::error_code error;
    const fs::path replayPath = fs::absolute(file, error);
    const fs::path out = png.empty() ? fs::path() : fs::absolute(png, error);
    Replay replay;
    std::string why;
    if (!ReadReplayFile(replayPath.string().c_str(), &replay, &why)) {
        std::fprintf(stderr, "%s: %s: %s\n", TOOL, file.c_str(), why.c_str());
        return EXIT_REFUSED;
    }
    if (replay.header.rulesVersion != SIM_RULES_VERSION) {
        std::fprintf(stderr, "%s: made by another version: its rules are version %u, this build plays %u\n",
                     TOOL, static_cast<unsigned>(replay.header.rulesVersion),
                     static_cast<unsigned>(SIM_RULES_VERSION));
        return EXIT_REFUSED;
    }
    const fs::path folder = GameFolder(replayPath, game);
    fs::current_path(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot enter the game folder %s\n", TOOL, folder.string().c_str());
        return EXIT_REFUSED;
    }

    SetStartupValues();
    const bool window = !verify && png.empty();
#if QUELM_REPLAY_PNG
    if (!png.empty()) setenv("SDL_VIDEODRIVER", "dummy", 1);
#endif
    // The game folder's own settings give the background and the sound switch.
    if (!verify && !LoadSettings(&settings, &fighter1.keys, &fighter2.keys)) {
        SetDefaultSettings(&settings, &fighter1.keys, &fighter2.keys);
    }
    if (!window) settings.playSound = 0;
    if (settings.playSound && !StartSound()) settings.playSound = 0;
    if (!verify && !StartClock()) return EXIT_NO_OUTPUT;
    const bool staged = verify || StartStage(WINDOW_WIDTH, WINDOW_HEIGHT);

    int status = EXIT_REFUSED;
    {
        Packs packs;
        if (!staged) {
            std::fprintf(stderr, "%s: no window or display device could be made\n", TOOL);
            status = EXIT_NO_OUTPUT;
        } else if (LoadPacks(replay, settings.playSound != 0, &packs)) {
            const SimConfig config = ReplayConfig(replay.header, packs.fighter[0], packs.fighter[1]);
            if (verify) {
                status = Verify(replay, config) ? EXIT_PLAYED : EXIT_REFUSED;
#if QUELM_REPLAY_PNG
            } else if (!png.empty()) {
                status = WriteFrames(replay, config, packs, out, static_cast<uint32_t>(every));
#endif
            } else {
                status = RunWindow(replay, config, packs);
            }
        }
        fighter1 = Fighter{};
        fighter2 = Fighter{};
        if (!verify) StopStage();
        ReleaseCharacter(&packs.one);
        ReleaseCharacter(&packs.two);
    }
    return status;
}
