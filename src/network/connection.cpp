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
#include <cstring>
#include <mutex>
#include <random>

#include "characters/characters.h"
#include "match/match_state.h"
#include "match/sim.h"
#include "network/connection_handoff.h"
#include "network/network.h"
#include "network/remote_motion.h"
#include "settings/netplay_settings.h"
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

const char* PlayerNameSetting();
const char* CharacterSetting();

// The agreement on a shared match, as the hellos made it. Written by the
// start operation (own terms) and the connection thread; published by
// connectionDone.
struct AgreementState {
    RbLocalTerms local;        // this side's terms, fixed before the thread starts
    bool offered = false;      // client: the offer went out in the hello
    RbOffer offer;             // client: sent; server: received
    bool accepted = false;     // the server's accept went out (server) or came (client)
    RbAccept accept;
    bool shared = false;       // both agreed: the shared match is played
    const char* refusal = nullptr;  // client: the word of its QSR1 no, before the first position
};
AgreementState agreement;

// Server: the client's word after an accept. Longer than the hello's wait:
// the client loads the server's pack before it answers.
constexpr int WORD_POLLS = 200;

// 64 bits nobody can guess from the outside: seeds, tokens, nonces.
uint64_t FreshBits() {
    std::random_device device;
    uint64_t bits = (static_cast<uint64_t>(device()) << 32) ^ device();
    int64_t count = 0;
    PlatQueryPerformanceCounter(&count);
    return bits ^ static_cast<uint64_t>(count) * 0x9E3779B97F4A7C15ull;
}

// This side's terms, read on the main thread before the connection thread starts.
void FixLocalTerms() {
    agreement = AgreementState{};
    RbLocalTerms& local = agreement.local;
    local.playable = netplaySettings.rollback;
    local.rules = SIM_RULES_VERSION;
    local.autoDelay = netplaySettings.autoDelay;
    local.delay = local.autoDelay ? AGREEMENT_AUTO_MIN_DELAY
                                  : static_cast<uint32_t>(netplaySettings.inputDelay);
    local.udp = netplaySettings.udp;
    local.udpPort = 0;  // opened by the server when an offer wants it
    local.ownCharHash = HashPackSimData(roster.player1);
}

// Sends the hello, with `text` when the whole message still fits; a hello
// that would pass the message limit with it goes without. False when the
// hello could not be sent; `textSent` says whether the text went.
bool SendHelloWith(const char* text, bool* textSent) {
    uint8_t probe[HELLO_BUFFER_SIZE];
    *textSent = text != nullptr && BuildHelloMessage(probe, HELLO_BUFFER_SIZE, PlayerNameSetting(),
                                                     CharacterSetting(), text, nullptr, nullptr) > 0;
    return SendHello(PlayerNameSetting(), CharacterSetting(), *textSent ? text : nullptr, nullptr,
                     nullptr);
}

void TraceAgreement(const char* what, const char* reason) {
    char line[96];
    std::snprintf(line, sizeof line, "%s%s%s", what, reason ? ": " : "", reason ? reason : "");
    PlatTrace("NETWORK", line);
}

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

// The side channel's socket, on any free port; none when it cannot be had.
void OpenDatagrams(uint16_t* port) {
    std::lock_guard<std::mutex> hold(socketLock);
    if (network.datagramSocket != PLAT_INVALID_SOCKET) return;
    network.datagramSocket = PlatOpenDatagram(0, port);
    if (network.datagramSocket == PLAT_INVALID_SOCKET) *port = 0;
}

