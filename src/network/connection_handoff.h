// Inside the network folder only: what the connection thread and the wire
// reader share beyond the public records.
#pragma once

#include <atomic>

// What the connection thread hands the main thread while it runs. Cleared at
// start-up; the connection thread writes it, the main thread reads it (and
// takes the pause).
struct ConnectionHandoff {
    // A pause record met on the connection thread, for the main thread to
    // apply once the handshake is done: -1 none, else the value.
    std::atomic<int> pendingPause{-1};
    // The peer's hello has arrived (the wait loop lets obstacles cost
    // fighter 1 health from then on).
    std::atomic<bool> helloArrived{false};
    // A position the peer sent while the connection thread was still
    // reading (a server waiting for its client's word on the agreement):
    // fighter 2's place and the answer it is owed, for the main thread.
    // Published with connectionDone.
    bool positionPending = false;
    float pendingPositionX = 0.0f;  // mirrored already
    float pendingPositionY = 0.0f;
};
extern ConnectionHandoff handoff;
