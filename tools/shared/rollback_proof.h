// Two rollback peers in one process: each a RollbackSession over its own
// game, joined by a virtual network (latency, jitter, loss, reordering)
// under a virtual clock, played by random players. The unit tests, the soak
// tool and the benchmarks all run matches through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "network/rollback_session.h"

// The network between the two peers, the same both ways.
struct ProofNetwork {
    int64_t oneWayNs = 0;      // each way, before jitter
    int64_t jitterNs = 0;      // each message waits 0..jitter more
    double loss = 0.0;         // share of messages the network drops
    // Inputs also travel as datagrams (each of them lost, reordered or
    // duplicated on its own); without it, everything goes as on TCP: a lost
    // segment comes again a round trip later and holds back all behind it.
    bool udp = false;
    double reorder = 0.0;      // share of datagrams held back one more round trip
    double duplicate = 0.0;    // share of datagrams delivered twice
};

struct ProofOptions {
    int inputDelay = 2;
    int frames = 600;           // the match is drawn at this frame if nobody won before
    double clientDrift = 0.0;   // the client's clock runs this much fast (0.001: 0.1 %)
    int64_t clientStartNs = 0;  // the client starts this much after the server
    // Frames at which one peer's state is spoiled (to see a desync caught
    // and mended); player is 0 or 1.
    struct Spoil {
        int player;
        uint32_t frame;
    };
    std::vector<Spoil> spoils;
    bool attacks = true;  // false: the players never press an attack key (the match lasts)
    // Called after each tick of a peer (0 server, 1 client) at virtual time nowNs.
    std::function<void(int peer, int64_t nowNs, const RollbackSession& session, const class ProofGame& game)>
        onTick;
};

// A game the proof can spoil: the real simulation's adapter and the toy game.
class ProofGame : public RollbackGame {
public:
    // Changes the current state as no step would.
    virtual void Spoil() = 0;
    // The clip a fighter (0, 1) shows now; -1 where the game has none.
    virtual int32_t ShownClip(int) const { return -1; }
    // Steps stepped with firstTime set, and all steps.
    uint64_t firstTimeSteps = 0;
    uint64_t allSteps = 0;
};
using ProofGameFactory = std::function<std::unique_ptr<ProofGame>(uint64_t seed)>;

// A small deterministic fight: two fighters on a line push and strike;
// the first to lose its 100 points loses. Every input bit counts.
std::unique_ptr<ProofGame> MakeToyGame(uint64_t seed);
// The match's own step (two fighters of one pack made in memory, gravity
// 2.45, air control 0.5), kept as the rollback game of the shell keeps it.
std::unique_ptr<ProofGame> MakeSimProofGame(uint64_t seed);

constexpr int PROOF_KEY_FRAMES = 64;

struct ProofResult {
    bool agreed = false;     // every checksum frame both peers sent carried one hash, the ENDs agree
    int checksCompared = 0;  // checksum frames both peers sent
    int desyncs[2] = {};
    bool lost[2] = {};
    bool ended[2] = {};      // OutcomeConfirmed came
    RbEndMsg end[2];
    uint32_t frames[2] = {}; // frames stepped at the end
    uint64_t stalls[2] = {};
    uint64_t settledStalls[2] = {};  // stalls once the time sync has had 3 s to meet the start offset
    // Ticks by rollback depth, both peers together; the last bucket holds
    // deeper ones (none may happen).
    uint64_t depth[ROLLBACK_WINDOW + 2] = {};
    int maxDepth = 0;
    // Key changes by the frames (of 1/60 s, rounded) from the press on one
    // side to the first tick of the other that steps them as they were,
    // both directions; the last bucket holds longer ones.
    uint64_t remoteKeyFrames[PROOF_KEY_FRAMES] = {};
    uint64_t firstTimeSteps[2] = {};  // steps with firstTime set
    uint64_t distinctFrames[2] = {};  // frames ever stepped
    bool refusedInput = false;        // a session refused an honest message
};

// One match from seed: the same seed gives the same match, packets and all.
ProofResult RunProofMatch(const ProofNetwork& network, const ProofOptions& options,
                          const ProofGameFactory& factory, uint64_t seed);
