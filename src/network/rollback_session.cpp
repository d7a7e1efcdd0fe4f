#include "network/rollback_session.h"

#include <algorithm>

// The furthest ahead of this side's current frame an honest peer's input can
// lie: it stalls ROLLBACK_WINDOW frames past this side's inputs, which run
// InputDelay() frames ahead, and its own inputs run as far ahead again.
static constexpr int32_t INPUT_REACH = 64;
// The most frames a resync steps again.
static constexpr int32_t RESYNC_REACH = 128;
// A checksum further ahead than this is not kept.
static constexpr int32_t CHECK_REACH = 16 * ROLLBACK_CHECK_INTERVAL;

static SimInput Canonical(SimInput input) {
    input.buttons &= SIM_BUTTON_MASK;  // a bit no step reads is never kept or sent
    return input;
}

RollbackSession::RollbackSession(RollbackGame& game, int localPlayer, int inputDelay)
    : game(game), localPlayer(localPlayer == 1 ? 1 : 0),
      delay(std::clamp(inputDelay, 0, ROLLBACK_WINDOW)) {
    std::fill(std::begin(remoteTag), std::end(remoteTag), -1);
    // The first frames come before any input could: both sides play them
    // with nobody pressing anything, and say so like any other input.
    localLast = delay - 1;
    NoteReachedFrame(0);
}

int32_t RollbackSession::ConfirmedFrame() const {
    return std::min(remoteConfirmed, localLast);
}

bool RollbackSession::ConfirmedInputs(uint32_t frame, SimInput out[2]) const {
    if (frame > static_cast<uint32_t>(INT32_MAX)) return false;
    const int32_t f = static_cast<int32_t>(frame);
    // A local slot is written delay frames ahead: it holds frame f while no
    // later frame has taken it.
    if (f > ConfirmedFrame() || f <= localLast - INPUT_RING) return false;
    const int slot = f % INPUT_RING;
    if (remoteTag[slot] != f) return false;
    out[localPlayer] = localInputs[slot];
    out[1 - localPlayer] = remoteInputs[slot];
    return true;
}

bool RollbackSession::LastHash(uint32_t& frame, uint64_t& hash) const {
    if (!lastHashValid) return false;
    frame = lastHashFrame;
    hash = lastHashValue;
    return true;
}

SimInput RollbackSession::RemoteGuess(int32_t frame) const {
    // The newest input of the peer held before this frame, gaps or not.
    int32_t oldest = std::max<int32_t>(remoteConfirmed, frame - INPUT_RING + 1);
    for (int32_t f = frame - 1; f >= oldest && f >= 0; --f)
        if (remoteTag[f % INPUT_RING] == f) return remoteInputs[f % INPUT_RING];
    return SimInput{};
}

void RollbackSession::StepFrame(int32_t frame, bool firstTime) {
    int slot = frame % INPUT_RING;
    SimInput remote = remoteTag[slot] == frame ? remoteInputs[slot] : RemoteGuess(frame);
    usedRemote[slot] = remote;
    lastInputs[localPlayer] = localInputs[slot];
    lastInputs[1 - localPlayer] = remote;
    game.Step(lastInputs, firstTime);
    framesStepped++;
    if (decidingFrame < 0) {
        uint8_t won = game.Winner();
        if (won != 0) {
            decidingFrame = frame;
            winner = won;
        }
    }
}

void RollbackSession::NoteReachedFrame(int32_t frame) {
    if (frame % ROLLBACK_CHECK_INTERVAL != 0) return;
    uint64_t hash = game.Hash();
    tentative[(frame / ROLLBACK_CHECK_INTERVAL) % CHECK_RING] = {frame, hash};
    lastHashValid = true;
    lastHashFrame = static_cast<uint32_t>(frame);
    lastHashValue = hash;
}

void RollbackSession::Replay(int32_t from) {
    // What the old timeline decided from here on is undone with it.
    if (decidingFrame >= from) decidingFrame = -1;
    for (int32_t f = from; f < currentFrame; ++f) {
        game.Save(static_cast<uint32_t>(f));
        StepFrame(f, false);
        NoteReachedFrame(f + 1);
    }
}

