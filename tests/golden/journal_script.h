// Two small character packs and the scripted players the match journals are
// played with: whole matches of held directions, attacks, taunts, the damage
// key and the mouse, the same every run.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "characters/characters.h"
#include "match/sim.h"

namespace journal {

inline FrameBox MirrorBox(const FrameBox& b) {
    return {1.0f - b.attackX1, b.attackY1, 1.0f - b.attackX2, b.attackY2,
            1.0f - b.bodyX2,   b.bodyY1,   1.0f - b.bodyX1,   b.bodyY2};
}

struct ClipShape {
    int clip;
    uint32_t frames, loops;
    float frameTime;
};

// A pack built in memory: every clip of `shapes`, each frame's boxes a little
// different, so which frame is current shows in every hit and push.
class Pack {
public:
    Pack(const std::vector<ClipShape>& shapes, float bodyGrow) {
        for (const ClipShape& s : shapes) {
            AnimationClip& c = clips_[s.clip];
            c.frameCount = s.frames;
            c.loopCount = s.loops;
            c.frameTime = s.frameTime;
            for (uint32_t f = 0; f < s.frames; ++f) {
                const float shift = 0.03f * static_cast<float>(f);
                const FrameBox box{0.5f, 0.2f + shift, 1.0f - shift, 0.8f,
                                   0.25f - bodyGrow, 0.2f, 0.75f + bodyGrow - shift, 0.8f + shift};
                c.boxes.push_back(box);
                c.mirroredBoxes.push_back(MirrorBox(box));
            }
            c.textures.assign(s.frames, nullptr);
            c.activeBoxes = c.boxes.data();
            character.clips[s.clip] = &c;
            if (s.clip != CLIP_DEFAULT) character.clipFlags |= ClipFlag(s.clip);
        }
    }
    Pack(const Pack&) = delete;
    Pack& operator=(const Pack&) = delete;

