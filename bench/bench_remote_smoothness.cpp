// How smoothly the remote fighter moves (scripts/measure-network.sh runs it).
//
//   BM_RemoteSmoothness/<round trip ms>
//                      a peer process moves its fighter along a known path and
//                      answers positions at 60 Hz, through a relay thread that
//                      delays each direction by half the round trip plus 0-10
//                      ms of jitter (keeping the byte order). This side, at 60
//                      Hz as well, answers as the play loop does and draws
//                      fighter 2 both ways from the same stream: where the last
//                      position put it (old_*) and where the remote motion puts
//                      it (new_*). Reports the largest move of the drawn fighter
//                      between two frames, the largest step of the true path
//                      between two of the peer's frames, and the mean distance
//                      between drawn and true place, both read on one clock.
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
#include "match/match.h"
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
constexpr uint8_t KEY_UP = 17, KEY_DOWN = 31, KEY_LEFT = 30, KEY_RIGHT = 32;  // W S A D

// The moving peer's screen, shared with this process: the place of its
// fighter at each of its frames.
struct PathLog {
    int frames;
    double time[PATH_FRAMES];
    float x[PATH_FRAMES], y[PATH_FRAMES];
};

// The moving peer: the game's own physics moves its fighter 1, steered by a
// player who taps a direction key now and then (air control: each frame a
// key is held adds to the velocity, which then holds until the next tap or
// a wall). It answers every arrived position with its fighter's place, at
// 60 Hz, as the play loop does.
[[noreturn]] void RunMovingPeer(int fd, double start, double seconds, PathLog* log) {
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
    fighter1.positionX = -0.5f;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> pause(0.4, 1.2);
    const uint8_t directions[4] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    double nextTap = 0.5;
    int held = 0;
    uint8_t key = 0;
    SendPosition(0, fighter1.positionX, fighter1.positionY);  // the connecting side starts
    match.currentTime = static_cast<float>(Now() - start);
    for (long frame = 1; Now() - start < seconds && frame < PATH_FRAMES; ++frame) {
        double wait = start + frame * FRAME_SECONDS - Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        int arrived = 0;
        if (!ReceiveMessages(nullptr, &arrived)) break;
        if (arrived) SendPosition(0, fighter1.positionX, fighter1.positionY);
        match.previousTime = match.currentTime;
        match.currentTime = static_cast<float>(Now() - start);
        // A tap lasts one or two frames; a fast fighter is slowed by a tap
        // against its motion, so speeds stay those of a player in control.
        if (held == 0 && match.currentTime >= nextTap) {
            const float vx = fighter1.velocityX, vy = fighter1.velocityY;
            key = directions[random() % 4];
            if (std::fabs(vx) > 1.2f) key = vx > 0 ? KEY_LEFT : KEY_RIGHT;
            if (std::fabs(vy) > 1.2f) key = vy > 0 ? KEY_DOWN : KEY_UP;
            held = 1 + static_cast<int>(random() % 2);
            nextTap = match.currentTime + pause(random);
        }
        std::memset(input.keyState, 0, sizeof input.keyState);
        if (held > 0) {
            input.keyState[key] = 0x80;
            --held;
        }
        StepPhysics();
        log->time[log->frames] = Now() - start;
        log->x[log->frames] = fighter1.positionX;
        log->y[log->frames] = fighter1.positionY;
        ++log->frames;
    }
    _exit(0);
}

void BM_RemoteSmoothness(benchmark::State& state) {
    const double roundTrip = static_cast<double>(state.range(0)) / 1000.0;
    const double seconds = pathSeconds;
    constexpr double warmUp = 1.5;
    for (auto _ : state) {
        auto* log = static_cast<PathLog*>(
            mmap(nullptr, sizeof(PathLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        int peerEnd, relayPeer, relayOwn, ownEnd;
        if (log == MAP_FAILED || !LoopbackPair(&peerEnd, &relayPeer) || !LoopbackPair(&relayOwn, &ownEnd)) {
            state.SkipWithError("no loopback sockets");
            return;
        }
        log->frames = 0;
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
            RunMovingPeer(peerEnd, start, seconds, log);
        }
        close(peerEnd);
        struct Sample {
            double time;
            float oldX, oldY, newX, newY;
        };
        std::vector<Sample> samples;
        {
            DelayRelay relay(relayPeer, relayOwn, roundTrip / 2);
            fighter1 = Fighter{};
            fighter2 = Fighter{};
            network.peerSocket = ownEnd;
            PlatSetNonBlocking(network.peerSocket);
            peerLink = PeerLink{};
            bool started = false;
            for (long frame = 1; Now() - start < seconds - 0.2 && frame < 1000000; ++frame) {
                double wait = start + frame * FRAME_SECONDS - Now();
                if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
                const float now = static_cast<float>(Now() - start);
                int arrived = 0;
                if (!ReceiveMessages(nullptr, &arrived)) break;
                if (arrived && !started) {
                    StartRemoteMotion(fighter2.positionX, fighter2.positionY, now);
                    started = true;
                }
                if (arrived) {
                    SendPosition(0, -0.5f, 0.0f);
                    RemoteMotionSent(now);
                    RemoteMotionArrived(fighter2.positionX, fighter2.positionY, now);
                }
                if (!started) continue;
                StepRemoteMotion(now, false);
                const DrawnPlace drawn = Fighter2DrawnPlace();
                // Presented now: read the clock as the frame goes out.
                samples.push_back({Now() - start, fighter2.positionX, fighter2.positionY, drawn.x, drawn.y});
            }
            StopRemoteMotion();
            network.peerSocket = PLAT_INVALID_SOCKET;
            int status = 0;
            waitpid(pid, &status, 0);
        }
        // The true place at time t: what the peer's screen showed then
        // (mirrored, as this side sees it).
        const int frames = log->frames;
        double trueStep = 0;
        for (int i = 1; i < frames; ++i)
            if (log->time[i] > warmUp)
                trueStep = std::max(trueStep, static_cast<double>(std::hypot(log->x[i] - log->x[i - 1],
                                                                            log->y[i] - log->y[i - 1])));
        double oldJump = 0, newJump = 0, oldError = 0, newError = 0;
        long counted = 0;
        int shown = 0;
        for (size_t k = 1; k < samples.size(); ++k) {
            const Sample& s = samples[k];
            if (s.time <= warmUp) continue;
            while (shown + 1 < frames && log->time[shown + 1] <= s.time) ++shown;
            if (shown + 1 >= frames) break;
            const float tx = -log->x[shown], ty = log->y[shown];
            const Sample& before = samples[k - 1];
            oldJump = std::max(oldJump, static_cast<double>(std::hypot(s.oldX - before.oldX, s.oldY - before.oldY)));
            newJump = std::max(newJump, static_cast<double>(std::hypot(s.newX - before.newX, s.newY - before.newY)));
            oldError += std::hypot(s.oldX - tx, s.oldY - ty);
            newError += std::hypot(s.newX - tx, s.newY - ty);
            ++counted;
        }
        munmap(log, sizeof(PathLog));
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
}


}  // namespace

int main(int argc, char** argv) {
    // The smoke run of the test command: one short path without delay.
    const bool smoke = bench::TakeSmokeFlag(&argc, argv);
    if (smoke) pathSeconds = 1.5;
    auto* registered = benchmark::RegisterBenchmark("BM_RemoteSmoothness", BM_RemoteSmoothness);
    registered->Iterations(1)->Unit(benchmark::kMillisecond);
    for (int roundTrip : smoke ? std::vector<int>{0} : std::vector<int>{0, 40, 100, 200})
        registered->Arg(roundTrip);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
