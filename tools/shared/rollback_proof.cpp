/*
 * Plays a seeded match between two rollback sessions in one loop, with time kept as a plain count
 * of nanoseconds. The loop takes whichever comes first, the next packet or the next peer's tick: a
 * packet goes to the receiving session, a tick steps a game and queues packets for the other side.
 * Either of two games can be plugged in, a small integer fight or the match simulation, and both
 * keep their snapshots in a ring indexed by frame. Once both peers are done and the last packets
 * have had time to cross, their checksums and outcomes are compared.
 */
#include "shared/rollback_proof.h"

#include "characters/characters.h"
#include "match/sim.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <queue>

namespace {

// splitmix64: the proof's own generator, so a seed gives the same match on
// every machine and library.
struct ProofRandom {
    uint64_t state;
    explicit ProofRandom(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits over 2^53 fit a double exactly, so the result is at least 0 and below 1. A
    // share of 0.0 is therefore never met by `Unit() < share`.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Gives 0 to n - 1; for n of 0 or less it gives 0 without drawing, so the sequence does not
    // move on. Below(41) - 20 spans -20 to 20.
    int64_t Below(int64_t n) { return n <= 0 ? 0 : static_cast<int64_t>(Next() % static_cast<uint64_t>(n)); }
};

// --- The toy game -------------------------------------------------------------

struct ToyState {
    int32_t x[2] = {-20, 20};
    int32_t health[2] = {100, 100};
    int32_t cooldown[2] = {};
    uint32_t frame = 0;
    uint64_t rng = 0;
};
// Seven 32-bit values, then the 64-bit rng from offset 28: 36 bytes. A new field has to enter this
// size, Write and ReadState together, or the hash and a transferred state would miss it.
constexpr size_t TOY_STATE_BYTES = 7 * 4 + 8;

// Snapshots are whole copies of the state, so going back needs no undo. The state depends on
// nothing but the seed and the inputs stepped, which is what lets two peers agree.
class ToyGame : public ProofGame {
public:
    explicit ToyGame(uint64_t seed) { state.rng = seed; }