    Character character;

private:
    AnimationClip clips_[CLIP_COUNT];
};

// Every clip, attacks played once or twice.
inline const std::vector<ClipShape>& FullShapes() {
    static const std::vector<ClipShape> shapes = {
        {CLIP_DEFAULT, 2, LOOP_FOREVER, 0.25f}, {CLIP_ATTACK, 3, 1, 0.05f},
        {CLIP_ATTACKHIGH, 2, 1, 0.08f},         {CLIP_ATTACKMED, 2, 2, 0.06f},
        {CLIP_ATTACKLOW, 3, 1, 0.04f},          {CLIP_DAMAGE, 2, 1, 0.1f}};
    return shapes;
}
// No plain attack and no high one: requests fall back or do nothing.
inline const std::vector<ClipShape>& PartShapes() {
    static const std::vector<ClipShape> shapes = {{CLIP_DEFAULT, 1, LOOP_FOREVER, 1.0f},
                                                 {CLIP_ATTACKMED, 4, 1, 0.03f},
                                                 {CLIP_ATTACKLOW, 2, 3, 0.05f},
                                                 {CLIP_DAMAGE, 3, 1, 0.07f}};
    return shapes;
}

// A small generator of the script's own, apart from anything the game draws.
class ScriptRandom {
public:
    explicit ScriptRandom(uint64_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    bool OneIn(uint32_t n) { return Next() % n == 0; }

private:
    uint64_t state_;
};

// What one player holds in one frame, as the nine bindings in KeyBindings
// order (bit 0 attack high .. bit 8 up), the damage key, the mouse.
struct Held {
    uint16_t bindings = 0;
    bool damageKey = false;
    int16_t mouseDx = 0, mouseDy = 0;
    uint8_t mouseButtons = 0;  // bit 0 left, 1 right, 2 middle
};

// A player who holds a direction for a while, attacks now and then, taunts
// and uses the mouse.
class ScriptedPlayer {
public:
    ScriptedPlayer(uint64_t seed, bool usesMouse) : random_(seed), usesMouse_(usesMouse) {}
    Held Next() {
        if (hold_ == 0) {
            directions_ = static_cast<uint16_t>((random_.Next() % 16) << 5);
            hold_ = 5 + random_.Next() % 40;
        }
        --hold_;
        Held held;
        held.bindings = directions_;
        if (attack_ == 0 && random_.OneIn(18)) {
            attackBit_ = static_cast<uint16_t>(1u << (random_.Next() % 4));
            attack_ = 1 + random_.Next() % 3;
        }
        if (attack_ > 0) {
            held.bindings |= attackBit_;
            --attack_;
        }
        if (random_.OneIn(90)) held.bindings |= 1u << 4;  // taunt
        held.damageKey = random_.OneIn(400);
        if (usesMouse_) {
            if (random_.OneIn(6)) {
                held.mouseDx = static_cast<int16_t>(static_cast<int>(random_.Next() % 7) - 3);
                held.mouseDy = static_cast<int16_t>(static_cast<int>(random_.Next() % 7) - 3);
            }
            if (random_.OneIn(150)) held.mouseButtons = static_cast<uint8_t>(1u << (random_.Next() % 3));
        }
        return held;
    }

private:
    ScriptRandom random_;
    bool usesMouse_;
    uint16_t directions_ = 0;
    uint32_t hold_ = 0;
    uint16_t attackBit_ = 0;
    uint32_t attack_ = 0;
};

// The matches journalled, and when each one is paused for a while.
struct Scenario {
    const char* name;
    int32_t playMode;  // PLAYMODE_LOCAL or PLAYMODE_COMPUTER
    bool samePack;
    uint64_t seed;
    int pauseAt;  // frame, or -1
};
inline const Scenario SCENARIOS[] = {
    {"local, two packs", 1, false, 11, -1},
    {"local, one pack", 1, true, 12, 1500},
    {"computer, two packs", 2, false, 13, 2100},
    {"computer, one pack", 2, true, 14, -1},
};
constexpr int JOURNAL_FRAMES = 3600;
constexpr int JOURNAL_EVERY = 600;
constexpr int PAUSE_PASSES = 5;
// Fighter 2's bindings; in the computer's match its left is fighter 1's
// attack key, so when the computer steers left fighter 1 attacks.
constexpr uint8_t KEYS1[9] = {16, 17, 18, 19, 20, 32, 30, 31, 33};
constexpr uint8_t KEYS2_LOCAL[9] = {71, 72, 73, 74, 75, 205, 203, 208, 200};
constexpr uint8_t KEYS2_COMPUTER[9] = {71, 72, 73, 74, 75, 205, 19, 208, 200};

inline void SetKeys(KeyBindings* bindings, const uint8_t keys[9]) { std::memcpy(bindings, keys, 9); }

// As the game reads the keyboard: a key held is held for every binding it
// has, whoever's; the mouse is player 1's.
inline SimInput InputOf(const uint8_t keys[256], const uint8_t bindings[9], const Held& mouse) {
    SimInput input;
    for (int b = 0; b < 9; ++b)
        if (keys[bindings[b]]) input.buttons |= static_cast<uint16_t>(1u << b);
    if (keys[37]) input.buttons |= SIM_BUTTON_DAMAGE;
    input.mouseDx = mouse.mouseDx;
    input.mouseDy = mouse.mouseDy;
    if (mouse.mouseButtons) input.buttons |= SIM_BUTTON_MOUSE;
    if (mouse.mouseButtons & 1) input.buttons |= SIM_BUTTON_MOUSE_LEFT;
    if (mouse.mouseButtons & 2) input.buttons |= SIM_BUTTON_MOUSE_RIGHT;
    if (mouse.mouseButtons & 4) input.buttons |= SIM_BUTTON_MOUSE_MIDDLE;
    return input;
}

// The two packs every journal plays, made once.
inline Pack& FullPack() {
    static Pack* pack = new Pack(FullShapes(), 0.0f);
    return *pack;
}
inline Pack& PartPack() {
    static Pack* pack = new Pack(PartShapes(), 0.1f);
    return *pack;
}

// One scenario's match: its config, and the inputs of each step in turn (a
// pause is one paused step, the passes it lasted read and thrown away).
class JournalMatch {
public:
    explicit JournalMatch(const Scenario& s)
        : scenario_(s), player1_(s.seed * 2 + 1, true), player2_(s.seed * 2 + 2, false) {
        config.gravity = 2.45f;
        config.airControl = 0.5f;
        config.playMode = s.playMode;
        config.packs[0] = &FullPack().character;
        config.packs[1] = s.samePack ? &FullPack().character : &PartPack().character;
        SetKeys(&config.keys[0], KEYS1);
        SetKeys(&config.keys[1], Keys2());
    }
    // The next step's inputs; false after the last frame.
    bool Next(SimInput inputs[2]) {
        if (frame_ == scenario_.pauseAt && !pausedStep_) {
            pausedStep_ = true;
            inputs[0] = inputs[1] = SimInput{};
            inputs[0].buttons = SIM_BUTTON_PAUSE;
            for (int pass = 0; pass < PAUSE_PASSES; ++pass) player1_.Next();
            return true;
        }
        if (frame_ > JOURNAL_FRAMES) return false;
        const Held held1 = player1_.Next();
        const Held held2 = player2_.Next();
        uint8_t keys[256] = {};
        for (int b = 0; b < 9; ++b)
            if (held1.bindings & (1u << b)) keys[KEYS1[b]] = 0x80;
        if (held1.damageKey) keys[37] = 0x80;
        if (scenario_.playMode == PLAYMODE_LOCAL)
            for (int b = 0; b < 9; ++b)
                if (held2.bindings & (1u << b)) keys[Keys2()[b]] = 0x80;
        inputs[0] = InputOf(keys, KEYS1, held1);
        inputs[1] = InputOf(keys, Keys2(), Held{});
        inputs[1].buttons &= static_cast<uint16_t>(~SIM_BUTTON_DAMAGE);
        ++frame_;
        return true;
    }
    // The frame the last Next belonged to (a paused step shares the next one's).
    int Frame() const { return frame_ - 1; }

    SimConfig config;

private:
    const uint8_t* Keys2() const {
        return scenario_.playMode == PLAYMODE_COMPUTER ? KEYS2_COMPUTER : KEYS2_LOCAL;
    }
    Scenario scenario_;
    ScriptedPlayer player1_, player2_;
    int frame_ = 1;
    bool pausedStep_ = false;
};

// The state's hash every JOURNAL_EVERY frames of a scenario's whole match.
inline std::vector<uint64_t> PlayJournal(const Scenario& s) {
    JournalMatch match(s);
    SimState state;
    ResetSim(state, match.config, s.seed);
    std::vector<uint64_t> hashes;
    SimInput inputs[2];
    while (match.Next(inputs)) {
        const bool paused = (inputs[0].buttons & SIM_BUTTON_PAUSE) != 0;
        StepSim(state, match.config, inputs, nullptr);
        if (!paused && match.Frame() % JOURNAL_EVERY == 0) hashes.push_back(HashSimState(state));
    }
    return hashes;
}

}  // namespace journal
