// The shared match: one simulation on both machines, agreed in the hellos.
// The server's player is fighter 1, the client's fighter 2; each machine
// steps the same states from the same inputs, predicting the peer's input
// and stepping again when it arrives (RollbackSession), so both screens show
// one match: one set of obstacles, one health per fighter, one winner.
//
// The client draws the match mirrored, its own fighter on the left as in
// every other match, and mirrors its player's left and right to match.
// Pause is an input bit like any key (the focus lost presses it), so both
// sides stop at the same frame. The GAME OVER box comes only once the
// deciding frame is confirmed by both sides, after END has gone out.
//
// QUELM_NET_TRACE=<file> writes one line per frame presented, for the
// measurements of a tester.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "match/match_state.h"
#include "network/net_trace.h"
#include "network/network.h"
#include "network/remote_motion.h"
#include "network/rollback_records.h"
#include "network/rollback_session.h"
#include "network/sim_rollback_game.h"
#include "platform/platform.h"
#include "replay/match_replay.h"
#include "settings/netplay_settings.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/errors.h"
#include "shell/match_steps.h"
#include "shell/pause.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

const char* const NETWORK_CAPTION = "FATAL NETWORK ERROR";
constexpr uint8_t DAMAGE_TEST_KEY = 37;     // K
constexpr double SILENCE_LIMIT_SECONDS = 3.0;  // a peer that sends nothing this long is gone
constexpr double START_LIMIT_SECONDS = 5.0;    // client: the server's START within this
constexpr double START_PROBE_SECONDS = 1.0;    // server: the round trip's probe answered within this
constexpr double DATAGRAM_PROBE_SECONDS = 3.0; // the side channel's first datagram within this
constexpr double DATAGRAM_PROBE_INTERVAL = 0.05;  // client: its datagrams until one comes back
constexpr int MAX_TICKS_PER_PASS = 4;
constexpr uint32_t PING_INTERVAL = 30;         // frames between two round-trip probes
constexpr int SEND_FURTHER = 8;
constexpr size_t TRACE_PATH_SIZE = 1024;

double WallSeconds() {
    int64_t now = 0;
    PlatQueryPerformanceCounter(&now);
    return frameClock.counterFrequency > 0
               ? static_cast<double>(now) / static_cast<double>(frameClock.counterFrequency)
               : 0.0;
}

uint64_t WallNanoseconds() { return static_cast<uint64_t>(WallSeconds() * 1e9); }

// One machine's side of the shared match. Main thread only.
struct Shared {
    bool server = false;
    std::unique_ptr<SimRollbackGame> game;
    std::unique_ptr<RollbackSession> session;
    RbStreamReader reader;
    RbStateAssembler assembler;
    bool started = false;       // ticking (the client waits for the server's START)
    uint32_t agreedDelay = 0;   // the accept's delay: START names it or a larger one
    double startedAt = 0;
    double nextTick = 0;
    double heardAt = 0;
    bool lost = false;          // the peer broke the stream or the match could not go on
    bool endSent = false;
    uint32_t pingId = 0;
    uint64_t rttNs = 0;
    std::FILE* trace = nullptr;
    std::vector<uint8_t> outgoing;  // bytes of whole messages not yet sent
    int32_t mouseDx = 0;        // mouse counts read but not yet in an input
    int32_t mouseDy = 0;
    uint16_t lastButtons = 0;   // this player's last input, for the trace's key lines
    bool peerEnded = false;     // the peer's END came and names what this side found
    RbEndMsg peerEnd;

    // The side channel: every tick's inputs go as a datagram too, the client
    // first; a datagram counts only with the token and from the TCP peer's
    // address (and, once known, its port).
    bool datagrams = false;     // agreed, and not given up
    uint64_t token = 0;
    uint16_t peerDatagramPort = 0;  // client: the server's, from its accept; server: learned
    bool datagramHeard = false;
    uint64_t datagramsTaken = 0;
    double probedAt = -1.0;     // client: when it last sent a datagram before any came back

    // The replay: the match as both sides played it, frame by frame once
    // both inputs of a frame are known, on a state of its own (the shown
    // one runs ahead on guesses). It stops at the step that decides the
    // match, so both sides' replays end on the same state.
    SimState recorded;
    uint32_t recordedSteps = 0;
    bool recording = false;
};

