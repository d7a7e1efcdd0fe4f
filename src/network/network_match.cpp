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
void StepClock() {
    match.previousTime = match.currentTime;
    match.currentTime = static_cast<float>(ClockSeconds(false));
}

void LoseConnection() {
    settings.playMode = PLAYMODE_NONE;
    match.fighter2Active = false;
    if (network.peerSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(network.peerSocket);
    network.peerSocket = PLAT_INVALID_SOCKET;
    ShowError(ERROR_RECEIVE, graphics.appWindow.window, NETWORK_CAPTION, 1);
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
        ShowError(netError, graphics.appWindow.window, NETWORK_CAPTION, 0);
        settings.playMode = PLAYMODE_LOCAL;
        RunLocalMatch();
        return;
    }

    // The wait: frames go on (fighter 1 can move, obstacles rise) while the
    // connection thread accepts or connects and exchanges the hellos.
    while (connectionDone.load(std::memory_order_acquire) == 0) {
        const Pumped pumped = PumpMessage();
        if (pumped == Pumped::Quit) return;
        if (pumped == Pumped::Message) continue;
        if (PlatTestCooperativeLevel(graphics.device) != 0) {
            SetPaused(1);
        } else if (!paused) {
            StepClock();
            DrawFrame();
        }
    }

    CompleteHandshake();
    if (!match.fighter2Active) {
        SetPaused(1);
        PlatMessageBox(graphics.appWindow.window, "Could not connect with the remote host", "ERROR",
                       MB_ICONERROR);
        SetPaused(0);
        RunLocalMatch();
        return;
    }

    for (;;) {
        const Pumped pumped = PumpMessage();
        if (pumped == Pumped::Quit) return;
        if (pumped == Pumped::Message) continue;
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
