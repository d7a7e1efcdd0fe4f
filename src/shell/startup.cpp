// The program's life: start-up values, the start-up sequence with its failure
// exits, the menu phase, the match reset, the dispatch and shutdown.
#include <ctime>
#include <string>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "menu/menu.h"
#include "network/network.h"
#include "platform/platform.h"
#include "settings/netplay_settings.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/pause.h"
#include "shell/errors.h"
#include "replay/match_replay.h"
#include "shell/match_steps.h"
#include "shell/shell.h"
#include "sound/sound.h"

int menuRunning = 0;

namespace {

const char* const OBSTACLE_TEXTURE_PATH = "Media\\roundsmooth.dds";

// Start-up reached the window: from then on shutdown takes it down again
// (before it, there is nothing of the window's to undo). Cleared by
// shutdown; main thread only.
bool windowAttempted = false;

}  // namespace

void SetStartupValues() {
    paused = 0;
    matchRun = MatchRun{};
    replayRecorder = ReplayRecorder{};
    input = Input{};
    ClearSettings(&settings);
    SetMatchStartupValues();
    roster = Roster{};
    FreeDisplayModes();
    graphics = Graphics{};
    lastError = ERROR_NONE;
    menuRunning = 1;
    sound = Sound{};
    SetNetworkStartupValues();
    menu = Menu{};
}

void ResetMatch() {
    PlatShowCursor(false);
    // The mouse steers fighter 1 by its motion, so it is captured for the match.
    PlatSetRelativeMouse(true);
    match.currentTime = static_cast<float>(ClockSeconds(true));
    // A match of its own each run: the seed from the time and the counter.
    int64_t count = 0;
    PlatQueryPerformanceCounter(&count);
    matchRun = MatchRun{};
    matchRun.seed = static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(count);
    match.spawnInterval = 1.0f;
    match.lastSpawnTime = 3.0f;
    fighter2.health = 100.0f;
    fighter1.health = 100.0f;
    fighter1.positionX = -0.5f;
    fighter1.positionY = 0.0f;
    fighter1.velocityX = 0.0f;
    fighter1.velocityY = 0.0f;
    for (Obstacle& slot : match.obstacles) {
        slot.positionX = FREE_SLOT;
        slot.positionY = FREE_SLOT;
        slot.halfSize = OBSTACLE_HALF_SIZE;
    }
    // The match draws from its first pass on. The menu's last pass (Start
    // Game) had nothing new to show and presented nothing, which would have
    // let the match's first look at the queue sleep up to 100 ms.
    PlatFrameDue();
}

void ReleaseAll() {
    ReleaseSound();
    PlatReleaseVertexBuffer(graphics.backgroundQuad);
    graphics.backgroundQuad = nullptr;
    PlatReleaseVertexBuffer(graphics.normalQuad);
    graphics.normalQuad = nullptr;
    PlatReleaseVertexBuffer(graphics.mirroredQuad);
    graphics.mirroredQuad = nullptr;
    PlatReleaseDevice(graphics.device);
    graphics.device = nullptr;
    PlatReleaseFont(graphics.healthFont);
    graphics.healthFont = nullptr;
    ReleaseMenuFont();
}

Pumped PumpMessage() {
    PlatMsg msg{};
    if (!PlatPeekMessage(&msg)) return Pumped::Nothing;
    PlatTranslateMessage(&msg);
    PlatDispatchMessage(&msg);
    return msg.message == WM_QUIT ? Pumped::Quit : Pumped::Message;
}

namespace {

}  // namespace

bool MakeSoundReady() {
    if (!settings.playSound || sound.performance) return true;
    if (StartSound()) return true;
    PlatMessageBox(graphics.appWindow.window, "Could not initialize DirectSound", "ERROR",
                   MB_ICONERROR);
    return false;
}

