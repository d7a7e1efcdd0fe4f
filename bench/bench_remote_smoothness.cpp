// How smoothly the remote fighter moves (scripts/measure-network.sh runs it).
//
// A peer process moves its fighter and answers positions at 60 Hz, through a
// relay thread that delays each direction by half the round trip plus 0-10 ms
// of jitter (keeping the byte order). This side, at 60 Hz as well, answers as
// the play loop does and draws fighter 2 both ways from the same stream:
// where the last position put it (old_*) and where the remote motion puts it
// (new_*), each compared with the peer's own screen on one clock.
//
//   BM_RemoteSmoothness/<round trip ms>
//                      the peer's player taps a direction key now and then.
//                      Reports the largest move of the drawn fighter between
//                      two frames, the largest step of the true path between
//                      two of the peer's frames, and the mean distance between
//                      drawn and true place.
//   BM_RemotePause/<round trip ms>
//                      the same player; this side pauses for a second in the
//                      middle (the peer plays on, its positions are taken in
//                      and not answered, the clock starts over at the resume).
//                      Reports the largest distance between drawn and true
//                      place in the second after the first position that
//                      follows the resume.
//   BM_RemoteTeleport/<round trip ms>
//                      the peer's fighter stands still and jumps 0.3 units
//                      every 1.2 s (as a mouse moves it); its first position
//                      lies 0.75 units from where fighter 2 stood. Reports how
//                      far the drawn fighter goes past the place it jumped to
//                      (the most over the jumps after the first, and that as
//                      a share of the jump), how long after a jump it is more
//                      than 0.01 off for the last time (median of the jumps),
//                      and the same after the first position arrived.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include <deque>
#include <random>

#include "bench_match.h"
#include "input/input.h"
#include "shell/match_steps.h"
#include "match/match_state.h"
#include "network/network.h"
#include "network/remote_motion.h"
#include "settings/settings.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr double FRAME_SECONDS = 1.0 / 60.0;
double pathSeconds = 12.0;  // how long the peer walks its path

double Now() {
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

bool LoopbackPair(int* a, int* b) {
    sockaddr_in sa;
    int listener = bench::LoopbackListener(&sa);
    *a = socket(AF_INET, SOCK_STREAM, 0);
    bool ok = connect(*a, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
    *b = ok ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    return ok && *b >= 0;
}

// Copies bytes both ways between two sockets, each chunk held back by its
// direction's delay plus jitter, never overtaking the chunk before it.
struct DelayRelay {
    struct Chunk {
        double due;
        std::vector<uint8_t> bytes;
    };
    int ends[2];
    double oneWay;
    std::atomic<bool> stop{false};
    std::thread thread;

    DelayRelay(int a, int b, double oneWaySeconds) : ends{a, b}, oneWay(oneWaySeconds) {
        thread = std::thread([this] { Run(); });
    }
    ~DelayRelay() {
        stop = true;
        thread.join();
        close(ends[0]);
        close(ends[1]);
    }
    void Run() {
        std::mt19937 random(2024);
        std::uniform_real_distribution<double> jitter(0.0, 0.010);
        std::deque<Chunk> queued[2];  // [i]: read from ends[i], for the other end
        double lastDue[2] = {0, 0};
        while (!stop) {
            pollfd p[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
            poll(p, 2, 1);
            const double now = Now();
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN)) continue;
                uint8_t buffer[4096];
                ssize_t n = recv(ends[i], buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0) continue;
                lastDue[i] = std::max(lastDue[i], now + oneWay + jitter(random));
                queued[i].push_back({lastDue[i], std::vector<uint8_t>(buffer, buffer + n)});
            }
            for (int i = 0; i < 2; ++i) {
                while (!queued[i].empty() && queued[i].front().due <= now) {
                    const std::vector<uint8_t>& bytes = queued[i].front().bytes;
                    send(ends[1 - i], bytes.data(), bytes.size(), MSG_NOSIGNAL);
                    queued[i].pop_front();
                }
            }
        }
    }
};

constexpr int PATH_FRAMES = 2000;
constexpr int MAX_JUMPS = 64;
constexpr uint8_t KEY_UP = 17, KEY_DOWN = 31, KEY_LEFT = 30, KEY_RIGHT = 32;  // W S A D