// --- What the screen shows -----------------------------------------------------

SimFighter Mirrored(SimFighter f) {
    f.positionX = -f.positionX;
    f.velocityX = -f.velocityX;
    f.facingLeft = f.facingLeft ? 0 : 1;
    if (f.hasBox) f.boxMirrored = f.boxMirrored ? 0 : 1;
    return f;
}

// The state as this side plays it: the server's as it is, the client's with
// the fighters swapped and left and right mirrored (its own fighter is
// fighter 1 on its screen).
SimState AsSeenHere(const SimState& s, bool client) {
    if (!client) return s;
    SimState seen = s;
    seen.fighters[0] = Mirrored(s.fighters[1]);
    seen.fighters[1] = Mirrored(s.fighters[0]);
    for (SimObstacle& o : seen.obstacles)
        if (o.positionX > FREE_SLOT) o.positionX = -o.positionX;
    seen.packMirrored[0] = s.packMirrored[1] ? 0 : 1;
    seen.packMirrored[1] = s.packMirrored[0] ? 0 : 1;
    std::swap(seen.fighter1HitsCostHealth, seen.fighter2HitsCostHealth);
    return seen;
}

void Show(const Shared& run) {
    const SimState seen = AsSeenHere(run.game->State(), !run.server);
    // The fighters as seen here: on the client, its own (fighter 2's pack) first.
    const SimConfig& config = run.game->Config();
    ShowSimFighter(seen.fighters[0], config.packs[run.server ? 0 : 1], &fighter1);
    ShowSimFighter(seen.fighters[1], config.packs[run.server ? 1 : 0], &fighter2);
    for (int i = 0; i < OBSTACLE_SLOTS; ++i) {
        match.obstacles[i].positionX = seen.obstacles[i].positionX;
        match.obstacles[i].positionY = seen.obstacles[i].positionY;
        match.obstacles[i].halfSize = seen.obstacles[i].halfSize;
    }
    match.backgroundScroll = seen.backgroundScroll;
    match.fighter2Active = true;
}

// --- Input -------------------------------------------------------------------

int16_t Clamped(int32_t counts) {
    return static_cast<int16_t>(counts < -32768 ? -32768 : (counts > 32767 ? 32767 : counts));
}

// This player's input for the frame the session fixes now: its own keys
// (fighter 1's bindings on this machine, whichever fighter it plays), the
// damage key, the mouse, and the pause bit while this side is paused.
SimInput LocalInput(Shared& run) {
    const bool client = !run.server;
    SimInput in;
    in.buttons = BindingBits(fighter1.keys);
    if (input.keyState[DAMAGE_TEST_KEY] != 0) in.buttons |= SIM_BUTTON_DAMAGE;
    const uint8_t* buttons = input.mouseState.rgbButtons;
    if (((buttons[0] | buttons[1] | buttons[2]) & 0x80) != 0) in.buttons |= SIM_BUTTON_MOUSE;
    if (buttons[0]) in.buttons |= SIM_BUTTON_MOUSE_LEFT;
    if (buttons[1]) in.buttons |= SIM_BUTTON_MOUSE_RIGHT;
    if (buttons[2]) in.buttons |= SIM_BUTTON_MOUSE_MIDDLE;
    in.mouseDx = Clamped(run.mouseDx);
    in.mouseDy = Clamped(run.mouseDy);
    run.mouseDx -= in.mouseDx;
    run.mouseDy -= in.mouseDy;
    if (paused) in.buttons |= SIM_BUTTON_PAUSE;
    if (client) {
        // Right on the client's mirrored screen is left in the match.
        const uint16_t right = in.buttons & SIM_BUTTON_RIGHT;
        const uint16_t left = in.buttons & SIM_BUTTON_LEFT;
        in.buttons = static_cast<uint16_t>((in.buttons & ~(SIM_BUTTON_RIGHT | SIM_BUTTON_LEFT)) |
                                           (right ? SIM_BUTTON_LEFT : 0) | (left ? SIM_BUTTON_RIGHT : 0));
        in.mouseDx = Clamped(-static_cast<int32_t>(in.mouseDx));
    }
    return in;
}

// --- Sending -------------------------------------------------------------------

template <typename Encode>
bool Add(RbMessageBuilder& message, int room, Encode encode) {
    uint8_t* at = message.Reserve(room);
    if (at == nullptr) return false;
    return message.Commit(encode(at, room));
}

