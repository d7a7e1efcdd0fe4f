// Connection setup: the start operations on the main thread, the connection
// thread (accept or connect, the exchange of hellos, loading the peer's
// character) and the shutdown of it all.
//
// Ownership while the thread lives: the thread alone closes sockets and
// writes the socket globals, under socketLock; CloseNetwork only shuts the
// sockets down (which ends a pending accept or connect), waits for the thread
// and then closes what is left. The peer's character is loaded into the peer
// link, not into fighter 2, because the main thread's frames keep stepping
// fighter 2 during the wait; CompleteHandshake hands it over on the main
// thread.
#include <cstdio>
#include <mutex>

#include "characters/characters.h"
#include "match/match_state.h"
#include "network/connection_handoff.h"
#include "network/network.h"
#include "network/remote_motion.h"
#include "settings/settings.h"
#include "shell/pause.h"
#include "shell/errors.h"

PeerLink peerLink;
Network network;
std::atomic<int> connectionDone{0};
ConnectionHandoff handoff;

namespace {

constexpr int LISTEN_BACKLOG = 50;
constexpr int HELLO_POLLS = 25;
constexpr uint32_t HELLO_POLL_MS = 50;

// The connection thread's own state. Reset at start-up (SetNetworkStartupValues).
std::mutex socketLock;                 // guards the socket globals while the thread lives
PlatThread* connectionThread = nullptr;  // the running or finished thread, until joined
std::atomic<int> closeRequested{0};    // CloseNetwork wants the thread to stop

// What the thread hands over to the main thread (published by connectionDone).
bool handshakeSucceeded = false;  // peerLink.character holds a loaded character
bool firstPositionOwed = false;   // client: the first position is still to be sent

bool StartSockets() {
    netError = ERROR_NONE;
    if (!network.socketsStarted) {
        if (!PlatSocketStartup()) {
            netError = ERROR_SOCKETS_STARTUP;
            return false;
        }
        network.socketsStarted = true;
    }
    return true;
}

// A dotted IPv4 address: exactly 3 dots and nothing but digits and dots.
bool LooksNumeric(const char* name) {
    int dots = 0;
    for (const char* c = name; *c; ++c) {
        if (*c == '.')
            ++dots;
        else if (*c < '0' || *c > '9')
            return false;
    }
    return dots == 3;
}

void ClosePeerSocket() {
    std::lock_guard<std::mutex> hold(socketLock);
    if (network.peerSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(network.peerSocket);
    network.peerSocket = PLAT_INVALID_SOCKET;
}

void FailureExit() {
    ClosePeerSocket();
    SetReceivingOnConnectionThread(false);
    connectionDone.store(1, std::memory_order_release);
}

bool Stopping() {
    return closeRequested.load(std::memory_order_acquire) != 0;
}

// Polls for the peer's hello: true once any record arrived. The whole
// messages that came before a failed receive count first: a peer that says
// hello and closes at once has still said hello (the play loop then finds
// the connection gone). Otherwise a lost connection, or a peer that sends a
// malformed message, ends the polling at once: no hello can follow.
bool PollForHello() {
    uint32_t recordsSeen = 0;
    for (int poll = 0; poll < HELLO_POLLS; ++poll) {
        const bool alive = ReceiveMessages(&recordsSeen, nullptr);
        if (recordsSeen != 0) {
            handoff.helloArrived.store(true, std::memory_order_release);
            return true;
        }
        if (!alive || Stopping()) return false;
        PlatSleep(HELLO_POLL_MS);
    }
    return false;
}

const char* PlayerNameSetting() {
    return settings.hasPlayerName ? settings.playerName.c_str() : nullptr;
}

const char* CharacterSetting() {
    return settings.player1Character.c_str();
}

// Loads the character the peer announced into the peer link. A failed load
// leaves it empty.
bool LoadPeerCharacter() {
    return LoadCharacter(peerLink.peerCharacter, &peerLink.character, settings.playSound);
}

void Succeed(bool owePosition) {
    handshakeSucceeded = true;
    firstPositionOwed = owePosition;
    SetReceivingOnConnectionThread(false);
    connectionDone.store(1, std::memory_order_release);
}

// The connection thread of a server: accept one peer, then the hellos.
void ServerThread(void*) {
    SetReceivingOnConnectionThread(true);
    uint32_t address = 0;
    uint16_t port = 0;
    PlatSocket accepted = PlatAccept(network.listenSocket, &address, &port);
    {
        std::lock_guard<std::mutex> hold(socketLock);
        network.peerSocket = accepted;
        network.peerAddress = address;
        network.peerPort = port;
        // No second peer is accepted.
        if (network.listenSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(network.listenSocket);
        network.listenSocket = PLAT_INVALID_SOCKET;
    }
    if (accepted == PLAT_INVALID_SOCKET || Stopping()) return FailureExit();
    if (!PlatSetNonBlocking(network.peerSocket)) return FailureExit();
    if (!PollForHello()) return FailureExit();
    if (!SendHello(PlayerNameSetting(), CharacterSetting(), nullptr, nullptr, nullptr))
        return FailureExit();
    if (Stopping() || !LoadPeerCharacter()) return FailureExit();
    Succeed(false);
}

// The connection thread of a client: connect, then the hellos.
void ClientThread(void*) {
    SetReceivingOnConnectionThread(true);
    if (Stopping()) return FailureExit();
    if (!PlatConnect(network.peerSocket, network.peerAddress, network.peerPort)) return FailureExit();
    if (Stopping() || !PlatSetNonBlocking(network.peerSocket)) return FailureExit();
    if (!SendHello(PlayerNameSetting(), CharacterSetting(), nullptr, nullptr, nullptr))
        return FailureExit();
    if (!PollForHello()) return FailureExit();
    if (Stopping() || !LoadPeerCharacter()) return FailureExit();
    // Fighter 1 moves in the main thread's frames: the main thread sends the
    // first position (CompleteHandshake).
    Succeed(true);
}

}  // namespace

void SetNetworkStartupValues() {
    network = Network{};
    peerLink = PeerLink{};
    connectionDone.store(0);
    handoff.pendingPause.store(-1);
    handoff.helloArrived.store(false);
    remoteMotion = RemoteMotion{};
    connectionThread = nullptr;
    closeRequested.store(0);
    handshakeSucceeded = false;
    firstPositionOwed = false;
}

bool StartServer() {
    if (!StartSockets()) return false;
    network.listenSocket = PlatSocketTcp();
    if (network.listenSocket == PLAT_INVALID_SOCKET) {
        netError = ERROR_SOCKET_CREATE;
        return false;
    }
    if (!PlatBind(network.listenSocket, settings.localPort)) {
        netError = ERROR_BIND;
        return false;
    }
    if (!PlatListen(network.listenSocket, LISTEN_BACKLOG)) {
        netError = ERROR_LISTEN;
        return false;
    }
    connectionDone.store(0);
    connectionThread = PlatCreateThread(ServerThread, nullptr);
    if (connectionThread == nullptr) {
        netError = ERROR_THREAD_CREATE;
        return false;
    }
    return true;
}

bool StartClient(const char* hostName, uint16_t port) {
    if (!StartSockets()) return false;
    network.peerSocket = PlatSocketTcp();
    if (network.peerSocket == PLAT_INVALID_SOCKET) {
        netError = ERROR_SOCKET_CREATE;
        return false;
    }
    const char* name = hostName ? hostName : "";
    uint32_t address = 0;
    if (name[0] != '\0' && LooksNumeric(name)) {
        address = PlatInetAddr(name);
        if (address == PLAT_INADDR_NONE) {
            netError = ERROR_ADDRESS;
            return false;
        }
    } else if (!PlatResolveHost(name, &address)) {
        netError = ERROR_HOST_NOT_FOUND;
        return false;
    }
    network.peerAddress = address;
    network.peerPort = port;
    connectionDone.store(0);
    connectionThread = PlatCreateThread(ClientThread, nullptr);
    if (connectionThread == nullptr) {
        netError = ERROR_THREAD_CREATE;
        return false;
    }
    return true;
}


void CompleteHandshake() {
    if (connectionDone.load(std::memory_order_acquire) == 0) return;
    int pause = handoff.pendingPause.exchange(-1);
    if (!handshakeSucceeded) {
        if (pause >= 0) SetPaused(pause);
        return;
    }
    handshakeSucceeded = false;
    GiveCharacter(&fighter2, &peerLink.character);
    match.fighter2Active = true;
    if (pause >= 0) SetPaused(pause);
    if (firstPositionOwed) {
        firstPositionOwed = false;
        // A failed first send leaves fighter 2 active with no socket: the
        // first receive of the play loop reports the connection lost.
        if (!SendPositionAndNote(fighter1.clipIndex, fighter1.positionX, fighter1.positionY, OwnNote()))
            ClosePeerSocket();
    }
}

void CloseNetwork() {
    if (peerLink.notesRefused > 0) {
        char line[128];
        std::snprintf(line, sizeof line, "%d peer note(s) refused in all: health above 100 or rising",
                      static_cast<int>(peerLink.notesRefused));
        PlatTrace("NETWORK", line);
        peerLink.notesRefused = 0;
    }
    closeRequested.store(1, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(socketLock);
        if (connectionThread != nullptr) {
            PlatShutdownSocket(network.listenSocket);
            PlatShutdownSocket(network.peerSocket);
        }
    }
    if (connectionThread != nullptr) {
        PlatJoinThread(connectionThread);
        connectionThread = nullptr;
    }
    if (network.listenSocket != PLAT_INVALID_SOCKET) {
        PlatCloseSocket(network.listenSocket);
        network.listenSocket = PLAT_INVALID_SOCKET;
    }
    if (network.peerSocket != PLAT_INVALID_SOCKET) {
        PlatCloseSocket(network.peerSocket);
        network.peerSocket = PLAT_INVALID_SOCKET;
    }
    if (network.socketsStarted) {
        PlatSocketCleanup();
        network.socketsStarted = false;
    }
    SetReceivingOnConnectionThread(false);
    closeRequested.store(0, std::memory_order_release);
}
