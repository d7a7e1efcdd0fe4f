// Where the remote fighter is drawn. Positions arrive once per round trip, so
// drawing fighter 2 where the last one put it makes it jump; between arrivals
// it is drawn where it most likely is now, extrapolated from its recent
// positions, and each new arrival is blended in over a few frames. Drawing
// only: fighter 2's position record stays the last one received, which the
// hits and pushes use and nothing here writes.
#pragma once

// Wiped at start-up; started afresh when network play begins
// (StartRemoteMotion) and stopped when the link ends. Main thread only.
struct RemoteMotion {
    bool live = false;        // a network game draws fighter 2 from here
    bool fresh = true;        // the next arrival is drawn where it says (start, pause)
    int arrivals = 0;         // positions taken since the last fresh start
    float lastX = 0, lastY = 0;   // the newest position received (units)
    float lastTime = 0;       // frame time at which it arrived (seconds)
    float stepX = 0, stepY = 0;          // units/s, over the newest step between arrivals
    float velocityX = 0, velocityY = 0;  // units/s, the motion the last two steps agree on
    float changeX = 0, changeY = 0;      // units/s, the newest step beyond that (none for a jump)
    float span = 0;           // seconds the newest step's velocity was measured over
    float interval = 0;       // seconds between arrivals, smoothed
    float latency = 0;        // seconds a position has travelled on arrival, smoothed
    float sentTime = 0;       // when this side last sent a position
    bool sentPending = false; // ...and its answer has not arrived yet
    float speedPeak = 0;      // largest recent speed (units/s), fading
    float offsetX = 0, offsetY = 0;  // drawn minus estimated, fading to 0
    float drawnX = 0, drawnY = 0;    // where fighter 2 is drawn this frame
    float frameTime = 0;      // time of the last step
    float frame = 0;          // seconds per drawn frame, smoothed (the peer's is taken as alike)
};
extern RemoteMotion remoteMotion;

// Starts drawing from received positions: at fighter 2's place until the
// first one arrives, then where it says.
void StartRemoteMotion(float x, float y, float now);
// Back to drawing fighter 2 where its record stands (a lost connection).
void StopRemoteMotion();
// This side sent a position at frame time now (its answer times the trip).
void RemoteMotionSent(float now);
// A position arrived (the newest of this pass) at frame time now.
void RemoteMotionArrived(float x, float y, float now);
// Moves the drawn place to frame time now; hold: the peer is paused, so
// fighter 2 stays where it is drawn and the next arrival starts afresh. A
// frame time below the last one is the clock started over by a resume: the
// next arrival starts afresh too.
void StepRemoteMotion(float now, bool hold);

struct DrawnPlace {
    float x, y;
};
// Where the frame draws fighter 2.
DrawnPlace Fighter2DrawnPlace();
