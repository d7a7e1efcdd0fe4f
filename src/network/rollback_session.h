// One shared match on two machines: both run the same simulation, each
// predicting the other's inputs and rolling back when they arrive.
//
// The session owns the timeline (which inputs each frame used, which are
// still guesses) and drives a RollbackGame that owns the states. Frame n is
// the n-th step; "the state at frame n" is the state before that step. Each
// side's input for frame n is fixed InputDelay() frames before the side
// steps it, so while the peer's inputs take less than that to arrive,
// nothing is ever guessed.
//
// The caller's loop, once per tick of (1 + TickStretch()) / SIM_HZ seconds:
//   ReceiveInput / ReceiveChecksum / ... for what the peer sent,
//   AdvanceFrame(this side's input), then send MakeInputMsg and every
//   TakeChecksum, draw the game's current state.
// A side that is ahead of its peer stretches its ticks until the two meet;
// neither ever skips a frame to catch up.
#pragma once

#include <cstdint>
#include <vector>

#include "match/sim.h"
#include "network/rollback_messages.h"

// States the game keeps for a rollback: the last ROLLBACK_SNAPSHOTS frames.
constexpr int ROLLBACK_SNAPSHOTS = ROLLBACK_WINDOW + 2;
// Two checksum mismatches this many frames apart or closer end the match.
constexpr int ROLLBACK_DESYNC_GRACE = 60 * SIM_HZ;

// What the session steps. Player 1 (the server) is inputs[0], player 2 (the
// client) inputs[1], on both machines.
class RollbackGame {
public:
    virtual ~RollbackGame() = default;
    // Keeps the current state as the state at frame (a ring of ROLLBACK_SNAPSHOTS).
    virtual void Save(uint32_t frame) = 0;
    // Makes the state kept for frame the current one.
    virtual void Load(uint32_t frame) = 0;
    // One step of the current state. firstTime: this frame has never been
    // stepped before; sounds and other effects outside the match belong only
    // to that step, not to the steps that correct a guess.
    virtual void Step(const SimInput inputs[2], bool firstTime) = 0;
    // Hash of the current state (equal on both machines when they agree).
    virtual uint64_t Hash() = 0;
    // Who has won in the current state: 0 nobody yet, else fighter 1 or 2.
    virtual uint8_t Winner() = 0;
    // The current state in canonical form, and a canonical form taken as the
    // current state (false, and the state untouched, when it is refused).
    virtual void WriteState(std::vector<uint8_t>& out) = 0;
    virtual bool ReadState(const std::vector<uint8_t>& in) = 0;
};

class RollbackSession {
public:
    // localPlayer 0: this side plays fighter 1 (the server), 1: fighter 2.
    // inputDelay: frames from a local input to the frame it drives (0..8,
    // clamped), the same on both sides.
    RollbackSession(RollbackGame& game, int localPlayer, int inputDelay = 2);

    // One tick: takes this side's input, first corrects every frame an
    // arrived input proved wrongly guessed (load and step again), then steps
    // one frame. Returns false, taking no input and stepping nothing, while
    // the peer's inputs lag more than ROLLBACK_WINDOW frames (a stall; the
    // caller draws the same state again). Nothing steps once Lost().
    bool AdvanceFrame(const SimInput& local);

    // A tick on which the match does not step (it waits at its end, or the
    // caller holds it): corrects guesses and sends checksums as AdvanceFrame
    // does, taking no input.
    void Settle();

    // The peer's inputs. Frames already held are dropped (duplicates over a
    // second path, retransmissions, reordered datagrams). False for a
    // message no honest peer sends (too many inputs, frames out of reach):
    // nothing of it is taken, and the caller drops the peer.
    bool ReceiveInput(const RbInputMsg& msg);
    // Every local input the peer has not acknowledged (the oldest
    // ROLLBACK_MAX_INPUTS of them), with this side's acknowledgement and
    // frame advantage. Worth sending every tick, even with no inputs.
    void MakeInputMsg(RbInputMsg& out) const;

    // The next checksum of a confirmed state to send (false: none now).
    bool TakeChecksum(RbChecksumMsg& out);
    void ReceiveChecksum(const RbChecksumMsg& msg);
    // A checksum mismatch found since the last call (once each): the caller
    // logs it and keeps the replay and state; the client sends it to the
    // server as DESYNC, asking for the server's STATE.
    bool TakeDesync(RbDesyncMsg& out);
    // Server: the client's DESYNC. True when a STATE is due now (MakeState);
    // one per mismatch, later requests are refused.
    bool ReceiveDesync(const RbDesyncMsg& msg);
    // Server: its state at the newest frame all of whose earlier inputs are
    // confirmed.
    bool MakeState(RbStateMsg& out);
    // Client: the server's state replaces this side's from its frame on
    // (every later frame is stepped again). False for a state that is not
    // due or that the game refuses: Lost() then holds.
    bool ReceiveState(const RbStateMsg& msg);
    // The match cannot go on: a second mismatch within ROLLBACK_DESYNC_GRACE
    // frames, or a resync that failed. The caller ends it as a lost connection.
    bool Lost() const { return lost; }

    // True once the step that decided the match is confirmed on both sides:
    // this side holds every input up to it, and the peer has acknowledged
    // every one of this side's. out holds that frame and the winner, for the
    // END message sent before the GAME OVER box.
    bool OutcomeConfirmed(RbEndMsg& out) const;
    // The peer's END. False when it names another frame or winner than this
    // side found (or will find: an END ahead of this side's own word is
    // checked when the outcome is confirmed here).
    bool ReceiveEnd(const RbEndMsg& msg);