void Queue(Shared& run, RbMessageBuilder& message) {
    if (message.RecordCount() == 0) return;
    int length = 0;
    const uint8_t* bytes = message.Finish(&length);
    run.outgoing.insert(run.outgoing.end(), bytes, bytes + length);
    message.Clear();
}

// What is queued goes out whole, or the link is lost: a peer that does not
// read for this long is gone.
void Flush(Shared& run) {
    if (run.outgoing.empty() || run.lost) return;
    if (!SendAll(run.outgoing.data(), static_cast<int>(run.outgoing.size()), network.peerSocket,
                 SEND_FURTHER))
        run.lost = true;
    run.outgoing.clear();
}

// --- The trace and the desync's dump ---------------------------------------------

void OpenTrace(Shared& run) {
    char path[TRACE_PATH_SIZE];
    if (!PlatEnvironmentValue("QUELM_NET_TRACE", path, sizeof path) || path[0] == '\0') return;
    run.trace = std::fopen(path, "w");
    if (run.trace == nullptr) {
        PlatTrace("NETWORK", "QUELM_NET_TRACE: the trace file cannot be written");
        return;
    }
    std::fprintf(run.trace, "# side=%s delay=%d window=%d\n", run.server ? "server" : "client",
                 run.session->InputDelay(), ROLLBACK_WINDOW);
}

void TraceFrame(const Shared& run) {
    if (run.trace == nullptr) return;
    NetTraceLine line;
    FillNetTraceLine(*run.session, line);
    line.monotonicNs = WallNanoseconds();
    // The clips as this screen shows them: its own fighter first.
    line.shownClips[0] = static_cast<int32_t>(fighter1.clipIndex);
    line.shownClips[1] = static_cast<int32_t>(fighter2.clipIndex);
    line.rttNs = run.rttNs > 0 ? static_cast<int64_t>(run.rttNs) : -1;
    char text[NET_TRACE_LINE_SIZE];
    if (FormatNetTraceLine(line, text, sizeof text) > 0) std::fputs(text, run.trace);
}

// A mismatch of checksums: what this side held, into Replays for whoever
// looks into it, before the resync replaces it.
void DumpDesync(const Shared& run, const RbDesyncMsg& desync) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "desync at frame %" PRIu32 ": this side's hash %016" PRIx64 " (%s)",
                  desync.frame, desync.localHash, run.server ? "server" : "client");
    PlatTrace("NETWORK", line);
    if (run.trace != nullptr) std::fprintf(run.trace, "# %s\n", line);
    char path[96];
    std::snprintf(path, sizeof path, "Replays\\desync-%s-%" PRIu32 ".state", run.server ? "server" : "client",
                  desync.frame);
    std::vector<uint8_t> state;
    run.game->WriteState(state);
    // The replay so far is in the folder already (its dated file is written
    // every second); the state joins it.
    PlatCreateFolder(REPLAY_FOLDER);
    PlatFile* file = PlatCreateReplacement(path);
    const bool kept = file != nullptr && PlatWriteFile(file, state.data(), state.size()) &&
                      PlatCommitReplacement(file);
    if (!kept) {
        if (file != nullptr) PlatCloseFile(file);
        PlatTrace("NETWORK", "the desync's state could not be kept in Replays");
    }
}

// --- The replay ----------------------------------------------------------------

void BeginRecording(Shared& run, uint64_t seed) {
    // Whatever the wait for the peer recorded ends here; the shared match is a match of its own.
    EndReplayRecording(ReplayOutcome::Unfinished);
    if (!replayRecorder.wanted) return;
    const std::string own = settings.player1Character, peer = peerLink.peerCharacter;
    const std::string ownName = settings.playerName, peerName = peerLink.peerName;
    const std::string packs[2] = {run.server ? own : peer, run.server ? peer : own};
    const std::string players[2] = {run.server ? ownName : peerName, run.server ? peerName : ownName};
    const SimConfig& config = run.game->Config();
    run.recorded = run.game->State();
    run.recordedSteps = 0;
    run.recording = true;
    BeginReplayRecording(
        MakeReplayHeader(config, seed, run.server ? ReplayMode::SharedServer : ReplayMode::SharedClient, packs,
                         players),
        run.recorded, ReplayStampNow());
}

