// The position exchange of a network game, measured over a real loopback TCP
// connection between two processes that both run the game's
// SendPositionAndNote (a position and the side's note, as the match loop
// sends them) and ReceiveMessages.
//
//   BM_RoundTrip         one position out and its answer back, the peer
//                        replying as soon as it has read it: the network's share.
//   BM_FreeRunningLoops  both sides run their own frame loop, neither waiting
//                        for the other: this one at 60 Hz, the peer at 59.5 Hz,
//                        so that their phase sweeps through a whole frame about
//                        every two seconds, as two machines' clocks drift. Each
//                        frame reads what arrived, sends its own position and
//                        presents. Reports how old the remote position is at
//                        the present of the frame that first shows it (from the
//                        peer's send of it): median, 99th percentile and max.
//                        The present is taken right after the read and the
//                        send; the drawing of a frame (bench_draw_frame) comes
//                        on top of it.
//   BM_CutMessages       the receiver alone: a full buffer of position messages.
//
// The sender's clock time travels in the x of each position (seconds modulo
// 64, exact to a few microseconds), so the receiver can tell its age.
//
//   bench_network_exchange [--smoke] [Google Benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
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

#include "bench_match.h"
#include "match/match_state.h"
#include "network/network.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr double WRAP_SECONDS = 64.0;
constexpr double PEER_FRAME_SECONDS = 1.0 / 59.5;
double loopSeconds = 4.0;
int roundTrips = 5000;

double Now() {
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

float Stamp() {
    return static_cast<float>(std::fmod(Now(), WRAP_SECONDS));
}

// Seconds since the stamp that arrived as fighter 2's (mirrored) x.
double AgeOfRemoteStamp() {
    double age = std::fmod(Now(), WRAP_SECONDS) - static_cast<double>(-fighter2.positionX);
    if (age < 0) age += WRAP_SECONDS;
    return age;
}

bool WaitReadable(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, milliseconds) > 0;
}

enum class PeerMode { Echo, FreeRunning };

void SleepUntil(double due) {
    for (double now = Now(); now < due; now = Now()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    }
}

// The other game: replies to every arrived position at once (Echo), or runs
// its own frame loop at 59.5 Hz sending its position every frame.
[[noreturn]] void RunPeer(int fd, PeerMode mode, double seconds) {
    fighter2 = Fighter{};
    network.peerSocket = fd;
    PlatSetNonBlocking(network.peerSocket);
    double start = Now();
    for (long frame = 1; Now() - start < seconds + 1.0 && frame < 1000000; ++frame) {
        int arrived = 0;
        if (mode == PeerMode::Echo) {
            if (!WaitReadable(fd, 100)) continue;
            if (!ReceiveMessages(nullptr, &arrived)) break;
            if (arrived) SendPositionAndNote(0, Stamp(), 0, OwnNote());
        } else {
            SleepUntil(start + static_cast<double>(frame) * PEER_FRAME_SECONDS);
            if (!ReceiveMessages(nullptr, &arrived)) break;
            if (!SendPositionAndNote(0, Stamp(), 0, OwnNote())) break;
        }
    }
    _exit(0);
}

// A loopback connection to a forked peer; network.peerSocket is this side's end.
struct PeerProcess {
    pid_t pid = -1;
    int fd = -1;

    PeerProcess(PeerMode mode, double seconds) {
        sockaddr_in sa;
        int listener = bench::LoopbackListener(&sa);
        pid = fork();
        if (pid == 0) {
            close(listener);
            int c = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) _exit(1);
            RunPeer(c, mode, seconds);
        }
        if (WaitReadable(listener, 5000)) fd = accept(listener, nullptr, nullptr);
        close(listener);
        fighter2 = Fighter{};
        network.peerSocket = fd;
        PlatSetNonBlocking(network.peerSocket);
    }
    ~PeerProcess() {
        if (fd >= 0) close(fd);
        network.peerSocket = PLAT_INVALID_SOCKET;
        if (pid > 0) {
            int status = 0;
            for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
    }
};

double measuredRoundTrip = 0;  // seconds, median of BM_RoundTrip

