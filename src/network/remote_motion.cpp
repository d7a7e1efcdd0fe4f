// Dead reckoning for the remote fighter, with a correction that fades over a
// tenth of a second instead of a jump. The correction's speed is held below
// the fighter's own recent speed, so a presented frame never moves it much
// more than the fighter itself moves in a frame.
#include "network/remote_motion.h"

#include <cmath>

#include "match/match_state.h"

RemoteMotion remoteMotion;

namespace {

constexpr float PLAY_BOUND = 1.0f;           // units: fighters stay within -1 .. 1
constexpr float CORRECTION_SECONDS = 0.04f;   // time constant of the fading correction
constexpr float CORRECTION_SHARE = 0.9f;     // correction speed, of the recent peak speed
constexpr float MIN_CORRECTION_SPEED = 0.05f;  // units/s: a still fighter still settles
constexpr float SNAP_DISTANCE = 0.75f;       // units: farther off, the place jumps
constexpr float SMOOTHING = 0.25f;           // weight of a new interval or trip time
constexpr float PEAK_FADE_SECONDS = 1.5f;    // the peak speed fades to nothing in this
constexpr float MAX_AHEAD_SECONDS = 0.35f;   // never extrapolate further than this
constexpr float STALL_FACTOR = 1.8f;         // an interval this much above usual is a stall

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Smooth(float old, float sample) { return old + SMOOTHING * (sample - old); }

// The most likely place at frame time t from the newest arrival.
void Estimate(const RemoteMotion& m, float t, bool hold, float* x, float* y) {
    // The peer sends the place its fighter had at its last frame, after
    // waiting up to a frame for its next pass: a position is about one and a
    // half frames older than half the trip.
    float ahead = t - m.lastTime + m.latency + 1.5f * m.frame;
    const float limit = std::fmin(MAX_AHEAD_SECONDS, m.latency + m.frame + STALL_FACTOR * m.interval);
    if (hold || m.arrivals < 2) ahead = 0;
    ahead = Clamp(ahead, 0, limit);
    *x = Clamp(m.lastX + m.velocityX * ahead, -PLAY_BOUND, PLAY_BOUND);
    *y = Clamp(m.lastY + m.velocityY * ahead, -PLAY_BOUND, PLAY_BOUND);
}

// The match clock starts over at each resume: carry the stored times along.
void FollowClock(RemoteMotion* m, float now) {
    if (now >= m->frameTime) return;
    const float shift = now - m->frameTime;
    m->lastTime += shift;
    m->sentTime += shift;
    m->frameTime = now;
}

}  // namespace

void StartRemoteMotion(float x, float y, float now) {
    remoteMotion = RemoteMotion{};
    remoteMotion.live = true;
    remoteMotion.lastX = remoteMotion.drawnX = x;
    remoteMotion.lastY = remoteMotion.drawnY = y;
    remoteMotion.lastTime = remoteMotion.frameTime = now;
}

void StopRemoteMotion() { remoteMotion.live = false; }

void RemoteMotionSent(float now) {
    RemoteMotion& m = remoteMotion;
    FollowClock(&m, now);
    if (!m.sentPending) m.sentTime = now;
    m.sentPending = true;
}

void RemoteMotionArrived(float x, float y, float now) {
    RemoteMotion& m = remoteMotion;
    if (!m.live) return;
    // A peer's number that is no place (NaN passes every clamp) would be
    // drawn, and carried into the estimate, until the next arrival.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    FollowClock(&m, now);
    // Where the drawn place stands relative to the estimate before the news.
    float oldX, oldY;
    Estimate(m, now, false, &oldX, &oldY);
    const float drawnX = oldX + m.offsetX, drawnY = oldY + m.offsetY;

    const float gap = now - m.lastTime;
    if (m.arrivals >= 1 && gap > 0) {
        m.interval = m.arrivals == 1 ? gap : Smooth(m.interval, gap);
        // Arrival times jitter with the network; the smoothed interval is a
        // steadier measure of the time between two positions, unless the
        // exchange stalled.
        const float span = gap > STALL_FACTOR * m.interval ? gap : m.interval;
        m.velocityX = (x - m.lastX) / span;
        m.velocityY = (y - m.lastY) / span;
        const float speed = std::sqrt(m.velocityX * m.velocityX + m.velocityY * m.velocityY);
        if (speed > m.speedPeak) m.speedPeak = speed;
    }
    if (m.sentPending) {
        // The peer answers our position with its own: half the trip is the
        // age of what arrived.
        const float trip = now - m.sentTime;
        if (trip >= 0) m.latency = m.arrivals <= 1 ? trip / 2 : Smooth(m.latency, trip / 2);
        m.sentPending = false;
    }
    m.lastX = x;
    m.lastY = y;
    m.lastTime = now;
    ++m.arrivals;

    float newX, newY;
    Estimate(m, now, false, &newX, &newY);
    m.offsetX = drawnX - newX;
    m.offsetY = drawnY - newY;
    if (std::fabs(m.offsetX) > SNAP_DISTANCE || std::fabs(m.offsetY) > SNAP_DISTANCE ||
        !std::isfinite(m.offsetX) || !std::isfinite(m.offsetY)) {
        m.offsetX = m.offsetY = 0;
    }
}

void StepRemoteMotion(float now, bool hold) {
    RemoteMotion& m = remoteMotion;
    if (!m.live) return;
    FollowClock(&m, now);
    const float dt = now - m.frameTime;
    m.frameTime = now;
    if (dt > 0) {
        m.frame = m.frame == 0 ? dt : Smooth(m.frame, std::fmin(dt, 0.1f));
        m.speedPeak *= std::fmax(0.0f, 1.0f - dt / PEAK_FADE_SECONDS);
        // The correction fades exponentially, no faster than the cap allows.
        const float keep = std::exp(-dt / CORRECTION_SECONDS);
        float dx = m.offsetX * (1 - keep), dy = m.offsetY * (1 - keep);
        const float cap = std::fmax(MIN_CORRECTION_SPEED, CORRECTION_SHARE * m.speedPeak) * dt;
        const float step = std::sqrt(dx * dx + dy * dy);
        if (step > cap) {
            dx *= cap / step;
            dy *= cap / step;
        }
        m.offsetX -= dx;
        m.offsetY -= dy;
    }
    float x, y;
    Estimate(m, now, hold, &x, &y);
    m.drawnX = Clamp(x + m.offsetX, -PLAY_BOUND, PLAY_BOUND);
    m.drawnY = Clamp(y + m.offsetY, -PLAY_BOUND, PLAY_BOUND);
}

DrawnPlace Fighter2DrawnPlace() {
    if (!remoteMotion.live) return {fighter2.positionX, fighter2.positionY};
    return {remoteMotion.drawnX, remoteMotion.drawnY};
}