// Every frame whose inputs both sides now hold, up to the deciding one.
void RecordConfirmed(Shared& run) {
    if (!run.recording) return;
    const RollbackSession& s = *run.session;
    const int64_t known = std::min<int64_t>(static_cast<int64_t>(s.ConfirmedFrame()) + 1, s.CurrentFrame());
    while (run.recording && static_cast<int64_t>(run.recordedSteps) < known) {
        SimInput inputs[2];
        if (!s.ConfirmedInputs(run.recordedSteps, inputs)) {
            // Fallen out of the rings (never in a match that goes on): the
            // replay ends where it is sure.
            EndReplayRecording(ReplayOutcome::Unfinished);
            run.recording = false;
            return;
        }
        StepSim(run.recorded, run.game->Config(), inputs, nullptr);
        ++run.recordedSteps;
        RecordReplayStep(inputs, run.recorded);
        if (run.recorded.fighters[0].health <= 0.0f || run.recorded.fighters[1].health <= 0.0f)
            run.recording = false;  // ended by EndRecording with the outcome
    }
}

void EndRecording(Shared& run, ReplayOutcome outcome) {
    RecordConfirmed(run);
    run.recording = false;
    EndReplayRecording(outcome);
}

// --- Receiving -------------------------------------------------------------------

// The match begins at this delay: the session is made afresh for it (no
// frame has been stepped yet, and nothing but empty probes has come in).
void StartAtDelay(Shared& run, uint32_t delay) {
    if (static_cast<int>(delay) != run.session->InputDelay()) {
        run.session = std::make_unique<RollbackSession>(*run.game, run.server ? 0 : 1, static_cast<int>(delay));
        if (run.trace != nullptr)
            std::fprintf(run.trace, "# side=%s delay=%d window=%d\n", run.server ? "server" : "client",
                         run.session->InputDelay(), ROLLBACK_WINDOW);
    }
    run.started = true;
}

bool TakeRecord(Shared& run, const RbRecord& r, RbMessageBuilder& answer) {
    RollbackSession& s = *run.session;
    switch (r.kind) {
        case RbKind::Input: return s.ReceiveInput(r.input);
        case RbKind::Checksum: s.ReceiveChecksum(r.checksum); return true;
        case RbKind::Ping:
            Add(answer, 32, [&](uint8_t* at, int room) { return EncodeRbPing(r.ping, true, at, room); });
            return true;
        case RbKind::Pong:
            if (r.ping.id == run.pingId) run.rttNs = WallNanoseconds() - r.ping.sentNs;
            return true;
        case RbKind::Start:
            // The server's word that the match begins: the client starts
            // ticking, at the delay it names. One below the accept's is no
            // answer to this side's offer.
            if (!run.server && !run.started && r.start.frame == 0) {
                if (r.start.delay < run.agreedDelay) return false;
                StartAtDelay(run, r.start.delay);
                run.nextTick = WallSeconds();
            }
            return true;
        case RbKind::End:
            if (s.ReceiveEnd(r.end)) {
                run.peerEnded = true;
                run.peerEnd = r.end;
            } else {
                char line[96];
                std::snprintf(line, sizeof line, "the peer's end (frame %" PRIu32 ", winner %d) is not ours",
                              r.end.frame, r.end.winner);
                PlatTrace("NETWORK", line);
            }
            return true;
        case RbKind::Desync: {
            if (!run.server) return false;  // only a client asks for the server's state
            if (!s.ReceiveDesync(r.desync)) return true;
            RbStateMsg state;
            if (s.MakeState(state)) {
                std::vector<uint8_t> bytes;
                if (AppendRbStateMessages(state, &bytes))
                    run.outgoing.insert(run.outgoing.end(), bytes.begin(), bytes.end());
            }
            return true;
        }
        case RbKind::State: {
            if (run.server) return false;
            if (!run.assembler.Add(r.state)) return false;
            RbStateMsg state;
            if (run.assembler.TakeComplete(&state)) {
                // The state this side played is replaced from here on: its
                // replay ends with the frames it is sure of.
                if (!s.ReceiveState(state)) run.lost = true;
                else if (run.recording) EndRecording(run, ReplayOutcome::Unfinished);
            }
            return true;
        }
    }
    return false;
}

