/*
 * Copies a rollback session's figures into a plain record, then prints that record as one text
 * line, so formatting needs no session.
 */
#include "network/net_trace.h"

#include <cinttypes>
#include <cstdio>

void FillNetTraceLine(const RollbackSession& session, NetTraceLine& line) {
    line.frameShown = session.CurrentFrame();
    line.lastConfirmed = session.ConfirmedFrame();
    line.inputs[0] = session.LastInputs()[0];
    line.inputs[1] = session.LastInputs()[1];
    line.rollbackDepth = session.LastRollbackDepth();
    line.frameAdvantage = session.FrameAdvantage();
    // The formatter reads hashFrame and hash only when this is true; otherwise it prints a dash.
    line.hashComputed = session.LastHash(line.hashFrame, line.hash);
}

size_t FormatNetTraceLine(const NetTraceLine& line, char* out, size_t capacity) {
    // The failure path below writes out[0], so one byte must exist.
    if (out == nullptr || capacity == 0) return 0;
    char rtt[24] = "-";
    // Whole microseconds, remainder dropped: 1999 ns prints as 1, 999 ns as 0.
    if (line.rttNs >= 0) std::snprintf(rtt, sizeof rtt, "%" PRId64, line.rttNs / 1000);
    char hash[32] = "-";
    if (line.hashComputed)
        std::snprintf(hash, sizeof hash, "%" PRIu32 ":%016" PRIx64, line.hashFrame, line.hash);
    int length = std::snprintf(
        out, capacity,
        "t=%" PRIu64 " frame=%" PRIu32 " confirmed=%" PRId32 " in=0x%04x,%d,%d:0x%04x,%d,%d rollback=%d "
        "clips=%" PRId32 ",%" PRId32 " adv=%d rtt_us=%s hash=%s\n",
        line.monotonicNs, line.frameShown, line.lastConfirmed, line.inputs[0].buttons,
        line.inputs[0].mouseDx, line.inputs[0].mouseDy, line.inputs[1].buttons, line.inputs[1].mouseDx,
        line.inputs[1].mouseDy, line.rollbackDepth, line.shownClips[0], line.shownClips[1],
        line.frameAdvantage, rtt, hash);
    // snprintf returns the length the full text needs, without the NUL: at capacity 256, 255 fits
    // and 256 was cut.
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        out[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(length);
}