enum class Scenario { Steady, Pause, Teleport };

// When things happen, in seconds from the start of a run.
struct Timeline {
    double seconds;     // how long the peer plays
    double warmUp;      // steady figures are taken after this
    double pauseFrom;   // Pause: this side is paused from here...
    double pauseTo;     // ...to here
    double firstJump;   // Teleport: the first jump
    double jumpEvery;   // and the time between two jumps
};

Timeline TimelineFor(double seconds) {
    Timeline t;
    t.seconds = seconds;
    t.warmUp = std::min(1.5, 0.2 * seconds);
    t.pauseFrom = 0.4 * seconds;
    t.pauseTo = t.pauseFrom + std::min(1.0, 0.15 * seconds);
    t.firstJump = std::min(1.5, 0.3 * seconds);
    t.jumpEvery = std::min(1.2, 0.3 * seconds);
    return t;
}

constexpr float JUMP = 0.3f;  // units, a teleport's length
constexpr float START_X = 0.5f, START_Y = 0.0f;  // where fighter 2 stands before any position
constexpr float SETTLED = 0.01f;  // units: closer than this is on the spot

// The moving peer's screen, shared with this process: the place of its
// fighter at each of its frames, and the frames at which it jumped.
struct PathLog {
    int frames;
    double time[PATH_FRAMES];
    float x[PATH_FRAMES], y[PATH_FRAMES];
    int jumps;
    int jumpFrame[MAX_JUMPS];  // the first frame at the new place
};

// The moving peer: the game's own physics moves its fighter 1. In Steady and
// Pause a player taps a direction key now and then (air control: each frame
// a key is held adds to the velocity, which then holds until the next tap or
// a wall); in Teleport the fighter stands and is put elsewhere now and then.
// It answers every arrived position with its fighter's place, at 60 Hz, as
// the play loop does.
[[noreturn]] void RunMovingPeer(int fd, double start, Scenario scenario, const Timeline& timeline,
                                PathLog* log) {
    network.peerSocket = fd;
    PlatSetNonBlocking(network.peerSocket);
    settings.gravity = 0;
    settings.airControl = 0.5f;
    settings.playMode = PLAYMODE_CLIENT;
    match.mouseFighter = MouseFighter::None;
    fighter1 = Fighter{};
    fighter2 = Fighter{};
    GivePlaceholderCharacter(&fighter1);
    GivePlaceholderCharacter(&fighter2);
    fighter1.keys.up = KEY_UP;
    fighter1.keys.down = KEY_DOWN;
    fighter1.keys.left = KEY_LEFT;
    fighter1.keys.right = KEY_RIGHT;
    // Mirrored on this side: the start place, or 0.75 units from it.
    fighter1.positionX = scenario == Scenario::Teleport ? -START_X + 0.6f : -START_X;
    fighter1.positionY = scenario == Scenario::Teleport ? START_Y + 0.45f : START_Y;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> pause(0.4, 1.2);
    const uint8_t directions[4] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    double nextTap = 0.5;
    double nextJump = timeline.firstJump;
    int held = 0;
    uint8_t key = 0;
    SendPositionAndNote(0, fighter1.positionX, fighter1.positionY, OwnNote());  // the connecting side starts
    match.currentTime = static_cast<float>(Now() - start);
    const float startX = fighter1.positionX, startY = fighter1.positionY;
    matchRun = MatchRun{};
    StartMatchRun();
    matchRun.state.fighters[0].positionX = startX;
    matchRun.state.fighters[0].positionY = startY;
    for (long frame = 1; Now() - start < timeline.seconds && frame < PATH_FRAMES; ++frame) {
        double wait = start + frame * FRAME_SECONDS - Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        int arrived = 0;
        if (!ReceiveMessages(nullptr, &arrived)) break;
        if (arrived) SendPositionAndNote(0, fighter1.positionX, fighter1.positionY, OwnNote());
        match.previousTime = match.currentTime;
        match.currentTime = static_cast<float>(Now() - start);
        std::memset(input.keyState, 0, sizeof input.keyState);
        if (scenario == Scenario::Teleport) {
            if (match.currentTime >= nextJump && log->jumps < MAX_JUMPS) {
                matchRun.state.fighters[0].positionX += log->jumps % 2 == 0 ? -JUMP : JUMP;
                log->jumpFrame[log->jumps++] = log->frames;
                nextJump += timeline.jumpEvery;
            }
        } else {
            // A tap lasts one or two frames; a fast fighter is slowed by a
            // tap against its motion, so speeds stay those of a player in
            // control.
            if (held == 0 && match.currentTime >= nextTap) {
                const float vx = fighter1.velocityX, vy = fighter1.velocityY;
                key = directions[random() % 4];
                if (std::fabs(vx) > 1.2f) key = vx > 0 ? KEY_LEFT : KEY_RIGHT;
                if (std::fabs(vy) > 1.2f) key = vy > 0 ? KEY_DOWN : KEY_UP;
                held = 1 + static_cast<int>(random() % 2);
                nextTap = match.currentTime + pause(random);
            }
            if (held > 0) {
                input.keyState[key] = 0x80;
                --held;
            }
        }
        UpdateFrame();
        log->time[log->frames] = Now() - start;
        log->x[log->frames] = fighter1.positionX;
        log->y[log->frames] = fighter1.positionY;
        ++log->frames;
    }
    _exit(0);
}

