// The program's life: start-up values, the start-up sequence with its failure
// exits, the menu phase, the match reset, the dispatch and shutdown.
#include <cstdlib>
#include <ctime>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "menu/menu.h"
#include "network/network.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/shell.h"
#include "sound/sound.h"

int menuRunning = 0;

namespace {

// Stands in for the module instance handle: the platform needs none, but the
// window record keeps one so a re-made window can tell it was emptied.
int moduleInstance = 0;

const char* const OBSTACLE_TEXTURE_PATH = "Media\\roundsmooth.dds";

}  // namespace

void SetStartupValues() {
    paused = 0;
    srand(static_cast<unsigned>(time(nullptr)));
    SetInputStartupValues();
    ClearSettings(&settings);
    SetMatchStartupValues();
    SetGraphicsStartupValues();
    lastError = 0;
    menuRunning = 1;
    SetSoundStartupValues();
    SetNetworkStartupValues();
    ResetMenuState();
}

void ResetMatch() {
    PlatShowCursor(false);
    // The mouse steers fighter 1 by its motion, so it is captured for the match.
    PlatSetRelativeMouse(true);
    currentTime = static_cast<float>(ClockSeconds(true));
    spawnInterval = 1.0f;
    lastSpawnTime = 3.0f;
    fighter2Health = 100.0f;
    fighter1Health = 100.0f;
    fighter1.positionX = -0.5f;
    fighter1.positionY = 0.0f;
    fighter1.velocityX = 0.0f;
    fighter1.velocityY = 0.0f;
    for (Obstacle& slot : obstacles) {
        slot.positionX = FREE_SLOT;
        slot.positionY = FREE_SLOT;
        slot.halfSize = 0.05f;
    }
}

void ReleaseAll() {
    ReleaseSound();
    PlatReleaseVertexBuffer(backgroundQuad);
    backgroundQuad = nullptr;
    PlatReleaseVertexBuffer(normalQuad);
    normalQuad = nullptr;
    PlatReleaseVertexBuffer(mirroredQuad);
    mirroredQuad = nullptr;
    PlatReleaseDevice(device);
    device = nullptr;
    PlatReleaseFont(healthFont);
    healthFont = nullptr;
    ReleaseMenuFont();
    direct3D = false;
}

namespace {

// CloseNetwork joins the connection thread, so nothing below can race with a
// character still being loaded on it.
int Shutdown() {
    CloseNetwork();
    ReleaseAll();
    DestroyWindowQS(&appWindow);
    return 0;
}

// One pass of the menu phase per idle turn; false once WM_QUIT was read.
bool RunMenuPhase() {
    PlatMsg msg{};
    while (menuRunning) {
        if (msg.message == WM_QUIT) return false;
        PlatMsg next{};
        if (PlatPeekMessage(&next)) {
            msg = next;
            PlatTranslateMessage(&msg);
            PlatDispatchMessage(&msg);
        } else if (PlatTestCooperativeLevel(device) == 0) {
            RunMenu();
        }
    }
    return msg.message != WM_QUIT;
}

}  // namespace

int WinMain() {
    SetStartupValues();

    if (!StartClock()) {
        PlatMessageBox(nullptr, "Could not find a high-peformance timer", "ERROR", MB_ICONERROR);
        return 0;
    }
    if (!LoadSettings(&settings, &fighter1, &fighter2)) {
        ShowError(lastError, nullptr, "quelm.ini", 0);
        return 0;
    }

    appWindow.window = nullptr;
    appWindow.instance = &moduleInstance;
    if (!CreateWindowQS(&appWindow)) {
        DestroyWindowQS(&appWindow);
        return 0;
    }

    if (settings.playSound && !settings.backgroundSound.empty()) {
        if (!StartSound()) {
            PlatMessageBox(appWindow.window, "Could not initialize DirectSound", "ERROR",
                           MB_ICONERROR);
            return 0;
        }
        if (!LoadBackgroundSound()) {
            PlatMessageBox(appWindow.window,
                           "Could not find background sound file - it will be disabled", "ERROR",
                           MB_OK);
        }
    }

    if (StartGraphics(appWindow.window) < 0) {
        DestroyWindowQS(&appWindow);
        return Shutdown();
    }
    if (BuildSceneGeometry() < 0) {
        PlatMessageBox(appWindow.window, "Could not initialize scene geometry", "ERROR",
                       MB_ICONERROR);
        DestroyWindowQS(&appWindow);
        return Shutdown();
    }

    obstacleTexture = PlatCreateTextureFromFile(OBSTACLE_TEXTURE_PATH);
    if (obstacleTexture == nullptr) return 0;
    for (Obstacle& slot : obstacles) slot.texture = obstacleTexture;

    fighter1.quad = &normalQuad;
    fighter2.quad = &mirroredQuad;

    if (!LoadCharacter(settings.player1Character.c_str(), &fighter1, settings.playSound)) {
        ShowError(lastError, appWindow.window, nullptr, 0);
        return Shutdown();
    }
    ChooseBoxOrientation(&fighter1, false);

    if (settings.playSound && backgroundSegment != nullptr) {
        if (!PlayBackgroundSound()) {
            PlatMessageBox(appWindow.window, "Could not play sound file", "ERROR", MB_OK);
        }
    }

    if (!StartInput()) return Shutdown();
    CreateMenuFont();

    if (!RunMenuPhase()) return Shutdown();

    ResetMatch();
    if (settings.playMode < 0) {
        RunNetworkMatch();
    } else {
        RunLocalMatch();
    }
    return Shutdown();
}
