// What two rollback peers tell each other during a shared match, as plain
// values. The bytes on the wire are the record codec's business; these carry
// only meaning. Frame numbers count the match's steps from 0 (the first step
// of the match or of its last restart).
#pragma once

#include <cstdint>
#include <vector>

#include "match/sim.h"

constexpr int ROLLBACK_WINDOW = 8;       // frames a side may run ahead of its peer's inputs
constexpr int ROLLBACK_MAX_INPUTS = 32;  // inputs per INPUT message
constexpr int ROLLBACK_CHECK_INTERVAL = 30;  // frames between two checksums of confirmed states
// "No frame yet" in a frame field (the ackFrame of a side that has heard nothing).
constexpr uint32_t RB_NO_FRAME = 0xFFFFFFFFu;

// The sender's own inputs for frames firstFrame .. firstFrame + count - 1
// (every one the receiver has not acknowledged yet, oldest first, at most
// ROLLBACK_MAX_INPUTS), the last frame of the receiver's inputs the sender
// holds without a gap (RB_NO_FRAME: none), and how many frames the sender
// believes it runs ahead of the receiver (negative: behind), as it measured
// when it sent this.
struct RbInputMsg {
    uint32_t firstFrame = 0;
    uint32_t ackFrame = RB_NO_FRAME;
    int8_t frameAdvantage = 0;
    uint8_t count = 0;
    SimInput inputs[ROLLBACK_MAX_INPUTS];
};
// The hash of the sender's state at the start of frame (a multiple of
// ROLLBACK_CHECK_INTERVAL), once every input before it is confirmed.
struct RbChecksumMsg {
    uint32_t frame = 0;
    uint64_t hash = 0;
};
// A round-trip probe; PONG sends the same values back.
struct RbPingMsg {
    uint32_t id = 0;
    uint64_t sentNs = 0;  // the sender's monotonic clock, nanoseconds
};
// The match (re)starts at this frame, every input `delay` frames after its
// key: the delay of the accept, or more when a side asked for the delay the
// round trip calls for (the server measures it just before).
struct RbStartMsg {
    uint32_t frame = 0;
    uint8_t delay = 0;  // 0 .. RB_MAX_START_DELAY
};
constexpr uint8_t RB_MAX_START_DELAY = 8;
// The frame whose step decided the match (both sides hold every input up to
// it) and its winner, 1 or 2. Sent before the sender shows its GAME OVER box.
struct RbEndMsg {
    uint32_t frame = 0;
    uint8_t winner = 0;
};
// The client's checksum of frame disagreed with the server's: it asks for the
// server's state (one STATE answers). localHash is the client's own figure.
struct RbDesyncMsg {
    uint32_t frame = 0;
    uint64_t localHash = 0;
};
// The server's state at the start of frame, in canonical form
// (WriteSimState): the client takes it in place of its own.
struct RbStateMsg {
    uint32_t frame = 0;
    std::vector<uint8_t> canonicalState;
};
