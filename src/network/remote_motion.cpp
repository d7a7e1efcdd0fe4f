// Dead reckoning for the remote fighter, with a correction that fades over a
// tenth of a second instead of a jump. The correction's speed is held below
// the fighter's own recent speed, so a presented frame never moves it much
// more than the fighter itself moves in a frame.
//
// What keeps the drawn place from running off where the fighter is not:
// - A first position, and the first after a pause on either side, is drawn
//   where it says: what the fighter did in between is unknown, so nothing
//   is extrapolated from before and nothing is eased in from a stale place.
// - The estimate moves on for as long as it likes only with the motion that
//   the last two steps agree on (per axis, the smaller of the two step
//   velocities when they point the same way, none when they do not). What
//   the newest step adds to that is followed for one step's time at most,
//   and not at all when it is more than a tap could make: so a fighter that
//   jumps (the mouse puts it elsewhere) and stands is never drawn further
//   past the place it went to than that jump, and mostly not at all.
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
// units/s: a change of motion between two steps above this is no tap of a
// direction key (with the default air control a tap of one or two frames
// changes the speed by 0.5 or 1), but the fighter put elsewhere.
constexpr float MAX_CHANGE_SPEED = 1.2f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Smooth(float old, float sample) { return old + SMOOTHING * (sample - old); }

// The motion two steps agree on, along one axis.
float Agreed(float before, float now) {
    if (before > 0 && now > 0) return std::fmin(before, now);
    if (before < 0 && now < 0) return std::fmax(before, now);
    return 0;
}

// The most likely place at frame time t from the newest arrival.
void Estimate(const RemoteMotion& m, float t, bool hold, float* x, float* y) {
    // The peer answers in its next pass with the place its fighter took in
    // the pass before: on arrival a position is half the trip (which holds
    // both sides' wait for their next pass) and a frame old.
    float ahead = t - m.lastTime + m.latency + m.frame;
    const float limit = std::fmin(MAX_AHEAD_SECONDS, m.latency + m.frame + STALL_FACTOR * m.interval);
    if (hold) ahead = 0;
    ahead = Clamp(ahead, 0, limit);
    // The newest change of motion is followed for no longer than the step
    // it was seen in: if the fighter stopped (or was only put elsewhere), the
    // drawn place goes at most as far past the newest position as that step
    // went.
    const float changeAhead = std::fmin(ahead, m.span);
    *x = Clamp(m.lastX + m.velocityX * ahead + m.changeX * changeAhead, -PLAY_BOUND, PLAY_BOUND);
    *y = Clamp(m.lastY + m.velocityY * ahead + m.changeY * changeAhead, -PLAY_BOUND, PLAY_BOUND);
}

// The exchange broke off (a pause): fighter 2 stays drawn where it is, and
// the next arrival starts afresh. The network's own figures (interval, trip,
// frame) still hold and are kept.
void StartAfresh(RemoteMotion* m) {
    m->fresh = true;
    m->arrivals = 0;
    m->lastX = m->drawnX;
    m->lastY = m->drawnY;
    m->lastTime = m->frameTime;
    m->velocityX = m->velocityY = 0;
    m->changeX = m->changeY = 0;
    m->stepX = m->stepY = 0;
    m->offsetX = m->offsetY = 0;
    m->speedPeak = 0;
    m->sentPending = false;  // its answer would time the pause, not the trip
}

// The match clock starts over at each resume, and a resume ends a pause in
// which the peer's fighter went on without this side hearing of it (or
// moved on as the peer's own resume went out): start afresh.
void FollowClock(RemoteMotion* m, float now) {
    if (now >= m->frameTime) return;
    m->frameTime = now;
    StartAfresh(m);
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
    if (m.sentPending) {
        // The peer answers our position with its own: half the trip is the
        // age of what arrived.
        const float trip = now - m.sentTime;
        if (trip >= 0) m.latency = m.latency == 0 ? trip / 2 : Smooth(m.latency, trip / 2);
        m.sentPending = false;
    }
    if (m.fresh) {
        // Drawn where it says, moving on only once two steps show motion.
        m.fresh = false;
        m.arrivals = 1;
        m.lastX = x;
        m.lastY = y;
        m.drawnX = Clamp(x, -PLAY_BOUND, PLAY_BOUND);
        m.drawnY = Clamp(y, -PLAY_BOUND, PLAY_BOUND);
        m.lastTime = now;
        m.velocityX = m.velocityY = 0;
        m.changeX = m.changeY = 0;
        m.stepX = m.stepY = 0;
        m.offsetX = m.offsetY = 0;
        return;
    }
    // Where the drawn place stands relative to the estimate before the news.
    float oldX, oldY;
    Estimate(m, now, false, &oldX, &oldY);
    const float drawnX = oldX + m.offsetX, drawnY = oldY + m.offsetY;

    const float gap = now - m.lastTime;
    if (gap > 0) {
        m.interval = m.interval == 0 ? gap : Smooth(m.interval, gap);
        // Arrival times jitter with the network; the smoothed interval is a
        // steadier measure of the time between two positions, unless the
        // exchange stalled.
        const float span = gap > STALL_FACTOR * m.interval ? gap : m.interval;
        const float stepX = (x - m.lastX) / span, stepY = (y - m.lastY) / span;
        const float speed = std::sqrt(stepX * stepX + stepY * stepY);
        if (speed > m.speedPeak) m.speedPeak = speed;
        m.velocityX = m.arrivals >= 2 ? Agreed(m.stepX, stepX) : 0;
        m.velocityY = m.arrivals >= 2 ? Agreed(m.stepY, stepY) : 0;
        m.changeX = stepX - m.velocityX;
        m.changeY = stepY - m.velocityY;
        if (std::hypot(m.changeX, m.changeY) > MAX_CHANGE_SPEED) m.changeX = m.changeY = 0;
        m.span = span;
        m.stepX = stepX;
        m.stepY = stepY;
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
    if (hold) {
        // The peer is paused: its fighter stands, and what it does when it
        // plays again is news to take afresh.
        StartAfresh(&m);
        return;
    }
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
    Estimate(m, now, false, &x, &y);
    m.drawnX = Clamp(x + m.offsetX, -PLAY_BOUND, PLAY_BOUND);
    m.drawnY = Clamp(y + m.offsetY, -PLAY_BOUND, PLAY_BOUND);
}

DrawnPlace Fighter2DrawnPlace() {
    if (!remoteMotion.live) return {fighter2.positionX, fighter2.positionY};
    return {remoteMotion.drawnX, remoteMotion.drawnY};
}
