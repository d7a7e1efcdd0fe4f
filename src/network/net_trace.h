// One line of the network trace (QUELM_NET_TRACE=<file>) for each present of
// a rollback match: what the screen showed and what the session knew then.
//
//   t=<monotonic ns> frame=<shown> confirmed=<last confirmed frame, -1 none>
//   in=<buttons hex>,<dx>,<dy>:<same for player 2> rollback=<frames stepped again>
//   clips=<fighter 1 clip>,<fighter 2 clip> adv=<frame advantage>
//   rtt_us=<round trip in microseconds, - unknown> hash=<frame>:<16 hex digits, - none>
//
// all on one line, fields in this order, separated by single spaces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "match/sim.h"
#include "network/rollback_session.h"

struct NetTraceLine {
    uint64_t monotonicNs = 0;
    uint32_t frameShown = 0;       // the state drawn is the one at this frame
    int32_t lastConfirmed = -1;    // last frame of both players' inputs known
    SimInput inputs[2];            // what the newest step used (guesses included)
    int rollbackDepth = 0;         // frames stepped again before this present
    int32_t shownClips[2] = {-1, -1};  // the clip each fighter shows (-1 none)
    int frameAdvantage = 0;        // frames this side runs ahead, by its own measure
    int64_t rttNs = -1;            // round trip, nanoseconds; -1 unknown
    bool hashComputed = false;     // a checksum frame was reached this present
    uint32_t hashFrame = 0;
    uint64_t hash = 0;
};

// The session's part of a line: frame, confirmed frame, inputs, rollback
// depth, frame advantage and the hash (the caller adds the time, the clips
// and the round trip).
void FillNetTraceLine(const RollbackSession& session, NetTraceLine& line);
// Writes the line and its newline into out (NUL-terminated); returns its
// length without the NUL, or 0 (and out empty) when it does not fit.
size_t FormatNetTraceLine(const NetTraceLine& line, char* out, size_t capacity);
// Bytes a formatted line never reaches.
constexpr size_t NET_TRACE_LINE_SIZE = 256;