// Everything the socket holds; false when the connection is gone or the
// peer sent what no honest peer of the shared match sends.
bool Receive(Shared& run) {
    uint8_t bytes[2048];
    RbMessageBuilder answer;
    for (int read = 0; read < MAX_READS_PER_RECEIVE; ++read) {
        const int got = PlatRecv(network.peerSocket, bytes, sizeof bytes);
        if (got == PLAT_SOCKET_ERROR) {
            if (!PlatLastSocketWouldBlock()) return false;
            break;
        }
        if (got <= 0 || got > static_cast<int>(sizeof bytes)) return false;
        run.heardAt = WallSeconds();
        const bool fine = run.reader.Feed(bytes, static_cast<size_t>(got), [&](const RbRecord& r) {
            const bool taken = TakeRecord(run, r, answer);
            if (answer.Reserve(64) == nullptr) Queue(run, answer);
            return taken;
        });
        if (!fine) return false;
    }
    Queue(run, answer);
    return !run.lost;
}

// Every datagram waiting; one that is not the peer's is dropped unread.
void ReceiveDatagrams(Shared& run) {
    if (!run.datagrams) return;
    uint8_t bytes[RB_DATAGRAM_LIMIT + 1];
    for (int read = 0; read < MAX_READS_PER_RECEIVE; ++read) {
        uint32_t address = 0;
        uint16_t port = 0;
        const int got = PlatReceiveDatagram(network.datagramSocket, bytes, sizeof bytes, &address, &port);
        if (got == PLAT_SOCKET_ERROR) break;
        if (got <= 0 || got > RB_DATAGRAM_LIMIT || address != network.peerAddress) continue;
        if (run.peerDatagramPort != 0 && port != run.peerDatagramPort) continue;
        RbInputMsg inputs;
        if (!ReadRbDatagram(bytes, static_cast<size_t>(got), run.token, &inputs)) continue;
        // Only the peer knows the token: a datagram that carries it and says
        // what no honest peer says is the peer's, and drops it.
        if (!run.session->ReceiveInput(inputs)) {
            run.lost = true;
            return;
        }
        run.peerDatagramPort = port;  // the server learns where the client's come from
        run.datagramHeard = true;
        ++run.datagramsTaken;
    }
}

void SendDatagram(Shared& run, const RbInputMsg& inputs) {
    // The server answers only once it knows the client's port (its first
    // datagram opened the way through any NAT).
    if (!run.datagrams || run.peerDatagramPort == 0) return;
    uint8_t bytes[RB_DATAGRAM_LIMIT];
    const int n = BuildRbDatagram(run.token, inputs, bytes, sizeof bytes);
    if (n > 0) PlatSendDatagram(network.datagramSocket, network.peerAddress, run.peerDatagramPort, bytes, n);
}

// --- One tick --------------------------------------------------------------------

void PlayEvents(Shared& run) {
    // The events of frames stepped for the first time: a frame stepped again
    // to correct a guess does not sound twice.
    for (const SimEvents& events : run.game->TakeFreshEvents()) {
        for (int index = 0; index < 2; ++index) {
            // Sim fighter 1 is the server's: fighter 1 on its screen, fighter 2 on the client's.
            const Fighter& fighter = (index == 0) == run.server ? fighter1 : fighter2;
            for (int n = events.soundCount[index]; n-- > 0;) {
                const SoundKind kind = static_cast<SoundKind>(events.sounds[index][n]);
                if (kind >= SOUND_KIND_COUNT) continue;
                if ((kind == SOUND_ATTACK || kind == SOUND_TAUNT) && settings.playSound == 0) continue;
                const SoundList& list = SoundsOf(fighter, kind);
                if (list.Empty()) continue;
                PlaySecondarySound(list.segments[run.session->CurrentFrame() % list.Count()]);
                break;
            }
        }
    }
}

// The trace notes each change of this player's keys: when it was read, at
// which frame, and the frame it drives.
void TraceKeys(Shared& run, const SimInput& local) {
    const uint16_t buttons = local.buttons & ~SIM_BUTTON_PAUSE;
    if (run.trace == nullptr || buttons == run.lastButtons) return;
    run.lastButtons = buttons;
    const uint32_t frame = run.session->CurrentFrame();
    std::fprintf(run.trace, "# key t=%" PRIu64 " frame=%" PRIu32 " drives=%" PRIu32 " bits=0x%04x\n",
                 WallNanoseconds(), frame, frame + static_cast<uint32_t>(run.session->InputDelay()),
                 buttons);
}