void BM_RoundTrip(benchmark::State& state) {
    PeerProcess peer(PeerMode::Echo, 30.0);
    if (peer.fd < 0) {
        state.SkipWithError("no peer");
        return;
    }
    std::vector<double> trips;
    for (auto _ : state) {
        double sent = Now();
        SendPositionAndNote(0, Stamp(), 0, OwnNote());
        int arrived = 0;
        for (int wait = 0; wait < 100 && !arrived; ++wait) {
            if (!WaitReadable(peer.fd, 50)) continue;
            if (!ReceiveMessages(nullptr, &arrived)) break;
        }
        if (!arrived) {
            state.SkipWithError("no answer");
            break;
        }
        trips.push_back(Now() - sent);
    }
    if (trips.empty()) return;
    std::sort(trips.begin(), trips.end());
    measuredRoundTrip = trips[trips.size() / 2];
    state.counters["rtt_median_us"] = measuredRoundTrip * 1e6;
    state.counters["rtt_p99_us"] = trips[trips.size() * 99 / 100] * 1e6;
}


void BM_FreeRunningLoops(benchmark::State& state) {
    for (auto _ : state) {
        PeerProcess peer(PeerMode::FreeRunning, loopSeconds);
        if (peer.fd < 0) {
            state.SkipWithError("no peer");
            return;
        }
        std::vector<double> ages;
        long frames = 0;
        double start = Now();
        float shown = 0.0f;  // the stamp of the remote position on screen
        for (long frame = 1; Now() - start < loopSeconds && frame < 1000000; ++frame, ++frames) {
            SleepUntil(start + static_cast<double>(frame) * FRAME_SECONDS);
            int arrived = 0;
            if (!ReceiveMessages(nullptr, &arrived)) {
                state.SkipWithError("the connection broke");
                return;
            }
            SendPositionAndNote(0, Stamp(), 0, OwnNote());
            // The present: a position not shown before is seen from now on.
            if (arrived && fighter2.positionX != shown) {
                shown = fighter2.positionX;
                ages.push_back(AgeOfRemoteStamp());
            }
        }
        double elapsed = Now() - start;
        if (ages.empty()) {
            state.SkipWithError("no positions arrived");
            return;
        }
        std::sort(ages.begin(), ages.end());
        state.counters["frames_per_s"] = static_cast<double>(frames) / elapsed;
        state.counters["positions_shown_per_s"] = static_cast<double>(ages.size()) / elapsed;
        state.counters["age_p50_ms"] = ages[ages.size() / 2] * 1e3;
        state.counters["age_p99_ms"] = ages[ages.size() * 99 / 100] * 1e3;
        state.counters["age_max_ms"] = ages.back() * 1e3;
        std::printf("remote position's age at the present that first shows it, %zu positions "
                    "over %.1f s: median %.2f ms, 99th percentile %.2f ms, max %.2f ms "
                    "(one frame is %.2f ms; round trip %.0f us)\n",
                    ages.size(), elapsed, ages[ages.size() / 2] * 1e3,
                    ages[ages.size() * 99 / 100] * 1e3, ages.back() * 1e3, FRAME_SECONDS * 1e3,
                    measuredRoundTrip * 1e6);
    }
}

void BM_CutMessages(benchmark::State& state) {
    uint8_t message[POSITION_MESSAGE_SIZE];
    BuildPositionMessage(message, 0, 0.5f, -0.25f);
    constexpr int count = RECEIVE_BUFFER_SIZE / POSITION_MESSAGE_SIZE;
    fighter2 = Fighter{};
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            std::memcpy(peerLink.receiveBuffer + i * POSITION_MESSAGE_SIZE, message, POSITION_MESSAGE_SIZE);
        peerLink.receiveBufferFill = count * POSITION_MESSAGE_SIZE;
        int arrived = 0;
        benchmark::DoNotOptimize(ProcessReceiveBuffer(nullptr, &arrived));
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::TakeSmokeFlag(&argc, argv)) {
        loopSeconds = 0.3;
        roundTrips = 20;
    }
    benchmark::RegisterBenchmark("BM_RoundTrip", BM_RoundTrip)
        ->Iterations(roundTrips)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_FreeRunningLoops", BM_FreeRunningLoops)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CutMessages", BM_CutMessages);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