void RollbackSession::CorrectGuesses() {
    if (rollbackFrom < 0) return;
    int32_t from = rollbackFrom;
    rollbackFrom = -1;
    game.Load(static_cast<uint32_t>(from));
    Replay(from);
    lastRollbackDepth = currentFrame - from;
}

void RollbackSession::Settle() {
    lastRollbackDepth = 0;
    lastHashValid = false;
    if (lost) return;
    CorrectGuesses();
    EmitChecksums();
    CheckPeerEnd();
}

bool RollbackSession::AdvanceFrame(const SimInput& local) {
    lastRollbackDepth = 0;
    lastHashValid = false;
    if (lost) return false;
    CorrectGuesses();
    EmitChecksums();
    CheckPeerEnd();

    bool peerLags = currentFrame - remoteConfirmed > ROLLBACK_WINDOW;
    // Unacknowledged inputs must stay in the ring until the peer has them.
    bool unsentFull = localLast - peerAck >= INPUT_RING - 2 * ROLLBACK_WINDOW;
    bool stepped = false;
    if (!lost && !peerLags && !unsentFull) {
        localLast = currentFrame + delay;
        localInputs[localLast % INPUT_RING] = Canonical(local);
        game.Save(static_cast<uint32_t>(currentFrame));
        StepFrame(currentFrame, true);
        currentFrame++;
        NoteReachedFrame(currentFrame);
        EmitChecksums();
        stepped = true;
    } else {
        stalls++;
    }

    // Where the peer stands, from its newest input: it had stepped the frame
    // that input is for, less its delay, when it sent it.
    localAdvantage = remoteNewest < 0 ? 0 : currentFrame - (remoteNewest - delay + 1);
    advantageSamples[advantageSampleNext] = localAdvantage - remoteAdvantage;
    advantageSampleNext = (advantageSampleNext + 1) % ADVANTAGE_SAMPLES;
    advantageSampleCount = std::min(advantageSampleCount + 1, ADVANTAGE_SAMPLES);
    return stepped;
}

double RollbackSession::TickStretch() const {
    // Each side's figure counts the time the peer's inputs travelled; half
    // the difference of the two is how far this side is truly ahead.
    int count = advantageSampleCount;
    if (count == 0) return 0.0;
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += advantageSamples[i];
    double ahead = static_cast<double>(sum) / count / 2.0;
    if (ahead < 0.5) return 0.0;
    return std::min(0.125, ahead / 16.0);
}

bool RollbackSession::ReceiveInput(const RbInputMsg& msg) {
    if (msg.count > ROLLBACK_MAX_INPUTS) return false;
    int64_t first = msg.firstFrame;
    int64_t last = first + msg.count - 1;
    if (msg.count > 0 && last > static_cast<int64_t>(currentFrame) + INPUT_REACH) return false;
    int64_t ack = msg.ackFrame == RB_NO_FRAME ? -1 : static_cast<int64_t>(msg.ackFrame);
    if (ack > localLast) return false;  // acknowledges what was never sent
    if (lost) return true;

    peerAck = std::max<int32_t>(peerAck, static_cast<int32_t>(ack));
    for (int i = 0; i < msg.count; ++i) {
        int64_t frame64 = first + i;
        if (frame64 <= remoteConfirmed) continue;
        int32_t frame = static_cast<int32_t>(frame64);
        int slot = frame % INPUT_RING;
        if (remoteTag[slot] == frame) continue;
        remoteTag[slot] = frame;
        remoteInputs[slot] = Canonical(msg.inputs[i]);
        // Frames before a resync's state are past for good, whatever they used.
        if (frame >= replayFloor && frame < currentFrame && !(remoteInputs[slot] == usedRemote[slot]))
            rollbackFrom = rollbackFrom < 0 ? frame : std::min(rollbackFrom, frame);
    }
    while (remoteTag[(remoteConfirmed + 1) % INPUT_RING] == remoteConfirmed + 1) remoteConfirmed++;
    // A reordered datagram's figure is older than the one already taken.
    if (msg.count > 0 && last >= remoteNewest) {
        remoteNewest = static_cast<int32_t>(last);
        remoteAdvantage = msg.frameAdvantage;
    }
    return true;
}