void CloseDatagrams() {
    std::lock_guard<std::mutex> hold(socketLock);
    if (network.datagramSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(network.datagramSocket);
    network.datagramSocket = PLAT_INVALID_SOCKET;
}

// Both sides agreed on the shared match: its inputs go out the moment they
// are made, never gathered by Nagle's wait for the peer's acknowledgement.
// The plain exchange keeps the socket as it was.
void StartSharedLink() {
    if (!PlatSetNoDelay(network.peerSocket)) TraceAgreement("TCP_NODELAY not set", nullptr);
}

// The client's offer, as the peer sent it in its hello; false for none.
bool ReceivedOffer(RbOffer* offer) {
    return peerLink.agreementTextLength >= 0 &&
           ParseRbOffer(peerLink.agreementText, static_cast<size_t>(peerLink.agreementTextLength), offer);
}

bool ReceivedAccept(RbAccept* accept) {
    return peerLink.agreementTextLength >= 0 &&
           ParseRbAccept(peerLink.agreementText, static_cast<size_t>(peerLink.agreementTextLength),
                         accept);
}

// Server, after an accept: the client's first message says go (the shared
// match) or is a position (the plain exchange, perhaps after its QSR1 no).
// True with agreement.shared set for go; true with it clear for a position,
// which the main thread answers (handoff); false when no word came.
bool AwaitClientWord() {
    peerLink.agreementTextLength = -1;
    handoff.positionPending = false;
    for (int poll = 0; poll < WORD_POLLS; ++poll) {
        const bool alive = ReceiveMessages(nullptr, nullptr);
        const int32_t n = peerLink.agreementTextLength;
        if (n >= 0 && ParseRbGo(peerLink.agreementText, static_cast<size_t>(n))) {
            agreement.shared = true;
            return true;
        }
        char reason[AGREEMENT_REASON_LIMIT + 1];
        if (n >= 0 && ParseRbNo(peerLink.agreementText, static_cast<size_t>(n), reason)) {
            TraceAgreement("shared match refused by the client", reason);
            peerLink.agreementTextLength = -1;
        }
        if (handoff.positionPending) return true;
        if (!alive || Stopping()) return false;
        PlatSleep(HELLO_POLL_MS);
    }
    return false;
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

    // An offer is answered only by a side that plays the shared match: it
    // loads the client's pack first, to see that both hold the same one.
    // Any other peer, and any refusal, gets the plain hello.
    char acceptText[AGREEMENT_TEXT_LIMIT + 1];
    const char* answer = nullptr;
    bool loaded = false;
    if (ReceivedOffer(&agreement.offer) && agreement.local.playable) {
        if (Stopping() || !LoadPeerCharacter()) return FailureExit();
        loaded = true;
        // The side channel's port, when both want one and it can be had.
        if (agreement.offer.udp && agreement.local.udp) OpenDatagrams(&agreement.local.udpPort);
        const char* reason = nullptr;
        if (DecideAccept(agreement.offer, agreement.local, HashPackSimData(peerLink.character),
                         FreshBits(), FreshBits(), settings.gravity, settings.airControl,
                         &agreement.accept, &reason) &&
            FormatRbAccept(agreement.accept, acceptText, sizeof acceptText) > 0) {
            answer = acceptText;
        } else {
            TraceAgreement("shared match refused", reason);
        }
    }
    if (!SendHelloWith(answer, &agreement.accepted)) return FailureExit();
    if (!agreement.accepted) CloseDatagrams();
    if (!loaded && (Stopping() || !LoadPeerCharacter())) return FailureExit();
    if (agreement.accepted && !AwaitClientWord()) return FailureExit();
    if (!agreement.shared) CloseDatagrams();
    if (agreement.shared) StartSharedLink();
    Succeed(false);
}

// The connection thread of a client: connect, then the hellos.
void ClientThread(void*) {
    SetReceivingOnConnectionThread(true);
    if (Stopping()) return FailureExit();
    if (!PlatConnect(network.peerSocket, network.peerAddress, network.peerPort)) return FailureExit();
    if (Stopping() || !PlatSetNonBlocking(network.peerSocket)) return FailureExit();
    // The offer rides in the hello as a text, which a peer without the
    // shared match keeps and never reads.
    char offerText[AGREEMENT_TEXT_LIMIT + 1];
    const char* offer = nullptr;
    if (netplaySettings.rollback) {
        agreement.offer.rules = agreement.local.rules;
        agreement.offer.delay = agreement.local.delay;
        agreement.offer.autoDelay = agreement.local.autoDelay;
        agreement.offer.udp = agreement.local.udp;
        agreement.offer.charHash = agreement.local.ownCharHash;
        agreement.offer.nonce = FreshBits();
        if (FormatRbOffer(agreement.offer, offerText, sizeof offerText) > 0) offer = offerText;
    }
    if (!SendHelloWith(offer, &agreement.offered)) return FailureExit();
    if (!PollForHello()) return FailureExit();
    if (Stopping() || !LoadPeerCharacter()) return FailureExit();
    if (agreement.offered && ReceivedAccept(&agreement.accept)) {
        agreement.accepted = true;
        const char* reason = nullptr;
        if (DecideGo(agreement.offer, agreement.accept, agreement.local,
                     HashPackSimData(peerLink.character), &reason)) {
            char go[16];
            FormatRbGo(go, sizeof go);
            if (!SendHello(nullptr, nullptr, go, nullptr, nullptr)) return FailureExit();
            agreement.shared = true;
            // The side channel needs a socket of its own here; without one
            // the match stays on TCP.
            uint16_t port = 0;
            if (agreement.accept.udpPort != 0) OpenDatagrams(&port);
            StartSharedLink();
            return Succeed(false);
        }
        TraceAgreement("shared match refused", reason);
        agreement.refusal = reason;
    }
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
    agreement = AgreementState{};
    handoff.positionPending = false;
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
    FixLocalTerms();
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
    FixLocalTerms();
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
    if (handoff.positionPending) {
        // The client's first position came while the server's thread
        // waited for its word on the agreement: it is answered here, as the
        // play loop answers any.
        handoff.positionPending = false;
        fighter2.positionX = handoff.pendingPositionX;
        fighter2.positionY = handoff.pendingPositionY;
        firstPositionOwed = true;
    }
    if (firstPositionOwed) {
        firstPositionOwed = false;
        // A failed first send leaves fighter 2 active with no socket: the
        // first receive of the play loop reports the connection lost. A
        // client that refused the server's accept says so first.
        char refusal[AGREEMENT_TEXT_LIMIT + 1];
        const bool refuses = agreement.refusal != nullptr &&
                             FormatRbNo(agreement.refusal, refusal, sizeof refusal) > 0;
        if (!SendPositionAndNote(fighter1.clipIndex, fighter1.positionX, fighter1.positionY, OwnNote(),
                                 refuses ? refusal : nullptr))
            ClosePeerSocket();
    }
}

bool SharedMatchAgreed(RbAccept* terms) {
    if (connectionDone.load(std::memory_order_acquire) == 0 || !agreement.shared) return false;
    if (terms) *terms = agreement.accept;
    return true;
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
    if (network.datagramSocket != PLAT_INVALID_SOCKET) {
        PlatCloseSocket(network.datagramSocket);
        network.datagramSocket = PLAT_INVALID_SOCKET;
    }
    if (network.socketsStarted) {
        PlatSocketCleanup();
        network.socketsStarted = false;
    }
    SetReceivingOnConnectionThread(false);
    closeRequested.store(0, std::memory_order_release);
}
