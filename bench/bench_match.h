// What the match benchmarks share: the demo content made afresh in a
// temporary folder (the working directory while they run), the game started
// on it the way its start-up sequence does it, and one busy moment of a
// computer match that every measured frame starts from again.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "shell/match_steps.h"
#include "match/match_state.h"
#include "platform/platform.h"
#include "platform/platform_tools.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/pause.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace bench {

namespace fs = std::filesystem;

constexpr double FRAME_SECONDS = 1.0 / 60.0;

inline double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "--smoke" anywhere on the command line (taken out before Google Benchmark
// sees it): a handful of iterations, just enough to show the program works.
inline bool TakeSmokeFlag(int* argc, char** argv) {
    bool smoke = false;
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    return smoke;
}

// The demo content in a folder of its own, made by quelm-make-demo-content
// from the build folder (the parent of bench/); the folder is the working
// directory until the object goes.
class DemoFolder {
public:
    bool Make(const char* who) {
        const fs::path generator =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quelm-make-demo-content";
        std::random_device seed;
        root_ = fs::temp_directory_path() / (std::string("quelm-") + who + "-" + std::to_string(seed()));
        const std::string command = "'" + generator.string() + "' '" + root_.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "%s: %s failed\n", who, command.c_str());
            return false;
        }
        previous_ = fs::current_path();
        fs::current_path(root_);
        return true;
    }
    ~DemoFolder() {
        if (root_.empty()) return;
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(root_, ignored);
    }

private:
    fs::path root_, previous_;
};

// The parts of start-up a match needs, in start-up's order, on the demo
// quelm.ini: window, sound (when asked for; no background tune, whose mixing
// would run in the audio thread beside the measurement), display device and
// health font, scene geometry, the obstacle picture, both characters handed
// to their fighters. False, with what failed on stderr, when any step fails.
inline bool StartMatch(bool withSound) {
    SetStartupValues();
    auto fail = [](const char* step) {
        std::fprintf(stderr, "could not start the match: %s\n", step);
        return false;
    };
    if (!StartClock()) return fail("clock");
    if (!LoadSettings(&settings, &fighter1.keys, &fighter2.keys)) return fail("quelm.ini");
    settings.playSound = withSound ? 1 : 0;
    settings.playMode = PLAYMODE_COMPUTER;
    if (!CreateWindowQS(&graphics.appWindow)) return fail("window");
    if (withSound && !StartSound()) return fail("sound device");
    if (StartGraphics(graphics.appWindow.window) < 0) return fail("display device");
    if (BuildSceneGeometry() < 0) return fail("scene geometry");
    graphics.obstacleTexture = PlatCreateTextureFromFile("Media\\roundsmooth.dds");
    if (!graphics.obstacleTexture) return fail("obstacle picture");
    if (!LoadCharacter(settings.player1Character.c_str(), &roster.player1, settings.playSound)) {
        return fail("player 1's character");
    }
    if (!LoadCharacter(settings.player2Character.c_str(), &roster.player2, settings.playSound)) {
        return fail("player 2's character");
    }
    GiveCharacter(&fighter1, &roster.player1);
    GiveCharacter(&fighter2, &roster.player2);
    match.fighter2Active = true;
    return true;
}

inline void StopMatch() {
    PlatStopAllSound();
    ReleaseAll();
    DestroyWindowQS(&graphics.appWindow);
    FreeDisplayModes();
    ReleaseCharacter(&roster.player1);
    ReleaseCharacter(&roster.player2);
}

// One busy moment: 32 obstacles in flight, fighter 1 holding its medium
// attack key in its standing clip (the frame starts the attack and its
// sound), fighter 2 (the computer, approaching) a little into its own medium
// attack, the two close enough to push. With `hits`, three of the obstacles
// sit on fighter 2, which takes them and starts a damage sound; without, they
// all pass clear of both fighters, who stay in their attacks.
struct BusyMoment {
    Fighter fighter1, fighter2;
    Match match;
    MatchRun run;
    uint8_t keyState[256];