    // Fraction of a tick to add to the next one (0 .. 0.125): this side runs
    // ahead of its peer and waits for it, a little each tick.
    double TickStretch() const;

    // Frames stepped so far: the current state is the state at this frame.
    uint32_t CurrentFrame() const { return static_cast<uint32_t>(currentFrame); }
    // The last frame both players' inputs are known for (-1: none yet).
    int32_t ConfirmedFrame() const;
    // Both players' inputs of a frame up to ConfirmedFrame() that the rings
    // still hold (the last few seconds): the match as both sides played it,
    // for its replay. False for any other frame.
    bool ConfirmedInputs(uint32_t frame, SimInput out[2]) const;
    // Frames stepped again by the last AdvanceFrame (0: no guess was wrong).
    int LastRollbackDepth() const { return lastRollbackDepth; }
    // The inputs the last step used (players 1 and 2; guesses included).
    const SimInput* LastInputs() const { return lastInputs; }
    // This side's own measure of how far it runs ahead of the peer (frames,
    // the peer's latency included: see TickStretch for the balance).
    int FrameAdvantage() const { return localAdvantage; }
    int InputDelay() const { return delay; }
    int LocalPlayer() const { return localPlayer; }
    // Figures for traces and tests.
    uint64_t Stalls() const { return stalls; }
    uint64_t FramesStepped() const { return framesStepped; }  // every step, again ones included
    int Desyncs() const { return desyncCount; }
    // The hash computed for frame by the last AdvanceFrame, if any (a
    // checksum frame reached or stepped again): for the trace.
    bool LastHash(uint32_t& frame, uint64_t& hash) const;

private:
    static constexpr int INPUT_RING = 256;  // frames of inputs kept, per player
    static constexpr int CHECK_RING = 32;   // checksum records kept, per side
    static constexpr int ADVANTAGE_SAMPLES = 32;  // ticks the time sync averages
    struct CheckRecord {
        int32_t frame = -1;
        uint64_t hash = 0;
    };

    void StepFrame(int32_t frame, bool firstTime);
    void Replay(int32_t from);
    void CorrectGuesses();
    void CheckPeerEnd();
    void NoteReachedFrame(int32_t frame);
    void EmitChecksums();
    void Compare(int32_t frame);
    void Mismatch(int32_t frame, uint64_t localHash);
    SimInput RemoteGuess(int32_t frame) const;

    RollbackGame& game;
    int localPlayer = 0;
    int delay = 2;
    int32_t currentFrame = 0;       // frames stepped
    int32_t localLast = -1;         // last frame with a local input
    int32_t remoteConfirmed = -1;   // last frame of the peer's inputs held without a gap
    int32_t remoteNewest = -1;      // newest frame of the peer's inputs held at all
    int32_t peerAck = -1;           // last local input the peer has acknowledged
    int32_t rollbackFrom = -1;      // earliest frame whose guess proved wrong (-1: none)
    int32_t replayFloor = 0;        // no frame before this is stepped again (a resync's frame)
    SimInput localInputs[INPUT_RING];
    SimInput remoteInputs[INPUT_RING];
    int32_t remoteTag[INPUT_RING];     // the frame whose peer input a slot holds (-1: none)
    SimInput usedRemote[INPUT_RING];   // what each stepped frame took for the peer's input
    int lastRollbackDepth = 0;
    SimInput lastInputs[2];
    uint64_t stalls = 0;
    uint64_t framesStepped = 0;

    // Time sync.
    int localAdvantage = 0;    // frames, as last measured
    int remoteAdvantage = 0;   // the peer's figure, as last received
    int advantageSamples[ADVANTAGE_SAMPLES] = {};  // local minus remote figure, by tick
    int advantageSampleCount = 0;  // samples held (up to ADVANTAGE_SAMPLES)
    int advantageSampleNext = 0;   // where the next one goes

    // Checksums.
    CheckRecord tentative[CHECK_RING];  // own hash of each checksum frame, as last reached
    CheckRecord sent[CHECK_RING];       // own hashes of confirmed frames, as sent
    CheckRecord received[CHECK_RING];   // the peer's
    int32_t nextCheckFrame = 0;         // the next checksum frame to send
    int32_t checkFloor = 0;             // no comparison below this frame (a resync)
    std::vector<RbChecksumMsg> outgoing;
    bool lastHashValid = false;
    uint32_t lastHashFrame = 0;
    uint64_t lastHashValue = 0;

    // Desyncs.
    bool comparing = true;        // false from a mismatch until the resync is done
    bool desyncPending = false;   // TakeDesync has one to give
    RbDesyncMsg desyncMsg;
    int desyncCount = 0;
    int32_t lastDesyncFrame = -1;
    bool stateDue = false;        // server: a DESYNC asked for a STATE not yet made
    bool stateAsked = false;      // server: this mismatch's STATE was asked for
    bool lost = false;

    // The outcome.
    int32_t decidingFrame = -1;   // first frame whose step left a winner (latest timeline)
    uint8_t winner = 0;
    int32_t peerEndFrame = -1;    // the peer's END, if it came first
    uint8_t peerEndWinner = 0;
};