    void Save(uint32_t frame) override {
        // Frame n shares its slot with frame n + ROLLBACK_SNAPSHOTS, so the frame number is stored
        // beside the state to tell them apart.
        Slot& slot = slots[frame % ROLLBACK_SNAPSHOTS];
        slot.frame = frame;
        slot.state = state;
    }
    void Load(uint32_t frame) override {
        const Slot& slot = slots[frame % ROLLBACK_SNAPSHOTS];
        // When the slot holds another frame by now, the current state is left as it is.
        if (slot.frame == frame) state = slot.state;
    }
    void Step(const SimInput inputs[2], bool firstTime) override {
        allSteps++;
        // firstTime feeds this counter and nothing else: a replayed frame must end in the same
        // state as its first pass would with the same inputs.
        if (firstTime) firstTimeSteps++;
        // Measured once, before either player moves, so both strikes of a frame are judged at the
        // same distance whoever is handled first.
        int32_t gap = state.x[0] > state.x[1] ? state.x[0] - state.x[1] : state.x[1] - state.x[0];
        for (int p = 0; p < 2; ++p) {
            uint16_t b = inputs[p].buttons;
            if (b & SIM_BUTTON_RIGHT) state.x[p] += 2;
            if (b & SIM_BUTTON_LEFT) state.x[p] -= 2;
            // The division drops the remainder: a mouse move of 20 shifts the player by 2, one of
            // 7 not at all.
            state.x[p] += inputs[p].mouseDx / 8;
            state.x[p] = std::clamp(state.x[p], -100, 100);
            bool attack = b & (SIM_BUTTON_ATTACK | SIM_BUTTON_ATTACKHIGH | SIM_BUTTON_ATTACKLOW |
                               SIM_BUTTON_ATTACKMED);
            // A strike takes 3 to 7 points and sets the cooldown to 10. The next ten steps count
            // it down to 0, so a held key within reach strikes on every eleventh frame.
            if (attack && state.cooldown[p] == 0 && gap <= 12) {
                state.health[1 - p] -= 3 + static_cast<int32_t>(state.rng % 5);
                state.cooldown[p] = 10;
            } else if (state.cooldown[p] > 0) {
                state.cooldown[p]--;
            }
            // Feeding the buttons and the vertical mouse move into rng makes input that shifts
            // nobody still alter the state, and so the hash.
            state.rng = state.rng * 6364136223846793005ull + 1442695040888963407ull + b +
                        static_cast<uint16_t>(inputs[p].mouseDy);
        }
        state.frame++;
    }
    // Hashes the bytes laid out by Write and not the struct in memory, so padding and the
    // machine's byte order stay out of it.
    uint64_t Hash() override {
        uint8_t bytes[TOY_STATE_BYTES];
        Write(bytes);
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint8_t byte : bytes) h = (h ^ byte) * 0x100000001b3ull;
        return h;
    }
    // The result counts from 1: 1 for player index 0, 2 for index 1, 0 while both stand. If both
    // fall in one step, index 1 is looked at first and the result is 1.
    uint8_t Winner() override {
        if (state.health[1] <= 0) return 1;
        if (state.health[0] <= 0) return 2;
        return 0;
    }
    void WriteState(std::vector<uint8_t>& out) override {
        out.resize(TOY_STATE_BYTES);
        Write(out.data());
    }
    bool ReadState(const std::vector<uint8_t>& in) override {
        // Tested before the state is touched, so a refused message leaves the game as it was.
        if (in.size() != TOY_STATE_BYTES) return false;
        int32_t v[7];
        for (int i = 0; i < 7; ++i) v[i] = static_cast<int32_t>(Le(in.data() + 4 * i, 4));
        state.x[0] = v[0], state.x[1] = v[1], state.health[0] = v[2], state.health[1] = v[3];
        state.cooldown[0] = v[4], state.cooldown[1] = v[5], state.frame = static_cast<uint32_t>(v[6]);
        state.rng = Le(in.data() + 28, 8);
        return true;
    }
    void Spoil() override {
        // As if the two machines had parted long ago: every kept state too.
        state.health[0] -= 1;
        // Without this a rollback would load a slot from before the change and wipe the difference
        // out again.
        for (Slot& slot : slots) slot.state.health[0] -= 1;
    }

private:
    struct Slot {
        // Marks an unused slot. With 0 here, the empty first slot would pass for a saved frame 0.
        uint32_t frame = 0xFFFFFFFFu;
        ToyState state;
    };
    // Low byte first on whatever machine, the reverse of Put: the bytes 2C 01 00 00 read as 300.
    static uint64_t Le(const uint8_t* p, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    static void Put(uint8_t* p, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Write(uint8_t* out) const {
        const int32_t v[7] = {state.x[0], state.x[1], state.health[0], state.health[1],
                              state.cooldown[0], state.cooldown[1], static_cast<int32_t>(state.frame)};
        for (int i = 0; i < 7; ++i) Put(out + 4 * i, static_cast<uint32_t>(v[i]), 4);
        Put(out + 28, state.rng, 8);
    }
    ToyState state;
    Slot slots[ROLLBACK_SNAPSHOTS];
};

// --- The real match -------------------------------------------------------------

// A pack made in memory: every clip, each frame's boxes a little different,
// so which frame is current shows in every hit and push. Pictures and sounds
// are no part of the step.
class MemoryPack {
public:
    MemoryPack() {
        struct Shape {
            int clip;
            uint32_t frames, loops;
            float frameTime;
        };
        const Shape shapes[] = {{CLIP_DEFAULT, 2, LOOP_FOREVER, 0.25f}, {CLIP_ATTACK, 3, 1, 0.05f},
                                {CLIP_ATTACKHIGH, 2, 2, 0.06f},         {CLIP_ATTACKMED, 4, 1, 0.04f},
                                {CLIP_ATTACKLOW, 3, 1, 0.05f},          {CLIP_DAMAGE, 2, 1, 0.08f}};
        for (const Shape& shape : shapes) {
            AnimationClip& clip = clips[shape.clip];
            clip.frameCount = shape.frames;
            clip.loopCount = shape.loops;
            clip.frameTime = shape.frameTime;
            for (uint32_t f = 0; f < shape.frames; ++f) {
                // The second value of the box thus goes 0.20, 0.23, 0.26 through a clip, so a peer
                // standing on the wrong frame meets different edges.
                const float shift = 0.03f * static_cast<float>(f);
                const FrameBox box{0.5f, 0.2f + shift, 1.0f - shift, 0.8f, 0.25f, 0.2f, 0.75f - shift, 0.8f + shift};
                // Mirroring turns x into 1 - x. The body's two edges also change places, so that
                // X1 stays the smaller; the attack edges keep theirs and so run from right to
                // left.
                const FrameBox mirrored{1.0f - box.attackX1, box.attackY1, 1.0f - box.attackX2, box.attackY2,
                                        1.0f - box.bodyX2,   box.bodyY1,   1.0f - box.bodyX1,   box.bodyY2};
                clip.boxes.push_back(box);
                clip.mirroredBoxes.push_back(mirrored);
            }
            clip.textures.assign(shape.frames, nullptr);
            clip.activeBoxes = clip.boxes.data();
            // The character points into this object's own clips array, so a MemoryPack has to stay
            // where it was built: a copy's pointers would still lead to the first one.
            character.clips[shape.clip] = &clip;
            if (shape.clip != CLIP_DEFAULT) character.clipFlags |= ClipFlag(shape.clip);
        }
    }
    Character character;

private:
    AnimationClip clips[CLIP_COUNT];
};

constexpr float PROOF_START_HEALTH = 20.0f;

class SimProofGame : public ProofGame {
public:
    explicit SimProofGame(uint64_t seed) {
        // Built at the first use and kept until the process ends, because the config of each game
        // made here points into it.
        static MemoryPack* pack = new MemoryPack();
        config.gravity = 2.45f;
        config.airControl = 0.5f;
        config.playMode = PLAYMODE_LOCAL;
        config.packs[0] = config.packs[1] = &pack->character;
        config.rules = SIM_RULES_SHARED;
        ResetSim(state, config, seed);
        // Short matches, so that most come to an end (and their END) within
        // a soak's frames: a few hits decide one.
        state.fighters[0].health = state.fighters[1].health = PROOF_START_HEALTH;
    }
    // The same ring as the toy game's: a full copy of the state, labelled with its frame.
    void Save(uint32_t frame) override { slots[frame % ROLLBACK_SNAPSHOTS] = {frame, state}; }
    void Load(uint32_t frame) override {
        if (slots[frame % ROLLBACK_SNAPSHOTS].frame == frame) state = slots[frame % ROLLBACK_SNAPSHOTS].state;
    }
    void Step(const SimInput inputs[2], bool firstTime) override {
        allSteps++;
        if (firstTime) firstTimeSteps++;
        StepSim(state, config, inputs, nullptr);
    }
    uint64_t Hash() override { return HashSimState(state); }
    int32_t ShownClip(int fighter) const override { return state.fighters[fighter].shownClip; }
    uint8_t Winner() override {
        if (state.fighters[1].health <= 0.0f) return 1;
        if (state.fighters[0].health <= 0.0f) return 2;
        return 0;
    }
    void WriteState(std::vector<uint8_t>& out) override {
        out.resize(SimStateBytes());
        WriteSimState(state, out.data());
    }
    bool ReadState(const std::vector<uint8_t>& in) override {
        return ReadSimState(in.data(), in.size(), state);
    }
    void Spoil() override {
        state.fighters[0].health -= 1.0f;
        for (Slot& slot : slots) slot.state.fighters[0].health -= 1.0f;
    }

private:
    struct Slot {
        uint32_t frame = 0xFFFFFFFFu;
        SimState state;
    };
    SimConfig config;
    SimState state;
    Slot slots[ROLLBACK_SNAPSHOTS];
};

// --- Players --------------------------------------------------------------------

// Holds a random set of keys for a random while, as a player does; now and
// then moves the mouse.
struct RandomPlayer {
    ProofRandom random;
    SimInput held;
    explicit RandomPlayer(uint64_t seed) : random(seed) {}
    SimInput Next() {
        // One call in eight makes a new choice, so a set of keys lasts eight inputs on average. A
        // mouse move, when one is picked, is repeated for the whole hold.
        if (random.Below(8) == 0) {
            held = SimInput{};
            held.buttons = static_cast<uint16_t>(random.Next() & 0x1FF);
            // Mostly one direction at a time, and no attack held for long.
            if (random.Below(2)) held.buttons &= static_cast<uint16_t>(~SIM_BUTTON_LEFT);
            // Two picks in three are cut down to the bits of 0x1E0; the third keeps what the lines
            // above left.
            if (random.Below(3)) held.buttons &= 0x1E0;
            if (random.Below(6) == 0) {
                held.mouseDx = static_cast<int16_t>(random.Below(41) - 20);
                held.mouseDy = static_cast<int16_t>(random.Below(41) - 20);
            }
        }
        return held;
    }
};

// --- The network --------------------------------------------------------------

enum class Kind { Input, Checksum, Desync, State, End };

// One struct for the five kinds; the receiver reads just the member that `kind` names. The state
// is held by a shared pointer, so copying a packet in and out of the queue does not copy the game
// state.
struct Packet {
    int64_t at = 0;
    uint64_t order = 0;
    int to = 0;
    Kind kind = Kind::Input;
    RbInputMsg input;
    RbChecksumMsg checksum;
    RbDesyncMsg desync;
    RbEndMsg end;
    std::shared_ptr<RbStateMsg> state;
};
// A priority queue puts its greatest element on top, so the order is turned round to bring out the
// earliest arrival. Packets with equal times leave in the order they were pushed, which SendStream
// relies on.
struct Later {
    bool operator()(const Packet* a, const Packet* b) const {
        return a->at != b->at ? a->at > b->at : a->order > b->order;
    }
};

// Owns what it queues: Push makes a heap copy, and Pop or the destructor deletes it. Both
// directions draw from one generator, so an added or dropped draw changes the rest of the match
// for both peers.
class VirtualNetwork {
public:
    VirtualNetwork(const ProofNetwork& network, uint64_t seed) : net(network), random(seed) {}
    ~VirtualNetwork() {
        while (!queue.empty()) {
            delete queue.top();
            queue.pop();
        }
    }
    // The reliable stream: in order; a lost segment comes again a round trip
    // and a little later, and everything behind it waits for it.
    void SendStream(int64_t now, const Packet& packet) {
        int64_t at = now + net.oneWayNs + random.Below(net.jitterNs + 1);
        // With 20 ms one way and no jitter, a lost segment arrives after 20 + 40 + 50 = 110 ms.
        if (random.Unit() < net.loss) at += 2 * net.oneWayNs + 3 * 16'666'667;
        int64_t& last = streamLast[packet.to];
        // A packet due at 30 ms behind one held until 110 ms is moved to 110 ms as well; its
        // higher order number then keeps it second.
        at = std::max(at, last);
        last = at;
        Push(at, packet);
    }
    // A datagram: on its own, lost, late or twice.
    void SendDatagram(int64_t now, const Packet& packet) {
        if (random.Unit() < net.loss) return;
        int64_t at = now + net.oneWayNs + random.Below(net.jitterNs + 1);
        if (random.Unit() < net.reorder) at += 2 * net.oneWayNs + 16'666'667;
        Push(at, packet);
        // The second copy comes at least 1 ns after the first, even without jitter.
        if (random.Unit() < net.duplicate) Push(at + random.Below(net.jitterNs + 1) + 1, packet);
    }
    bool Due(int64_t now) const { return !queue.empty() && queue.top()->at <= now; }
    // The largest time on an empty queue lets the main loop's std::min fall to the next tick.
    int64_t NextAt() const { return queue.empty() ? INT64_MAX : queue.top()->at; }
    // Needs a queue that is not empty, which the main loop makes sure of with Due.
    Packet Pop() {
        Packet* top = queue.top();
        queue.pop();
        Packet packet = *top;
        delete top;
        return packet;
    }

private:
    void Push(int64_t at, const Packet& packet) {
        Packet* copy = new Packet(packet);
        copy->at = at;
        copy->order = order++;
        queue.push(copy);
    }
    ProofNetwork net;
    ProofRandom random;
    int64_t streamLast[2] = {};
    uint64_t order = 0;
    std::priority_queue<Packet*, std::vector<Packet*>, Later> queue;
};

// By this frame the time sync has met whatever start offset a match had.
constexpr uint32_t SETTLED_FRAME = 3 * SIM_HZ;

// The game lives on the heap, so the object handed to the session keeps its address wherever the
// Peer itself is stored.
struct Peer {
    std::unique_ptr<ProofGame> game;
    std::unique_ptr<RollbackSession> session;
    RandomPlayer player;
    // The input for the next frame to step. It stays until AdvanceFrame takes it, so a stalled
    // tick offers the same input again and draws no new one from the player.
    SimInput pending;
    uint16_t keep = 0xFFFF;  // the keys the player may press
    bool pendingValid = false;
    double periodNs = 1e9 / SIM_HZ;
    // A double, so that the fraction of a nanosecond in each period adds up instead of being cut
    // off at each tick.
    double nextTick = 0;
    bool endSent = false;
    std::map<uint32_t, uint64_t> checksums;  // as sent, the last word for each frame
    // This player's key changes not yet on the other screen: the frame the
    // new keys drive and when they were pressed.
    std::deque<std::pair<int32_t, int64_t>> presses;
    SimInput lastGiven;
    Peer(std::unique_ptr<ProofGame> g, int player, int delay, uint64_t seed)
        : game(std::move(g)), player(seed) {
        session = std::make_unique<RollbackSession>(*game, player, delay);
    }
};

}  // namespace

std::unique_ptr<ProofGame> MakeToyGame(uint64_t seed) {
    return std::make_unique<ToyGame>(seed);
}

std::unique_ptr<ProofGame> MakeSimProofGame(uint64_t seed) {
    return std::make_unique<SimProofGame>(seed);
}

ProofResult RunProofMatch(const ProofNetwork& network, const ProofOptions& options,
                          const ProofGameFactory& factory, uint64_t seed) {
    // Seeds are drawn in a fixed order: the match, the network, player 0, player 1. Both games get
    // the same match seed, since they must start out equal.
    ProofRandom seeds(seed);
    uint64_t matchSeed = seeds.Next();
    VirtualNetwork net(network, seeds.Next());
    Peer peers[2] = {Peer(factory(matchSeed), 0, options.inputDelay, seeds.Next()),
                     Peer(factory(matchSeed), 1, options.inputDelay, seeds.Next())};
    // A drift of 0.001 makes the client tick about every 16.65 ms instead of 16.67 ms at 60 steps
    // a second.
    peers[1].periodNs /= 1.0 + options.clientDrift;
    if (!options.attacks)
        for (Peer& peer : peers)
            peer.keep = static_cast<uint16_t>(~(SIM_BUTTON_ATTACK | SIM_BUTTON_ATTACKHIGH | SIM_BUTTON_ATTACKLOW |
                                                SIM_BUTTON_ATTACKMED | SIM_BUTTON_MOUSE | SIM_BUTTON_DAMAGE));
    peers[1].nextTick = static_cast<double>(options.clientStartNs);
    ProofResult result;
    // Checksums of frames below this are left out of the final comparison; 0 leaves out none.
    int32_t resyncFloor = 0;
    std::vector<ProofOptions::Spoil> spoils = options.spoils;

    // Hands a packet to the session it is addressed to. A desync report is the one kind that can
    // cause an answer, a full state sent back on the reliable stream.
    auto deliver = [&](int64_t now, const Packet& packet) {
        Peer& peer = peers[packet.to];
        RollbackSession& session = *peer.session;
        switch (packet.kind) {
        case Kind::Input:
            if (!session.ReceiveInput(packet.input)) result.refusedInput = true;
            break;
        case Kind::Checksum: session.ReceiveChecksum(packet.checksum); break;
        case Kind::Desync:
            if (session.ReceiveDesync(packet.desync)) {
                Packet reply;
                reply.to = 1 - packet.to;
                reply.kind = Kind::State;
                reply.state = std::make_shared<RbStateMsg>();
                if (session.MakeState(*reply.state)) {
                    // Before the frame of the state sent, the two sides may rightly have differed.
                    // The latest resync sets the floor.
                    resyncFloor = static_cast<int32_t>(reply.state->frame);
                    net.SendStream(now, reply);
                }
            }
            break;
        case Kind::State: session.ReceiveState(*packet.state); break;
        case Kind::End: session.ReceiveEnd(packet.end); break;
        }
    };

    // One clock tick of one peer. Stepping comes before the sending, so the messages carry what
    // this tick did; without stepping the session settles but still sends.
    auto tick = [&](int index, int64_t now, bool stepping) {
        Peer& peer = peers[index];
        RollbackSession& session = *peer.session;
        for (auto it = spoils.begin(); it != spoils.end();) {
            // Struck at the first tick that finds the session at or past the frame, then erased,
            // so a stall on that frame does not spoil the state twice.
            if (it->player == index && session.CurrentFrame() >= it->frame) {
                peer.game->Spoil();
                it = spoils.erase(it);
            } else {
                ++it;
            }
        }
        if (!peer.pendingValid) {
            peer.pending = peer.player.Next();
            peer.pending.buttons &= peer.keep;
            peer.pendingValid = true;
        }
        // Past its end a peer still corrects its guesses, answers and sends
        // its acknowledgements and checksums, stepping nothing new.
        if (!stepping) session.Settle();
        else if (session.AdvanceFrame(peer.pending)) {
            // The step has already moved CurrentFrame on, hence the - 1. With the session now at
            // frame 101 and a delay of 2, the new keys drive frame 102.
            if (!(peer.pending == peer.lastGiven))
                peer.presses.push_back({static_cast<int32_t>(session.CurrentFrame()) - 1 + session.InputDelay(), now});
            peer.lastGiven = peer.pending;
            peer.pendingValid = false;
        } else if (session.CurrentFrame() >= SETTLED_FRAME && !session.Lost()) result.settledStalls[index]++;
        // The other player's keys show here once this side has stepped their
        // frame with them (not a guess).
        auto& presses = peers[1 - index].presses;
        // Both conditions are needed: the real input for the frame must be confirmed, and the
        // frame must have been stepped. Presses are queued in frame order, so looking at the front
        // is enough.
        while (!presses.empty() && session.ConfirmedFrame() >= presses.front().first &&
               static_cast<int32_t>(session.CurrentFrame()) > presses.front().first) {
            // 50 ms at 60 steps a second is 3 frames; adding 0.5 before the cast rounds to the
            // nearest.
            double frames = static_cast<double>(now - presses.front().second) * SIM_HZ / 1e9;
            int bucket = std::clamp(static_cast<int>(frames + 0.5), 0, PROOF_KEY_FRAMES - 1);
            result.remoteKeyFrames[bucket]++;
            presses.pop_front();
        }
        if (options.onTick) options.onTick(index, now, session, *peer.game);
        int depth = session.LastRollbackDepth();
        result.depth[std::min(depth, ROLLBACK_WINDOW + 1)]++;
        result.maxDepth = std::max(result.maxDepth, depth);

        Packet packet;
        packet.to = 1 - index;
        packet.kind = Kind::Input;
        session.MakeInputMsg(packet.input);
        net.SendStream(now, packet);
        // The same message as on the stream, which covers for a datagram that gets lost.
        if (network.udp) net.SendDatagram(now, packet);
        packet.kind = Kind::Checksum;
        while (session.TakeChecksum(packet.checksum)) {
            peer.checksums[packet.checksum.frame] = packet.checksum.hash;
            net.SendStream(now, packet);
        }
        RbDesyncMsg desync;
        // TakeDesync is called for both peers, but the client alone reports, so a state that mends
        // the match comes from peer 0.
        if (session.TakeDesync(desync) && index == 1) {
            packet.kind = Kind::Desync;
            packet.desync = desync;
            net.SendStream(now, packet);
        }
        if (!peer.endSent && session.OutcomeConfirmed(packet.end)) {
            packet.kind = Kind::End;
            peer.endSent = true;
            result.ended[index] = true;
            result.end[index] = packet.end;
            net.SendStream(now, packet);
        }
    };

    // The match is over for a peer once it has sent END or stepped every
    // frame; the run goes on a little for the last words to cross.
    const int64_t matchNs = static_cast<int64_t>(options.frames) * 1'000'000'000 / SIM_HZ;
    // Ends a match that cannot finish by itself. For 600 frames at 60 a second, with no latency
    // and no late start, it is 2 * 10 s + 2 s = 22 s.
    const int64_t limitNs = matchNs * 2 + options.clientStartNs + 20 * network.oneWayNs +
                            2'000'000'000;
    int64_t settledAt = -1;
    while (true) {
        // On a tie peer 0 ticks first, which keeps the run repeatable.
        int next = peers[0].nextTick <= peers[1].nextTick ? 0 : 1;
        int64_t tickAt = static_cast<int64_t>(peers[next].nextTick);
        int64_t now = std::min(tickAt, net.NextAt());
        if (now > limitNs) break;
        // A packet due at the very time of a tick goes first, so the tick can use it. The loop
        // then chooses afresh, because the delivery may have queued an answer.
        if (net.Due(now) && net.NextAt() <= tickAt) {
            Packet packet = net.Pop();
            deliver(now, packet);
            continue;
        }
        Peer& peer = peers[next];
        bool done = peer.endSent || peer.session->Lost() ||
                    peer.session->CurrentFrame() >= static_cast<uint32_t>(options.frames);
        tick(next, now, !done);
        // A positive stretch lengthens the wait and slows this peer down, a negative one speeds it
        // up: 0.05 makes the period 5 % longer.
        peer.nextTick += peer.periodNs * (1.0 + peer.session->TickStretch());
        bool bothDone = true;
        for (Peer& p : peers)
            bothDone = bothDone && (p.endSent || p.session->Lost() ||
                                    p.session->CurrentFrame() >= static_cast<uint32_t>(options.frames));
        if (bothDone && settledAt < 0) settledAt = now;
        // With 50 ms one way and 10 ms of jitter the run goes on for 200 + 20 + 200 = 420 ms after
        // both are done.
        if (settledAt >= 0 && now > settledAt + 4 * network.oneWayNs + 2 * network.jitterNs + 200'000'000)
            break;
    }

    // Starts true and can only be taken back, so it says little when checksCompared is 0.
    result.agreed = true;
    for (const auto& [frame, hash] : peers[0].checksums) {
        if (static_cast<int32_t>(frame) < resyncFloor) continue;
        auto other = peers[1].checksums.find(frame);
        // A checksum sent by one side alone has nothing to be held against and counts neither way.
        if (other == peers[1].checksums.end()) continue;
        result.checksCompared++;
        if (other->second != hash) result.agreed = false;
    }
    // Outcomes are compared when both sides confirmed one; `ended` tells whether they did.
    if (result.ended[0] && result.ended[1] &&
        (result.end[0].frame != result.end[1].frame || result.end[0].winner != result.end[1].winner))
        result.agreed = false;
    for (int i = 0; i < 2; ++i) {
        RollbackSession& session = *peers[i].session;
        result.desyncs[i] = session.Desyncs();
        result.lost[i] = session.Lost();
        result.frames[i] = session.CurrentFrame();
        result.stalls[i] = session.Stalls();
        result.firstTimeSteps[i] = peers[i].game->firstTimeSteps;
        result.distinctFrames[i] = session.CurrentFrame();
    }
    return result;
}