namespace {

// The start-up sequence: true when the menu may run. At the first failure it
// shows that step's box (some steps fail in silence) and returns false; what
// was made by then is released by the shutdown that always follows.
bool StartUp() {
    // The program records its matches; the match stepped by anything else
    // (a tool, the benchmarks) records only when asked.
    replayRecorder.wanted = true;
    if (!StartClock()) {
        // Kept: "peformance", misspelt.
        PlatMessageBox(nullptr, "Could not find a high-peformance timer", "ERROR", MB_ICONERROR);
        return false;
    }
    if (!LoadSettings(&settings, &fighter1.keys, &fighter2.keys)) {
        ShowError(lastError, nullptr, "quelm.ini", 0);
        return false;
    }
    {
        // Optional; but a word it does not know is refused as in quelm.ini,
        // rather than a network match played under settings nobody chose.
        std::string refused;
        if (!LoadNetplaySettings(&netplaySettings, &refused)) {
            PlatMessageBox(nullptr, refused.c_str(), "netplay.ini", MB_ICONERROR);
            return false;
        }
    }

    graphics.appWindow.window = nullptr;
    windowAttempted = true;
    if (!CreateWindowQS(&graphics.appWindow)) return false;
    PlatWindow* window = graphics.appWindow.window;

    // The characters' sounds need the performance too, background sound or
    // not: without an audio device that is this box, not a character said to
    // be corrupted once its first sound fails to load.
    if (settings.playSound) {
        if (!MakeSoundReady()) return false;
        const std::string& background = settings.backgroundSound;
        if (!background.empty() && !LoadBackgroundSound(background.c_str())) {
            PlatMessageBox(window, "Could not find background sound file - it will be disabled",
                           "ERROR", MB_OK);
        }
    }

    if (StartGraphics(window) < 0) return false;
    if (BuildSceneGeometry() < 0) {
        PlatMessageBox(window, "Could not initialize scene geometry", "ERROR", MB_ICONERROR);
        return false;
    }

    graphics.obstacleTexture = PlatCreateTextureFromFile(OBSTACLE_TEXTURE_PATH);
    if (graphics.obstacleTexture == nullptr) return false;

    if (!LoadCharacter(settings.player1Character.c_str(), &roster.player1, settings.playSound)) {
        ShowError(lastError, window, nullptr, 0);
        return false;
    }
    GiveCharacter(&fighter1, &roster.player1);

    if (settings.playSound && sound.backgroundSegment != nullptr) {
        if (!PlayBackgroundSound()) {
            PlatMessageBox(window, "Could not play sound file", "ERROR", MB_OK);
        }
    }

    if (!StartInput()) return false;
    CreateMenuFont();
    return true;
}

// One pass of the menu phase per idle turn; false once WM_QUIT was read.
bool RunMenuPhase() {
    while (menuRunning) {
        const Pumped pumped = PumpMessage();
        if (pumped == Pumped::Quit) return false;
        if (pumped == Pumped::Nothing && PlatTestCooperativeLevel(graphics.device) == 0) RunMenu();
    }
    return true;
}

// The one way out: every step skips what was never made. CloseNetwork joins
// the connection thread first, so nothing below can race with a character
// still being loaded on it.
int Shutdown() {
    // A match still recorded ends by the player's quit (or a closed window),
    // and the run records no more.
    EndReplayRecording(ReplayOutcome::Quit);
    replayRecorder.wanted = false;
    CloseNetwork();
    ReleaseAll();
    if (windowAttempted) DestroyWindowQS(&graphics.appWindow);
    windowAttempted = false;
    FreeDisplayModes();
    // The characters lived for the whole run; nothing draws or plays them now.
    ReleaseCharacter(&roster.player1);
    ReleaseCharacter(&roster.player2);
    ReleaseCharacter(&peerLink.character);
    return 0;
}

}  // namespace

int WinMain() {
    SetStartupValues();
    if (StartUp() && RunMenuPhase()) {
        ResetMatch();
        if (settings.playMode < 0) {
            // The peer's character loads its sounds on the connection thread,
            // so sound switched on in the menu starts here, before it.
            if (MakeSoundReady()) RunNetworkMatch();
        } else {
            RunLocalMatch();
        }
        CheckMatchJournal();
    }
    return Shutdown();
}