// One presented frame of this side.
struct Sample {
    double time;               // seconds from the start, as the frame went out
    float oldX, oldY;          // where the last position put fighter 2
    float newX, newY;          // where the remote motion drew it
    bool arrived;              // a position arrived in this frame's pass
};

// The true place at time t: what the peer's screen showed then (mirrored, as
// this side sees it). *frame follows t forward; false once t is past the log.
bool TrueAt(const PathLog& log, double t, int* frame, float* x, float* y) {
    while (*frame + 1 < log.frames && log.time[*frame + 1] <= t) ++*frame;
    if (*frame + 1 >= log.frames) return false;
    *x = -log.x[*frame];
    *y = log.y[*frame];
    return true;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One run of a scenario: the peer plays, this side draws. False when the
// sockets could not be made.
bool RunExchange(double roundTrip, Scenario scenario, const Timeline& timeline, PathLog* log,
                 std::vector<Sample>* samples) {
    int peerEnd, relayPeer, relayOwn, ownEnd;
    if (!LoopbackPair(&peerEnd, &relayPeer) || !LoopbackPair(&relayOwn, &ownEnd)) return false;
    std::memset(log, 0, sizeof(PathLog));
    for (int fd : {peerEnd, relayPeer, relayOwn, ownEnd}) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    const double start = Now() + 0.1;
    pid_t pid = fork();
    if (pid == 0) {
        close(relayPeer);
        close(relayOwn);
        close(ownEnd);
        RunMovingPeer(peerEnd, start, scenario, timeline, log);
    }
    close(peerEnd);
    DelayRelay relay(relayPeer, relayOwn, roundTrip / 2);
    fighter1 = Fighter{};
    fighter2 = Fighter{};
    fighter2.positionX = START_X;
    fighter2.positionY = START_Y;
    network.peerSocket = ownEnd;
    PlatSetNonBlocking(network.peerSocket);
    peerLink = PeerLink{};
    double clockBase = start;  // the match clock's zero: the start, then each resume
    bool wasPaused = false;
    // As the play loop starts: fighter 2 where it stood while the
    // connection was made.
    StartRemoteMotion(fighter2.positionX, fighter2.positionY, 0.0f);
    for (long frame = 1; Now() - start < timeline.seconds - 0.2 && frame < 1000000; ++frame) {
        double wait = start + frame * FRAME_SECONDS - Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        int arrived = 0;
        if (!ReceiveMessages(nullptr, &arrived)) break;
        const double real = Now() - start;
        if (scenario == Scenario::Pause && real >= timeline.pauseFrom && real < timeline.pauseTo) {
            // Paused: what arrives is taken in and not answered; nothing is drawn.
            wasPaused = true;
            continue;
        }
        const bool resumed = wasPaused;
        if (resumed) clockBase = Now();  // the clock starts over, as at a resume
        wasPaused = false;
        const float now = static_cast<float>(Now() - clockBase);
        // As the play loop does: the arrival first (it ends the round trip
        // of the last position sent), then the answer.
        if (arrived) RemoteMotionArrived(fighter2.positionX, fighter2.positionY, now);
        if (arrived || resumed) {
            // An answer; or, just resumed, restarting the stalled exchange.
            SendPositionAndNote(0, -0.5f, 0.0f, OwnNote());
            RemoteMotionSent(now);
        }
        StepRemoteMotion(now, false);
        const DrawnPlace drawn = Fighter2DrawnPlace();
        // Presented now: read the clock as the frame goes out.
        samples->push_back({Now() - start, fighter2.positionX, fighter2.positionY, drawn.x, drawn.y,
                            arrived != 0});
    }
    StopRemoteMotion();
    close(ownEnd);
    network.peerSocket = PLAT_INVALID_SOCKET;
    int status = 0;
    waitpid(pid, &status, 0);
    return true;
}

double Distance(float ax, float ay, float bx, float by) {
    return static_cast<double>(std::hypot(ax - bx, ay - by));
}

void ReportSteady(benchmark::State& state, const Timeline& timeline, const PathLog& log,
                  const std::vector<Sample>& samples) {
    double trueStep = 0;
    for (int i = 1; i < log.frames; ++i)
        if (log.time[i] > timeline.warmUp)
            trueStep = std::max(trueStep, Distance(log.x[i], log.y[i], log.x[i - 1], log.y[i - 1]));
    double oldJump = 0, newJump = 0, oldError = 0, newError = 0;
    long counted = 0;
    int shown = 0;
    for (size_t k = 1; k < samples.size(); ++k) {
        const Sample& s = samples[k];
        if (s.time <= timeline.warmUp) continue;
        float tx, ty;
        if (!TrueAt(log, s.time, &shown, &tx, &ty)) break;
        const Sample& before = samples[k - 1];
        oldJump = std::max(oldJump, Distance(s.oldX, s.oldY, before.oldX, before.oldY));
        newJump = std::max(newJump, Distance(s.newX, s.newY, before.newX, before.newY));
        oldError += Distance(s.oldX, s.oldY, tx, ty);
        newError += Distance(s.newX, s.newY, tx, ty);
        ++counted;
    }
    if (counted == 0 || trueStep <= 0) {
        state.SkipWithError("no positions arrived");
        return;
    }
    state.counters["true_step"] = trueStep;
    state.counters["old_jump"] = oldJump;
    state.counters["new_jump"] = newJump;
    state.counters["old_jump_x"] = oldJump / trueStep;
    state.counters["new_jump_x"] = newJump / trueStep;
    state.counters["old_error"] = oldError / static_cast<double>(counted);
    state.counters["new_error"] = newError / static_cast<double>(counted);
}

void ReportPause(benchmark::State& state, const Timeline& timeline, const PathLog& log,
                 const std::vector<Sample>& samples) {
    // From the first position after the resume, for a second.
    size_t k = 0;
    while (k < samples.size() && !(samples[k].time >= timeline.pauseTo && samples[k].arrived)) ++k;
    if (k == samples.size()) {
        state.SkipWithError("no position arrived after the resume");
        return;
    }
    const double from = samples[k].time;
    double oldPeak = 0, newPeak = 0;
    int shown = 0;
    for (; k < samples.size() && samples[k].time < from + 1.0; ++k) {
        const Sample& s = samples[k];
        float tx, ty;
        if (!TrueAt(log, s.time, &shown, &tx, &ty)) break;
        oldPeak = std::max(oldPeak, Distance(s.oldX, s.oldY, tx, ty));
        newPeak = std::max(newPeak, Distance(s.newX, s.newY, tx, ty));
    }
    state.counters["pause_peak_old"] = oldPeak;
    state.counters["pause_peak_new"] = newPeak;
}

void ReportTeleport(benchmark::State& state, const PathLog& log, const std::vector<Sample>& samples) {
    if (log.jumps < 2) {
        state.SkipWithError("the peer jumped less than twice");
        return;
    }
    // After the first position: how long until the drawn place is on the
    // spot for good (before the first jump, the peer stands still).
    const double firstJumpAt = log.time[log.jumpFrame[0]];
    const float firstX = -log.x[0], firstY = log.y[0];
    double firstArrival = -1, firstOff = -1;
    for (const Sample& s : samples) {
        if (s.time >= firstJumpAt) break;
        if (firstArrival < 0 && s.arrived) firstArrival = s.time;
        if (firstArrival >= 0 && Distance(s.newX, s.newY, firstX, firstY) > SETTLED) firstOff = s.time;
    }
    double overshootOld = 0, overshootNew = 0;
    std::vector<double> settleOld, settleNew;
    // The jumps after the first: the first may still carry what is left of
    // the first position's gap, which has its own figure.
    for (int j = 1; j < log.jumps; ++j) {
        const int at = log.jumpFrame[j];
        if (at < 1 || at >= log.frames) continue;
        const double from = log.time[at];
        const double to = j + 1 < log.jumps ? log.time[log.jumpFrame[j + 1]] : log.time[log.frames - 1];
        const float tx = -log.x[at], ty = log.y[at];
        const float dx = tx - -log.x[at - 1], dy = ty - log.y[at - 1];
        const float length = std::hypot(dx, dy);
        if (length <= 0) continue;
        double lastOffOld = from, lastOffNew = from;
        bool seen = false;
        for (const Sample& s : samples) {
            if (s.time <= from || s.time >= to) continue;
            seen = true;
            // Past the place it jumped to, along the jump.
            overshootOld = std::max(overshootOld, static_cast<double>(((s.oldX - tx) * dx + (s.oldY - ty) * dy) / length));
            overshootNew = std::max(overshootNew, static_cast<double>(((s.newX - tx) * dx + (s.newY - ty) * dy) / length));
            if (Distance(s.oldX, s.oldY, tx, ty) > SETTLED) lastOffOld = s.time;
            if (Distance(s.newX, s.newY, tx, ty) > SETTLED) lastOffNew = s.time;
        }
        if (!seen) continue;
        settleOld.push_back(lastOffOld - from);
        settleNew.push_back(lastOffNew - from);
    }
    state.counters["jump"] = JUMP;
    state.counters["overshoot_old"] = overshootOld;
    state.counters["overshoot_new"] = overshootNew;
    state.counters["overshoot_new_x"] = overshootNew / JUMP;
    state.counters["settle_old_ms"] = 1000 * Median(settleOld);
    state.counters["settle_new_ms"] = 1000 * Median(settleNew);
    state.counters["first_settle_new_ms"] = firstArrival >= 0 ? 1000 * std::max(0.0, firstOff - firstArrival) : -1;
}

template <Scenario scenario>
void BM_Remote(benchmark::State& state) {
    const double roundTrip = static_cast<double>(state.range(0)) / 1000.0;
    const Timeline timeline = TimelineFor(pathSeconds);
    for (auto _ : state) {
        auto* log = static_cast<PathLog*>(
            mmap(nullptr, sizeof(PathLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        if (log == MAP_FAILED) {
            state.SkipWithError("no shared memory");
            return;
        }
        std::vector<Sample> samples;
        if (!RunExchange(roundTrip, scenario, timeline, log, &samples)) {
            munmap(log, sizeof(PathLog));
            state.SkipWithError("no loopback sockets");
            return;
        }
        if (scenario == Scenario::Steady) ReportSteady(state, timeline, *log, samples);
        if (scenario == Scenario::Pause) ReportPause(state, timeline, *log, samples);
        if (scenario == Scenario::Teleport) ReportTeleport(state, *log, samples);
        munmap(log, sizeof(PathLog));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The smoke run of the test command: one short run of each without delay.
    const bool smoke = bench::TakeSmokeFlag(&argc, argv);
    if (smoke) pathSeconds = 2.0;
    const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
        {"BM_RemoteSmoothness", BM_Remote<Scenario::Steady>},
        {"BM_RemotePause", BM_Remote<Scenario::Pause>},
        {"BM_RemoteTeleport", BM_Remote<Scenario::Teleport>},
    };
    for (const auto& run : runs) {
        auto* registered = benchmark::RegisterBenchmark(run.first, run.second);
        registered->Iterations(1)->Unit(benchmark::kMillisecond);
        for (int roundTrip : smoke ? std::vector<int>{0} : std::vector<int>{0, 40, 100, 200})
            registered->Arg(roundTrip);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