void Tick(Shared& run) {
    RollbackSession& s = *run.session;
    const SimInput local = LocalInput(run);
    TraceKeys(run, local);
    s.AdvanceFrame(local);
    RbMessageBuilder message;
    RbInputMsg inputs;
    s.MakeInputMsg(inputs);
    Add(message, RB_MAX_INPUT_RECORD, [&](uint8_t* at, int room) { return EncodeRbInput(inputs, at, room); });
    SendDatagram(run, inputs);
    RbChecksumMsg checksum;
    while (s.TakeChecksum(checksum)) {
        if (run.trace != nullptr)
            std::fprintf(run.trace, "# check frame=%" PRIu32 " hash=%016" PRIx64 "\n", checksum.frame,
                         checksum.hash);
        if (message.Reserve(32) == nullptr) Queue(run, message);
        Add(message, 32, [&](uint8_t* at, int room) { return EncodeRbChecksum(checksum, at, room); });
    }
    RbDesyncMsg desync;
    if (s.TakeDesync(desync)) {
        DumpDesync(run, desync);
        if (!run.server)
            Add(message, 32, [&](uint8_t* at, int room) { return EncodeRbDesync(desync, at, room); });
    }
    if (s.CurrentFrame() % PING_INTERVAL == 0) {
        const RbPingMsg ping{++run.pingId, WallNanoseconds()};
        if (message.Reserve(32) == nullptr) Queue(run, message);
        Add(message, 32, [&](uint8_t* at, int room) { return EncodeRbPing(ping, false, at, room); });
    }
    Queue(run, message);
    PlayEvents(run);
    RecordConfirmed(run);
    if (s.Lost()) run.lost = true;
}

// --- The end -------------------------------------------------------------------

// The match continues here alone, from the shared match's state as this
// side sees it: as every network game does when its link goes.
void FallBack(Shared& run) {
    EndRecording(run, ReplayOutcome::ConnectionLost);
    const SimState seen = AsSeenHere(run.game->State(), !run.server);
    Show(run);
    matchRun.state = seen;
    matchRun.started = true;
    RebaseMatchJournal();
    if (run.trace != nullptr) std::fclose(run.trace);
    run.trace = nullptr;
    settings.playMode = PLAYMODE_NONE;
    match.fighter2Active = false;
    match.fighter2HitsCostHealth = true;
    if (network.peerSocket != PLAT_INVALID_SOCKET) PlatCloseSocket(network.peerSocket);
    network.peerSocket = PLAT_INVALID_SOCKET;
    ShowError(ERROR_RECEIVE, graphics.appWindow.window, NETWORK_CAPTION, 1);
    RunLocalMatch();
}

// Once both hold every input up to the deciding frame: END goes out, then
// this side's box names the winner as its screen shows the fighters. A peer
// that sent its END and went (its box closed first) left this side holding
// every input up to that frame: the outcome stands, it is no lost link.
bool ShowOutcome(Shared& run, bool peerGone = false) {
    RbEndMsg end;
    if (run.endSent) return false;
    if (peerGone) {
        if (!run.peerEnded || run.session->ConfirmedFrame() < static_cast<int32_t>(run.peerEnd.frame))
            return false;
        end = run.peerEnd;
    } else if (!run.session->OutcomeConfirmed(end)) {
        return false;
    }
    run.endSent = true;
    RbMessageBuilder message;
    Add(message, 16, [&](uint8_t* at, int room) { return EncodeRbEnd(end, at, room); });
    Queue(run, message);
    Flush(run);
    if (run.trace != nullptr) {
        std::fprintf(run.trace, "# end frame=%" PRIu32 " winner=%d stalls=%" PRIu64 " datagrams=%" PRIu64 "\n",
                     end.frame, end.winner, run.session->Stalls(), run.datagramsTaken);
        std::fclose(run.trace);
        run.trace = nullptr;
    }
    EndRecording(run, end.winner == 1 ? ReplayOutcome::Fighter1Won : ReplayOutcome::Fighter2Won);
    const bool ownWin = (end.winner == 1) == run.server;
    PlatMessageBox(nullptr, ownWin ? "Player 1 Wins!" : "Player 2 Wins!", "GAME OVER", MB_OK);
    PlatPostQuitMessage(0);
    return true;
}

}  // namespace