void RollbackSession::MakeInputMsg(RbInputMsg& out) const {
    int32_t first = peerAck + 1;
    int32_t count = std::clamp(localLast - first + 1, 0, ROLLBACK_MAX_INPUTS);
    out.firstFrame = static_cast<uint32_t>(first);
    out.ackFrame = remoteConfirmed < 0 ? RB_NO_FRAME : static_cast<uint32_t>(remoteConfirmed);
    out.frameAdvantage = static_cast<int8_t>(std::clamp(localAdvantage, -128, 127));
    out.count = static_cast<uint8_t>(count);
    for (int32_t i = 0; i < count; ++i) out.inputs[i] = localInputs[(first + i) % INPUT_RING];
    for (int32_t i = count; i < ROLLBACK_MAX_INPUTS; ++i) out.inputs[i] = SimInput{};
}

void RollbackSession::EmitChecksums() {
    if (lost || rollbackFrom >= 0) return;
    // The client says nothing between a mismatch and the server's state: what
    // it would say comes from the states the server is about to replace.
    if (!comparing && localPlayer == 1) return;
    while (nextCheckFrame <= currentFrame && nextCheckFrame - 1 <= ConfirmedFrame()) {
        int slot = (nextCheckFrame / ROLLBACK_CHECK_INTERVAL) % CHECK_RING;
        if (tentative[slot].frame != nextCheckFrame) break;  // never reached: cannot happen
        sent[slot] = tentative[slot];
        outgoing.push_back({static_cast<uint32_t>(nextCheckFrame), tentative[slot].hash});
        int32_t frame = nextCheckFrame;
        nextCheckFrame += ROLLBACK_CHECK_INTERVAL;
        Compare(frame);
        if (lost || (!comparing && localPlayer == 1)) break;
    }
}

bool RollbackSession::TakeChecksum(RbChecksumMsg& out) {
    if (outgoing.empty()) return false;
    out = outgoing.front();
    outgoing.erase(outgoing.begin());
    return true;
}

void RollbackSession::ReceiveChecksum(const RbChecksumMsg& msg) {
    if (lost || msg.frame % ROLLBACK_CHECK_INTERVAL != 0) return;
    if (msg.frame > static_cast<uint32_t>(currentFrame + CHECK_REACH)) return;
    int32_t frame = static_cast<int32_t>(msg.frame);
    if (frame < checkFloor) return;
    CheckRecord& record = received[(frame / ROLLBACK_CHECK_INTERVAL) % CHECK_RING];
    if (record.frame > frame) return;
    record = {frame, msg.hash};
    Compare(frame);
}

void RollbackSession::Compare(int32_t frame) {
    if (!comparing || frame < checkFloor) return;
    int slot = (frame / ROLLBACK_CHECK_INTERVAL) % CHECK_RING;
    if (sent[slot].frame != frame || received[slot].frame != frame) return;
    if (sent[slot].hash != received[slot].hash) Mismatch(frame, sent[slot].hash);
}

void RollbackSession::Mismatch(int32_t frame, uint64_t localHash) {
    if (lastDesyncFrame >= 0 && frame - lastDesyncFrame < ROLLBACK_DESYNC_GRACE) {
        lost = true;
        return;
    }
    desyncCount++;
    lastDesyncFrame = frame;
    comparing = false;
    desyncPending = true;
    desyncMsg = {static_cast<uint32_t>(frame), localHash};
    if (localPlayer == 1) outgoing.clear();
}

bool RollbackSession::TakeDesync(RbDesyncMsg& out) {
    if (!desyncPending) return false;
    desyncPending = false;
    out = desyncMsg;
    return true;
}

