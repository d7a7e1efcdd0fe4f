// The network match loop: start the connection, keep drawing while the
// connection thread works, then play with every frame reading the peer and
// answering each arrived position with fighter 1's. Whatever goes wrong, the
// match goes on locally.
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "network/network.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/shell.h"

namespace {

const char* const NETWORK_CAPTION = "FATAL NETWORK ERROR";
constexpr ErrorCode LOST_CONNECTION = 27;

void StepClock() {
    previousTime = currentTime;
    currentTime = static_cast<float>(ClockSeconds(false));
}

void LoseConnection() {
    settings.playMode = PLAYMODE_NONE;
    fighter2Active = 0;
    if (peerSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(peerSocket);
    peerSocket = PLAT_INVALID_SOCKET;
    ShowError(LOST_CONNECTION, appWindow.window, NETWORK_CAPTION, 1);
    RunLocalMatch();
}

}  // namespace

void RunNetworkMatch() {
    // Fighter 2 is stepped every frame of the wait, before it has a character.
    GivePlaceholderCharacter(&fighter2);

    bool started = settings.playMode == PLAYMODE_CLIENT
                       ? StartClient(settings.serverName.c_str(), settings.localPort)
                       : StartServer();
    if (!started) {
        ShowError(netError, appWindow.window, NETWORK_CAPTION, 0);
        settings.playMode = PLAYMODE_LOCAL;
        RunLocalMatch();
        return;
    }

    PlatMsg msg{};
    while (connectionDone.load(std::memory_order_acquire) == 0) {
        if (PlatPeekMessage(&msg)) {
            PlatTranslateMessage(&msg);
            PlatDispatchMessage(&msg);
        } else if (PlatTestCooperativeLevel(device) != 0) {
            SetPaused(1);
        } else if (!paused) {
            StepClock();
            DrawFrame();
        }
        if (msg.message == WM_QUIT) return;
    }

    CompleteHandshake();
    if (!fighter2Active) {
        SetPaused(1);
        PlatMessageBox(appWindow.window, "Could not connect with the remote host", "ERROR", MB_ICONERROR);
        SetPaused(0);
        RunLocalMatch();
        return;
    }

    while (msg.message != WM_QUIT) {
        if (PlatPeekMessage(&msg)) {
            PlatTranslateMessage(&msg);
            PlatDispatchMessage(&msg);
            continue;
        }
        PollInput();
        int positionArrived = 0;
        if (!ReceiveMessages(nullptr, &positionArrived)) {
            LoseConnection();
            return;
        }
        if (!paused) {
            StepClock();
            if (positionArrived) SendPosition(fighter1.clipIndex, fighter1.positionX, fighter1.positionY);
            DrawFrame();
        }
    }
}
