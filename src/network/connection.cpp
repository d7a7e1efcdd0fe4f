// Connection setup: the start operations on the main thread, the connection
// thread (accept or connect, the exchange of hellos, loading the peer's
// character) and the shutdown of it all.
//
// Ownership while the thread lives: the thread alone closes sockets and
// writes the socket globals, under socketLock; CloseNetwork only shuts the
// sockets down (which ends a pending accept or connect), waits for the thread
// and then closes what is left. The peer's character is loaded into a record
// of the thread's own, because the main thread's frames keep stepping fighter
// 2 during the wait; CompleteHandshake moves it into fighter 2 on the main
// thread.
#include <mutex>

#include "characters/characters.h"
#include "match/match_state.h"
#include "network/network.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"

PlatSocket listenSocket = PLAT_INVALID_SOCKET;
PlatSocket peerSocket = PLAT_INVALID_SOCKET;
uint32_t peerAddress = 0;
uint16_t peerPort = 0;
int socketsStarted = 0;
std::atomic<int> connectionDone{0};
std::atomic<int> pendingPauseRecord{-1};

namespace {

constexpr int LISTEN_BACKLOG = 50;
constexpr int HELLO_POLLS = 25;
constexpr uint32_t HELLO_POLL_MS = 50;

std::mutex socketLock;                 // guards the socket globals while the thread lives
PlatThread* connectionThread = nullptr;  // the running or finished thread, until joined
std::atomic<int> closeRequested{0};    // CloseNetwork wants the thread to stop

// What the thread hands over to the main thread (published by connectionDone).
Fighter peerFighter;              // the peer's character, loaded by the thread
bool handshakeSucceeded = false;  // peerFighter holds a loaded character
bool firstPositionOwed = false;   // client: the first position is still to be sent

bool StartSockets() {
    netError = 0;
    if (!socketsStarted) {
        if (!PlatSocketStartup()) {
            netError = 17;
            return false;
        }
        socketsStarted = 1;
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
    if (peerSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(peerSocket);
    peerSocket = PLAT_INVALID_SOCKET;
}

void FailureExit() {
    ClosePeerSocket();
    SetReceivingOnConnectionThread(false);
    connectionDone.store(1, std::memory_order_release);
}

bool Stopping() {
    return closeRequested.load(std::memory_order_acquire) != 0;
}

// Polls for the peer's hello: true once any record arrived. A connection
// that is lost, or a peer that sends a malformed message, ends the polling
// at once: no hello can follow.
bool PollForHello() {
    uint32_t recordsSeen = 0;
    for (int poll = 0; poll < HELLO_POLLS; ++poll) {
        if (!ReceiveMessages(&recordsSeen, nullptr)) return false;
        if (recordsSeen != 0) return true;
        if (Stopping()) return false;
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

// Loads the character the peer announced into the thread's own record.
bool LoadPeerCharacter() {
    ClearFighter(&peerFighter);
    if (LoadCharacter(fighter2.peerCharacter, &peerFighter, settings.playSound)) {
        ChooseBoxOrientation(&peerFighter, true);
        if (peerFighter.clips[0] != nullptr && peerFighter.currentBox != nullptr) return true;
    }
    // Whatever a failed load made is nobody else's.
    ReleaseCharacter(&peerFighter);
    ClearFighter(&peerFighter);
    return false;
}

void Succeed(bool owePosition) {
    handshakeSucceeded = true;
    firstPositionOwed = owePosition;
    SetReceivingOnConnectionThread(false);
    connectionDone.store(1, std::memory_order_release);
}

}  // namespace

void SetNetworkStartupValues() {
    listenSocket = PLAT_INVALID_SOCKET;
    peerSocket = PLAT_INVALID_SOCKET;
    peerAddress = 0;
    peerPort = 0;
    socketsStarted = 0;
    connectionDone.store(0);
    pendingPauseRecord.store(-1);
    connectionThread = nullptr;
    closeRequested.store(0);
    handshakeSucceeded = false;
    firstPositionOwed = false;
}

bool StartServer() {
    if (!StartSockets()) return false;
    listenSocket = PlatSocketTcp();
    if (listenSocket == PLAT_INVALID_SOCKET) {
        netError = 16;
        return false;
    }
    if (!PlatBind(listenSocket, settings.localPort)) {
        netError = 18;
        return false;
    }
    if (!PlatListen(listenSocket, LISTEN_BACKLOG)) {
        netError = 19;
        return false;
    }
    connectionDone.store(0);
    connectionThread = PlatCreateThread(ServerThread, nullptr);
    if (connectionThread == nullptr) {
        netError = 20;
        return false;
    }
    return true;
}

bool StartClient(const char* hostName, uint16_t port) {
    if (!StartSockets()) return false;
    peerSocket = PlatSocketTcp();
    if (peerSocket == PLAT_INVALID_SOCKET) {
        netError = 16;
        return false;
    }
    const char* name = hostName ? hostName : "";
    uint32_t address = 0;
    if (name[0] != '\0' && LooksNumeric(name)) {
        address = PlatInetAddr(name);
        if (address == PLAT_INADDR_NONE) {
            netError = 21;
            return false;
        }
    } else if (!PlatResolveHost(name, &address)) {
        netError = 22;
        return false;
    }
    peerAddress = address;
    peerPort = port;
    connectionDone.store(0);
    connectionThread = PlatCreateThread(ClientThread, nullptr);
    if (connectionThread == nullptr) {
        netError = 20;
        return false;
    }
    return true;
}

void ServerThread(void*) {
    SetReceivingOnConnectionThread(true);
    uint32_t address = 0;
    uint16_t port = 0;
    PlatSocket accepted = PlatAccept(listenSocket, &address, &port);
    {
        std::lock_guard<std::mutex> hold(socketLock);
        peerSocket = accepted;
        peerAddress = address;
        peerPort = port;
        // No second peer is accepted.
        if (listenSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(listenSocket);
        listenSocket = PLAT_INVALID_SOCKET;
    }
    if (accepted == PLAT_INVALID_SOCKET || Stopping()) return FailureExit();
    if (!PlatSetNonBlocking(peerSocket)) return FailureExit();
    if (!PollForHello()) return FailureExit();
    if (!SendHello(PlayerNameSetting(), CharacterSetting(), nullptr, nullptr, nullptr))
        return FailureExit();
    if (Stopping() || !LoadPeerCharacter()) return FailureExit();
    Succeed(false);
}

void ClientThread(void*) {
    SetReceivingOnConnectionThread(true);
    if (Stopping()) return FailureExit();
    if (!PlatConnect(peerSocket, peerAddress, peerPort)) return FailureExit();
    if (Stopping() || !PlatSetNonBlocking(peerSocket)) return FailureExit();
    if (!SendHello(PlayerNameSetting(), CharacterSetting(), nullptr, nullptr, nullptr))
        return FailureExit();
    if (!PollForHello()) return FailureExit();
    if (Stopping() || !LoadPeerCharacter()) return FailureExit();
    // Fighter 1 moves in the main thread's frames: the main thread sends the
    // first position (CompleteHandshake).
    Succeed(true);
}

void CompleteHandshake() {
    if (connectionDone.load(std::memory_order_acquire) == 0) return;
    int pause = pendingPauseRecord.exchange(-1);
    if (!handshakeSucceeded) {
        if (pause >= 0) SetPaused(pause);
        return;
    }
    handshakeSucceeded = false;
    fighter2.attackSounds = peerFighter.attackSounds;
    fighter2.deathSounds = peerFighter.deathSounds;
    fighter2.tauntSounds = peerFighter.tauntSounds;
    fighter2.damageSounds = peerFighter.damageSounds;
    fighter2.attackSoundCount = peerFighter.attackSoundCount;
    fighter2.deathSoundCount = peerFighter.deathSoundCount;
    fighter2.tauntSoundCount = peerFighter.tauntSoundCount;
    fighter2.damageSoundCount = peerFighter.damageSoundCount;
    fighter2.pendingSound = nullptr;
    fighter2.clipStartTime = peerFighter.clipStartTime;
    fighter2.clipIndex = 0;
    fighter2.clipFlags = peerFighter.clipFlags;
    for (int clip = 0; clip < CLIP_COUNT; ++clip) fighter2.clips[clip] = peerFighter.clips[clip];
    fighter2.currentBox = peerFighter.currentBox;
    fighter2.currentTexture = peerFighter.currentTexture;
    ClearFighter(&peerFighter);  // fighter 2 owns the character now
    fighter2Active = 1;
    if (pause >= 0) SetPaused(pause);
    if (firstPositionOwed) {
        firstPositionOwed = false;
        // A failed first send leaves fighter 2 active with no socket: the
        // first receive of the play loop reports the connection lost.
        if (!SendPosition(fighter1.clipIndex, fighter1.positionX, fighter1.positionY))
            ClosePeerSocket();
    }
}

void CloseNetwork() {
    closeRequested.store(1, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(socketLock);
        if (connectionThread != nullptr) {
            PlatShutdownSocket(listenSocket);
            PlatShutdownSocket(peerSocket);
        }
    }
    if (connectionThread != nullptr) {
        PlatJoinThread(connectionThread);
        connectionThread = nullptr;
    }
    if (listenSocket != PLAT_INVALID_SOCKET) {
        PlatCloseSocket(listenSocket);
        listenSocket = PLAT_INVALID_SOCKET;
    }
    if (peerSocket != PLAT_INVALID_SOCKET) {
        PlatCloseSocket(peerSocket);
        peerSocket = PLAT_INVALID_SOCKET;
    }
    if (socketsStarted) {
        PlatSocketCleanup();
        socketsStarted = 0;
    }
    SetReceivingOnConnectionThread(false);
    closeRequested.store(0, std::memory_order_release);
}

bool ConnectionThreadRunning() {
    return connectionThread != nullptr && connectionDone.load(std::memory_order_acquire) == 0;
}
