// The network match loop: start the connection, keep drawing while the
// connection thread works, then play with every frame reading the peer and
// answering each arrived position with fighter 1's. Whatever goes wrong, the
// match goes on locally.
//
// Beside each position goes a note (peer_note.h) with this side's own health,
// whether its match has a winner and whether it is paused. A peer that sends
// notes back is believed about its own fighter's health, ends the match
// together with this side, and is dropped when it falls silent while neither
// side is paused.
// Kept: a peer that sends none is played as the protocol without notes plays it.
#include <cstring>

#include "graphics/graphics.h"
#include "match/match_state.h"
#include "network/connection_handoff.h"
#include "network/network.h"
#include "network/remote_motion.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "replay/match_replay.h"
#include "shell/match_steps.h"
#include "shell/pause.h"
#include "shell/shell.h"

namespace {

const char* const NETWORK_CAPTION = "FATAL NETWORK ERROR";
constexpr double SILENCE_LIMIT_SECONDS = 3.0;  // a note-speaking peer quiet this long is gone
constexpr double OUTCOME_WAIT_SECONDS = 1.0;   // longest wait for the peer's word on the end

// The play loop's own state, for ReportMatchOutcome. Reset when the play loop
// starts; main thread only.
struct Play {
    bool linked = false;       // the play loop runs on a live connection
    bool outcomeSent = false;  // the peer has been told of the winner
    double outcomeSentAt = 0;  // counter seconds when it was told
};
Play play;

// Seconds of the performance counter, which pauses do not re-base.
double WallSeconds() {
    int64_t now = 0;
    PlatQueryPerformanceCounter(&now);
    return frameClock.counterFrequency > 0
               ? static_cast<double>(now) / static_cast<double>(frameClock.counterFrequency)
               : 0.0;
}

void EndLink() {
    play.linked = false;
    StopRemoteMotion();
    if (network.peerSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(network.peerSocket);
    network.peerSocket = PLAT_INVALID_SOCKET;
}

void LoseConnection() {
    EndReplayRecording(ReplayOutcome::ConnectionLost);
    settings.playMode = PLAYMODE_NONE;
    match.fighter2Active = false;
    // Fighter 2 is local from here on: hits on it count again.
    match.fighter2HitsCostHealth = true;
    EndLink();
    ShowError(ERROR_RECEIVE, graphics.appWindow.window, NETWORK_CAPTION, 1);
    RunLocalMatch();
}

bool MatchDecided() { return fighter1.health <= 0.0f || fighter2.health <= 0.0f; }

void SendOwnPosition() {
    SendPositionAndNote(fighter1.clipIndex, fighter1.positionX, fighter1.positionY, OwnNote());
    RemoteMotionSent(match.currentTime);
}

// The wait for the connection thread. False when the program is to end.
bool WaitForPeer() {
    // Nobody can beat fighter 1 before a peer is there.
    match.fighter1HitsCostHealth = false;
    // Kept: the input is not read while waiting, so QUIT and PAUSE do nothing
    // and fighter 1 is not steered; the window can still be closed.
    MatchPassSteps steps;
    steps.pollInput = false;
    while (connectionDone.load(std::memory_order_acquire) == 0) {
        if (handoff.helloArrived.load(std::memory_order_acquire)) match.fighter1HitsCostHealth = true;
        if (RunMatchPass(steps) == MatchPass::Quit) return false;
    }
    match.fighter1HitsCostHealth = true;
    return true;
}

void PlayOverNetwork() {
    play = Play{};
    play.linked = true;
    StartRemoteMotion(fighter2.positionX, fighter2.positionY, match.currentTime);
    bool wasPaused = paused != 0;
    double heardAt = WallSeconds();
    int positionArrived = 0;

    // Kept: the play loop draws whatever the device's state; it does not test it.
    MatchPassSteps steps;
    steps.testDevice = false;
    steps.afterInput = [&] {
        positionArrived = 0;
        if (!play.linked) return true;
        uint32_t seen = 0;
        const bool alive = ReceiveMessages(&seen, &positionArrived);
        const double now = WallSeconds();
        if (seen != 0) heardAt = now;
        const PeerNote& note = peerLink.note;
        // Neither side is waiting for the other: a note-speaking peer
        // answers within a round trip, so a long silence is a lost link.
        const bool quietAllowed = !peerLink.speaksNotes || note.paused || note.over || paused;
        if (quietAllowed) heardAt = now;
        if (!alive && peerLink.speaksNotes && note.over && MatchDecided()) {
            // The peer ended the match and went; the box comes with the
            // next frame.
            EndLink();
        } else if (!alive || now - heardAt > SILENCE_LIMIT_SECONDS) {
            LoseConnection();
            return false;
        }
        return true;
    };
    steps.beforeDraw = [&] {
        if (!play.linked) return;
        if (wasPaused) heardAt = WallSeconds();
        // Taken before the answer goes: the arrival ends the round
        // trip that this side's last position started.
        if (positionArrived)
            RemoteMotionArrived(fighter2.positionX, fighter2.positionY, match.currentTime);
        if (positionArrived || wasPaused) {
            // Answering; or, just resumed, restarting an exchange that
            // stalled while either side was paused (a position taken
            // in then was never answered): the peer answers this one
            // as it answers any. It carries the note that says this
            // side plays again.
            SendOwnPosition();
        }
        StepRemoteMotion(match.currentTime, peerLink.speaksNotes && peerLink.note.paused);
    };
    steps.whilePaused = [&] {
        // Tell a note-speaking peer why it hears nothing from here.
        if (play.linked && !wasPaused) SendNote(OwnNote());
    };

    for (;;) {
        switch (RunMatchPass(steps)) {
            case MatchPass::Quit:
                play.linked = false;  // the socket is CloseNetwork's now
                return;
            case MatchPass::Stopped: return;  // the connection was lost: the local match ran
            case MatchPass::Paused:
            case MatchPass::Drawn: wasPaused = paused != 0; break;
            case MatchPass::Message:
            case MatchPass::DeviceLost: break;
        }
    }
}

}  // namespace

PeerNote OwnNote() {
    PeerNote note;
    note.health = NoteHealth(fighter1.health);
    note.over = MatchDecided();
    note.paused = paused != 0;
    return note;
}

void ReportMatchOutcome() {
    if (!play.linked || play.outcomeSent) return;
    play.outcomeSent = true;
    play.outcomeSentAt = WallSeconds();
    SendNote(OwnNote());
}

bool MatchOutcomeSettled() {
    // The peer decides on its own fighter, which may have fallen in the very
    // moment ours did, before either heard of the other. Until its word comes
    // (or for a second at most) the boxes wait, so that both screens name the
    // same winner, or both show both boxes.
    if (!play.linked || !peerLink.speaksNotes) return true;
    if (peerLink.note.over || fighter1.health > 0.0f) return true;
    return WallSeconds() - play.outcomeSentAt > OUTCOME_WAIT_SECONDS;
}

namespace {

float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The one configuration both machines step: the server's GRAVITY and
// AIRCONTROL, the server's pack as fighter 1's and the client's as fighter
// 2's, attacks and taunt for both as at one keyboard, and the shared rules:
// each player's mouse and damage key act on that player's own fighter, and
// both fighters take obstacles as fighter 1 does.
SimConfig SharedConfig(const RbAccept& terms, bool server) {
    SimConfig config;
    config.gravity = FromBits(terms.gravityBits);
    config.airControl = FromBits(terms.airBits);
    config.playMode = PLAYMODE_LOCAL;
    const Fighter& own = fighter1;
    const Fighter& peer = fighter2;
    config.packs[0] = server ? own.character : peer.character;
    config.packs[1] = server ? peer.character : own.character;
    config.rules = SIM_RULES_SHARED;
    return config;
}

}  // namespace

void RunNetworkMatch() {
    // Fighter 2 is stepped every frame of the wait, before it has a character.
    GivePlaceholderCharacter(&fighter2);
    StartMatchRun();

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
    if (!WaitForPeer()) return;

    CompleteHandshake();
    if (!match.fighter2Active) {
        SetPaused(1);
        PlatMessageBox(graphics.appWindow.window, "Could not connect with the remote host", "ERROR",
                       MB_ICONERROR);
        SetPaused(0);
        RunLocalMatch();
        return;
    }
    RbAccept terms;
    if (SharedMatchAgreed(&terms)) {
        const bool server = settings.playMode == PLAYMODE_SERVER;
        RunSharedMatch(SharedConfig(terms, server), terms, server);
        return;
    }
    PlayOverNetwork();
}