void RunSharedMatch(const SimConfig& config, const RbAccept& terms, bool server) {
    Shared run;
    run.server = server;
    run.game = std::make_unique<SimRollbackGame>(config, terms.seed);
    run.session = std::make_unique<RollbackSession>(*run.game, server ? 0 : 1, static_cast<int>(terms.delay));
    run.datagrams = terms.udpPort != 0 && network.datagramSocket != PLAT_INVALID_SOCKET;
    run.token = terms.token;
    run.agreedDelay = terms.delay;
    if (!server) run.peerDatagramPort = terms.udpPort;
    // The plain exchange's own stepping and drawing are not this match's.
    matchRun.started = false;
    StopRemoteMotion();
    OpenTrace(run);
    BeginRecording(run, terms.seed);
    run.heardAt = run.startedAt = WallSeconds();
    if (server) {
        // A round trip measured first: the server starts its ticks half of
        // it after its START, when the client starts its own on receiving
        // it, so that neither begins frames ahead of the other.
        RbMessageBuilder message;
        const RbPingMsg ping{++run.pingId, WallNanoseconds()};
        Add(message, 32, [&](uint8_t* at, int room) { return EncodeRbPing(ping, false, at, room); });
        Queue(run, message);
        Flush(run);
    }
    Show(run);

    for (;;) {
        const Pumped pumped = PumpMessage();
        if (pumped == Pumped::Quit) break;
        if (pumped == Pumped::Message) continue;
        PollInput();
        ReceiveDatagrams(run);
        run.mouseDx += input.mouseState.lX;
        run.mouseDy += input.mouseState.lY;
        const double now = WallSeconds();
        if (!Receive(run) || run.lost || now - run.heardAt > SILENCE_LIMIT_SECONDS ||
            (!run.started && now - run.startedAt > START_LIMIT_SECONDS)) {
            if (ShowOutcome(run, true)) continue;
            FallBack(run);
            return;
        }
        if (server && !run.started && (run.rttNs > 0 || now - run.startedAt > START_PROBE_SECONDS)) {
            const uint32_t delay = StartInputDelay(terms, run.rttNs > 0, static_cast<int64_t>(run.rttNs));
            RbMessageBuilder message;
            const RbStartMsg start{0, static_cast<uint8_t>(delay)};
            Add(message, 16, [&](uint8_t* at, int room) { return EncodeRbStart(start, at, room); });
            Queue(run, message);
            StartAtDelay(run, delay);
            run.nextTick = now + static_cast<double>(run.rttNs) / 2e9;
        }
        if (!server && run.datagrams && !run.datagramHeard && now - run.probedAt > DATAGRAM_PROBE_INTERVAL) {
            // The client opens the way from the start, before any tick: by
            // the first frames the server answers over the side channel too.
            RbInputMsg none;
            run.session->MakeInputMsg(none);
            SendDatagram(run, none);
            run.probedAt = now;
        }
        if (run.datagrams && !run.datagramHeard && now - run.startedAt > DATAGRAM_PROBE_SECONDS) {
            // No datagram came through: the match goes on over TCP alone.
            run.datagrams = false;
            if (run.trace != nullptr) std::fputs("# datagrams: none came through, TCP alone\n", run.trace);
        }
        if (run.started) {
            for (int n = 0; n < MAX_TICKS_PER_PASS && now >= run.nextTick; ++n) {
                Tick(run);
                // A side that runs ahead waits a little each tick; none skips a frame.
                run.nextTick += (1.0 + run.session->TickStretch()) / SIM_HZ;
            }
            // After a long stall (a window dragged, a slow machine) the ticks
            // owed are let go rather than run in a burst.
            if (now - run.nextTick > 0.25) run.nextTick = now;
        }
        Flush(run);
        if (run.lost) {
            FallBack(run);
            return;
        }
        Show(run);
        TraceFrame(run);
        PresentLastFrame();
        if (ShowOutcome(run)) continue;
    }
    // Quit, or the GAME OVER box closed (its outcome is recorded already).
    if (run.recording) EndRecording(run, ReplayOutcome::Quit);
    if (run.trace != nullptr) std::fclose(run.trace);
}