    // The records as they are, and the match run started on them.
    void Capture() {
        // Taken first: starting the run shows its start over the records.
        this->fighter1 = ::fighter1;
        this->fighter2 = ::fighter2;
        this->match = ::match;
        ::matchRun = MatchRun{};
        StartMatchRun();
        SimState& s = ::matchRun.state;
        const Fighter* records[2] = {&this->fighter1, &this->fighter2};
        for (int i = 0; i < 2; ++i) {
            const Fighter& f = *records[i];
            SimFighter& g = s.fighters[i];
            g.positionX = f.positionX;
            g.positionY = f.positionY;
            g.velocityX = f.velocityX;
            g.velocityY = f.velocityY;
            g.health = f.health;
            g.clipIndex = f.clipIndex;
            g.facingLeft = f.facingLeft;
            g.boxMirrored = f.facingLeft;
            s.packMirrored[i] = f.facingLeft;
        }
        for (int slot = 0; slot < OBSTACLE_SLOTS; ++slot) {
            const Obstacle& o = this->match.obstacles[slot];
            s.obstacles[slot] = SimObstacle{o.positionX, o.positionY, o.halfSize};
        }
        s.spawnInterval = this->match.spawnInterval;
        s.decisionTimer = this->match.decisionTimer;
        s.aiChoice = this->match.aiChoice;
        s.backgroundScroll = this->match.backgroundScroll;
        s.rng = 1;
        ::fighter1 = this->fighter1;
        ::fighter2 = this->fighter2;
        ::match = this->match;
        run = ::matchRun;
        // The records as the state shows them: nothing to take in from outside.
        run.shown = {this->fighter2.positionX, this->fighter2.positionY, this->fighter2.health,
                     this->fighter2.clipIndex, this->match.fighter2Active,
                     this->match.fighter1HitsCostHealth, this->match.fighter2HitsCostHealth};
        std::memcpy(keyState, input.keyState, sizeof keyState);
    }

    // Back to the moment, with the clocks moved so that `now` (ClockSeconds)
    // is one frame after it: the frame's clock step then gives one frame.
    void Restore(float now) {
        ::fighter1 = this->fighter1;
        ::fighter2 = this->fighter2;
        ::match = this->match;
        ::matchRun = run;
        std::memcpy(input.keyState, keyState, sizeof keyState);
        input.mouseState = PlatMouseState{};
        ::match.currentTime = now - static_cast<float>(FRAME_SECONDS);
        ::match.previousTime = ::match.currentTime - static_cast<float>(FRAME_SECONDS);
        SimState& s = ::matchRun.state;
        s.currentTime = 5.0f;
        s.lastSpawnTime = s.currentTime;
        s.fighters[0].clipStartTime = s.currentTime;
        s.fighters[1].clipStartTime = s.currentTime - 0.02f;
    }
};

inline BusyMoment SetUpBusyMoment(bool hits) {
    paused = 0;
    std::memset(input.keyState, 0, sizeof input.keyState);
    input.keyState[fighter1.keys.attackMed] = 0x80;
    fighter1.positionX = -0.15f;
    fighter1.positionY = 0.0f;
    fighter2.positionX = 0.15f;
    fighter2.positionY = 0.0f;
    fighter1.velocityX = fighter1.velocityY = fighter2.velocityX = fighter2.velocityY = 0.0f;
    fighter1.health = 100.0f;
    fighter2.health = 70.0f;
    fighter1.clipIndex = CLIP_DEFAULT;
    fighter2.clipIndex = CLIP_ATTACKMED;
    fighter1.facingLeft = false;
    fighter2.facingLeft = true;
    ChooseBoxOrientation(&fighter1, false);
    ChooseBoxOrientation(&fighter2, true);
    match.spawnInterval = 1.0f;
    match.decisionTimer = 1e9f;  // keeps approaching
    match.aiChoice = AI_APPROACH;
    match.backgroundScroll = 1.3f;
    // Four rows of eight across the view, above and below the fighters; none
    // rises out of the view in the frame.
    const float rows[4] = {-0.9f, -0.6f, 0.5f, 0.8f};
    for (int slot = 0; slot < OBSTACLE_SLOTS; ++slot) {
        match.obstacles[slot] = Obstacle{-0.875f + 0.25f * static_cast<float>(slot % 8),
                                         rows[slot / 8], OBSTACLE_HALF_SIZE};
    }
    if (hits) {
        for (int slot = 0; slot < 3; ++slot) {
            match.obstacles[slot].positionX = 0.12f + 0.03f * static_cast<float>(slot);
            match.obstacles[slot].positionY = -0.05f;
        }
    }
    BusyMoment moment;
    moment.Capture();
    return moment;
}

// The median of some samples (which it sorts).
inline double Median(std::vector<double>* samples) {
    if (samples->empty()) return 0.0;
    std::sort(samples->begin(), samples->end());
    const size_t n = samples->size();
    return n % 2 ? (*samples)[n / 2] : 0.5 * ((*samples)[n / 2 - 1] + (*samples)[n / 2]);
}

// A TCP socket listening on a free port of 127.0.0.1, and that address.
inline int LoopbackListener(sockaddr_in* address) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(address), sizeof(*address));
    socklen_t length = sizeof(*address);
    getsockname(listener, reinterpret_cast<sockaddr*>(address), &length);
    listen(listener, 1);
    return listener;
}

// One game and one bare measurement, the order changing every turn, so that
// neither always runs on what the other left behind.
template <typename Game, typename Bare>
void Interleaved(int* turn, Game runGame, Bare runBare) {
    if ((*turn)++ % 2 == 0) {
        runGame();
        runBare();
    } else {
        runBare();
        runGame();
    }
}

}  // namespace bench