bool RollbackSession::ReceiveDesync(const RbDesyncMsg& msg) {
    if (localPlayer != 0 || lost) return false;
    if (comparing) {
        // The client saw it first (its checksum never came): the same mismatch.
        int64_t frame = std::min<int64_t>(msg.frame, currentFrame);
        int slot = (static_cast<int32_t>(frame) / ROLLBACK_CHECK_INTERVAL) % CHECK_RING;
        Mismatch(static_cast<int32_t>(frame), sent[slot].hash);
        if (lost) return false;
    }
    if (stateAsked) return false;
    stateAsked = true;
    stateDue = true;
    return true;
}

bool RollbackSession::MakeState(RbStateMsg& out) {
    if (!stateDue || lost) return false;
    CorrectGuesses();
    int32_t frame = std::min(ConfirmedFrame() + 1, currentFrame);
    game.Save(static_cast<uint32_t>(currentFrame));
    game.Load(static_cast<uint32_t>(frame));
    out.frame = static_cast<uint32_t>(frame);
    game.WriteState(out.canonicalState);
    game.Load(static_cast<uint32_t>(currentFrame));
    stateDue = false;
    stateAsked = false;
    // Every checksum of the client from now on comes from the state sent.
    comparing = true;
    checkFloor = frame;
    for (CheckRecord& record : received) record = CheckRecord{};
    return true;
}

bool RollbackSession::ReceiveState(const RbStateMsg& msg) {
    if (localPlayer != 1 || lost) return false;
    int64_t frame = msg.frame;
    // The server confirms only inputs this side sent; it cannot be far behind.
    bool due = !comparing && frame <= static_cast<int64_t>(localLast) + 1 &&
               frame >= static_cast<int64_t>(currentFrame) - RESYNC_REACH;
    if (!due) {
        lost = true;
        return false;
    }
    CorrectGuesses();
    int32_t at = static_cast<int32_t>(frame);
    // The server may stand a few frames past this side: step up to it first
    // (every input for those frames is this side's or a guess it replaces).
    while (currentFrame < at) {
        game.Save(static_cast<uint32_t>(currentFrame));
        StepFrame(currentFrame, false);
        currentFrame++;
    }
    if (!game.ReadState(msg.canonicalState)) {
        lost = true;
        return false;
    }
    rollbackFrom = -1;
    replayFloor = at;
    for (CheckRecord& record : tentative) record = CheckRecord{};
    for (CheckRecord& record : sent) record = CheckRecord{};
    NoteReachedFrame(at);
    Replay(at);
    comparing = true;
    checkFloor = at;
    nextCheckFrame = (at + ROLLBACK_CHECK_INTERVAL - 1) / ROLLBACK_CHECK_INTERVAL * ROLLBACK_CHECK_INTERVAL;
    EmitChecksums();
    return true;
}

bool RollbackSession::OutcomeConfirmed(RbEndMsg& out) const {
    if (decidingFrame < 0 || (rollbackFrom >= 0 && rollbackFrom <= decidingFrame)) return false;
    if (remoteConfirmed < decidingFrame || peerAck < decidingFrame || localLast < decidingFrame)
        return false;
    out.frame = static_cast<uint32_t>(decidingFrame);
    out.winner = winner;
    return true;
}

bool RollbackSession::ReceiveEnd(const RbEndMsg& msg) {
    if (msg.frame > static_cast<uint32_t>(localLast) || (msg.winner != 1 && msg.winner != 2))
        return false;
    // The peer decided only once it held every input of this side's up to it.
    peerAck = std::max(peerAck, static_cast<int32_t>(msg.frame));
    peerEndFrame = static_cast<int32_t>(msg.frame);
    peerEndWinner = msg.winner;
    CheckPeerEnd();
    return !lost;
}

void RollbackSession::CheckPeerEnd() {
    if (peerEndFrame < 0 || lost) return;
    // Judged only on this side's final timeline up to the peer's frame.
    if (currentFrame <= peerEndFrame || remoteConfirmed < peerEndFrame || (rollbackFrom >= 0 && rollbackFrom <= peerEndFrame)) return;
    if (decidingFrame != peerEndFrame || winner != peerEndWinner) lost = true;
}
