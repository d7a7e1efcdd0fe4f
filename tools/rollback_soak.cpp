// Plays many short rollback matches between two in-process peers over a
// virtual network and prints, for each kind of network, whether both peers
// always agreed and how deep their rollbacks went.
//
//   quelm-rollback-soak [--matches N] [--frames F] [--seed S] [--game toy|sim] [--trace FILE]
//
// --trace writes the client's network trace of each network's first match
// to FILE, in the game's own line format, each block after a "# <network>" line.
//
// Exit status 0 when every match agreed (every checksum of both peers equal,
// the same winner at the same frame), 1 otherwise, 2 for bad arguments.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "network/net_trace.h"
#include "shared/rollback_proof.h"

namespace {

// Turns a table of simulated networks into batches of matches and a printed summary for each. main
// takes the rows from Profiles() in order, and RunProofMatch gets the row's network, the batch's
// options, the chosen game and a seed. Each result is added to counters that start at zero for
// every network. Only allAgreed carries over from one batch to the next, and with the trace file's
// own errors it settles the exit status; the depth and delay figures are printed but judge
// nothing.
struct Profile {
    const char* name;
    ProofNetwork network;
    // A fraction, not a percentage: 0.005 stands for a clock 0.5 % fast.
    double drift;
};

constexpr int64_t MS = 1'000'000;

std::vector<Profile> Profiles() {
    std::vector<Profile> profiles;
    for (int rtt : {0, 40, 100, 200}) {
        // Profile keeps only a pointer to its name, so the text must outlive this call. There is
        // one row for each rtt in the loop, and the index is the vector's size, so this loop has
        // to run before any other row is pushed and a fifth rtt needs a fifth row here.
        static char names[4][32];
        int index = static_cast<int>(profiles.size());
        std::snprintf(names[index], sizeof names[index], "tcp rtt %d ms", rtt);
        // The network takes the one-way time, half the rtt in the name: 40 ms becomes 20 * MS.
        profiles.push_back({names[index], {rtt / 2 * MS, 10 * MS, 0.0, false, 0.0, 0.0}, 0.0});
    }
    profiles.push_back({"tcp rtt 100 ms, 2 % loss", {50 * MS, 10 * MS, 0.02, false, 0.0, 0.0}, 0.0});
    profiles.push_back({"tcp rtt 200 ms, 2 % loss", {100 * MS, 10 * MS, 0.02, false, 0.0, 0.0}, 0.0});
    profiles.push_back({"udp rtt 100 ms, 2 % loss", {50 * MS, 10 * MS, 0.02, true, 0.05, 0.02}, 0.0});
    profiles.push_back({"udp rtt 200 ms, 2 % loss", {100 * MS, 10 * MS, 0.02, true, 0.05, 0.02}, 0.0});
    profiles.push_back({"udp rtt 200 ms, 10 % loss", {100 * MS, 10 * MS, 0.10, true, 0.05, 0.02}, 0.0});
    profiles.push_back({"tcp rtt 100 ms, clock 0.5 % fast", {50 * MS, 10 * MS, 0.0, false, 0.0, 0.0}, 0.005});
    return profiles;
}

int Usage() {
    std::fprintf(stderr, "usage: quelm-rollback-soak [--matches N] [--frames F] [--seed S] [--game toy|sim] [--trace FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 500;
    int frames = 600;
    uint64_t seed = 1;
    std::string gameName = "sim";
    const char* tracePath = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so a last argument standing alone is refused whatever it is.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        char* end = nullptr;
        unsigned long long number = std::strtoull(value, &end, 10);
        // True only when at least one digit was read and nothing follows it: "12x" stops at the x
        // and fails.
        bool numeric = end != value && *end == '\0';
        if (arg == "--matches" && numeric && number > 0 && number <= 1000000) matches = static_cast<int>(number);
        else if (arg == "--frames" && numeric && number > 0 && number <= 1000000) frames = static_cast<int>(number);
        else if (arg == "--seed" && numeric) seed = number;
        else if (arg == "--trace") tracePath = value;
        else if (arg == "--game" && (std::strcmp(value, "toy") == 0 || std::strcmp(value, "sim") == 0)) gameName = value;
        else return Usage();
    }
    ProofGameFactory factory = gameName == "sim" ? MakeSimProofGame : MakeToyGame;

    FILE* trace = nullptr;
    if (tracePath != nullptr) {
        // Opened before the first match, so that a bad path ends the run at once and not after a
        // long soak.
        trace = std::fopen(tracePath, "w");
        if (trace == nullptr) {
            std::fprintf(stderr, "quelm-rollback-soak: cannot write %s\n", tracePath);
            return 2;
        }
    }
    bool allAgreed = true;
    std::printf("%d matches of up to %d frames per network, input delay 2, window %d, game %s\n\n",
                matches, frames, ROLLBACK_WINDOW, gameName.c_str());
    for (const Profile& profile : Profiles()) {
        ProofOptions options;
        options.frames = frames;
        options.clientDrift = profile.drift;
        // Slots 0 to ROLLBACK_WINDOW count ticks by depth; the one extra slot is printed as
        // "deeper".
        uint64_t depth[ROLLBACK_WINDOW + 2] = {};
        uint64_t keyFrames[PROOF_KEY_FRAMES] = {};
        uint64_t ticks = 0, stalls = 0, stalledMatches = 0, checks = 0, settledStalls = 0;
        int agreed = 0, desyncs = 0, lost = 0, decided = 0, maxDepth = 0;
        for (int m = 0; m < matches; ++m) {
            // Shifts the client's start through seven steps from 0 to 60 ms: with seed 1, match 0
            // starts at 10 ms and match 6 at 0.
            options.clientStartNs = static_cast<int64_t>((seed + m) % 7) * 10 * MS;
            // The options are reused for the whole batch, so without this the first match's trace
            // callback would stay on for the rest.
            options.onTick = nullptr;
            if (trace != nullptr && m == 0) {
                std::fprintf(trace, "# %s\n", profile.name);
                options.onTick = [trace](int peer, int64_t now, const RollbackSession& session, const ProofGame& game) {
                    if (peer != 1) return;
                    NetTraceLine line;
                    FillNetTraceLine(session, line);
                    // Set after FillNetTraceLine, so that the callback's time and the game's clips
                    // are what the line ends up with.
                    line.monotonicNs = static_cast<uint64_t>(now);
                    line.shownClips[0] = game.ShownClip(0);
                    line.shownClips[1] = game.ShownClip(1);
                    char text[NET_TRACE_LINE_SIZE];
                    size_t length = FormatNetTraceLine(line, text, sizeof text);
                    std::fwrite(text, 1, length, trace);
                };
            }
            // At most 1000000 matches fit below the factor 1000003, so runs with neighbouring
            // seeds share no match seed: seed 1 ends by 2000002 and seed 2 begins at 2000006.
            // Every network gets the same seeds.
            ProofResult r = RunProofMatch(profile.network, options, factory, seed * 1000003 + m);
            // A match with refused input does not count as agreed, and one such match is enough to
            // make the exit status 1.
            agreed += r.agreed && !r.refusedInput;
            desyncs += r.desyncs[0] + r.desyncs[1];
            lost += r.lost[0] || r.lost[1];
            decided += r.ended[0] && r.ended[1];
            checks += static_cast<uint64_t>(r.checksCompared);
            stalls += r.stalls[0] + r.stalls[1];
            stalledMatches += (r.stalls[0] + r.stalls[1]) > 0;
            settledStalls += r.settledStalls[0] + r.settledStalls[1];
            maxDepth = std::max(maxDepth, r.maxDepth);
            for (int k = 0; k < PROOF_KEY_FRAMES; ++k) keyFrames[k] += r.remoteKeyFrames[k];
            for (int d = 0; d < ROLLBACK_WINDOW + 2; ++d) {
                depth[d] += r.depth[d];
                ticks += r.depth[d];
            }
        }
        allAgreed = allAgreed && agreed == matches;
        std::printf("%s\n  agreed %d/%d, checksums compared %" PRIu64 ", desyncs %d, lost %d, won %d, "
                    "stalled ticks %" PRIu64 " (in %" PRIu64 " matches; %" PRIu64 " after 3 s), deepest rollback %d\n",
                    profile.name, agreed, matches, checks, desyncs, lost, decided, stalls,
                    stalledMatches, settledStalls, maxDepth);
        std::printf("  rollback depth (share of ticks):");
        for (int d = 0; d <= ROLLBACK_WINDOW; ++d)
            std::printf(" %d:%.2f%%", d, ticks ? 100.0 * static_cast<double>(depth[d]) / static_cast<double>(ticks) : 0.0);
        if (depth[ROLLBACK_WINDOW + 1] > 0) std::printf(" deeper:%" PRIu64, depth[ROLLBACK_WINDOW + 1]);
        std::printf("\n");
        // The frame a peer's key is first stepped as pressed, against what a
        // player may wait for it: the delay, or the trip and a frame more.
        uint64_t keys = 0;
        for (uint64_t count : keyFrames) keys += count;
        // The first frame count at which the running total reaches the share. With counts 0, 0, 6,
        // 3, 1 the median needs 5 of 10 and gives 2, while p95 needs 9.5 and gives 4. With no keys
        // at all it gives 0.
        auto quantile = [&](double share) {
            uint64_t seen = 0;
            for (int k = 0; k < PROOF_KEY_FRAMES; ++k) {
                seen += keyFrames[k];
                if (static_cast<double>(seen) >= share * static_cast<double>(keys)) return k;
            }
            return PROOF_KEY_FRAMES - 1;
        };
        int maxFrames = 0;
        for (int k = 0; k < PROOF_KEY_FRAMES; ++k)
            if (keyFrames[k] > 0) maxFrames = k;
        // Rounds up to whole frames: at 60 frames a second, 20 ms is 1.2 frames and counts as 2.
        const int oneWayFrames = static_cast<int>((profile.network.oneWayNs * SIM_HZ + 999'999'999) / 1'000'000'000);
        // With a delay of 2 and a trip of 3 frames this is max(2, 4) + 1 = 5; with no trip the
        // delay rules and it is 3.
        const int bound = std::max(options.inputDelay, oneWayFrames + 1) + 1;
        std::printf("  remote key to its pose (frames): median %d, p95 %d, max %d%s (bound for p95: %d)\n\n",
                    quantile(0.5), quantile(0.95), maxFrames, maxFrames == PROOF_KEY_FRAMES - 1 ? "+" : "",
                    bound);
    }
    // Buffered text may reach the disk only on closing, so a full disk can first show here.
    if (trace != nullptr && std::fclose(trace) != 0) {
        std::fprintf(stderr, "quelm-rollback-soak: cannot write %s\n", tracePath);
        return 2;
    }
    std::printf(allAgreed ? "every match agreed\n" : "SOME MATCHES DISAGREED\n");
    return allAgreed ? 0 : 1;
}
