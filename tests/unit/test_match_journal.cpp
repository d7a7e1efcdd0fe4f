// Whole matches played from scripts with a fixed seed, pinned by the hashes of
// the match every ten seconds: any change to what a frame does shows here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "characters/characters.h"
#include "input/input.h"
#include "journal_script.h"
#include "match/match.h"
#include "match/match_state.h"
#include "match/sim.h"
#include "platform/stub/stub.h"
#include "settings/settings.h"
#include "shell/clock.h"
#include "shell/pause.h"

namespace {

using namespace journal;

// Which clip, frame and orientation a fighter's box pointer stands for.
void FindBox(const Fighter& f, PinnedFighter* pinned) {
    pinned->boxClip = -1;
    pinned->boxFrame = 0;
    pinned->boxMirrored = false;
    if (f.currentBox == nullptr || f.character == nullptr) return;
    for (int c = 0; c < CLIP_COUNT; ++c) {
        const AnimationClip* clip = f.character->clips[c];
        if (clip == nullptr) continue;
        for (int mirrored = 0; mirrored < 2; ++mirrored) {
            const std::vector<FrameBox>& boxes = mirrored ? clip->mirroredBoxes : clip->boxes;
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (&boxes[i] != f.currentBox) continue;
                pinned->boxClip = c;
                pinned->boxFrame = static_cast<uint32_t>(i);
                pinned->boxMirrored = mirrored != 0;
                return;
            }
        }
    }
}

PinnedFighter Pin(const Fighter& f) {
    PinnedFighter p{f.positionX, f.positionY, f.velocityX, f.velocityY, f.health, f.clipStartTime,
                    f.clipIndex, f.facingLeft, f.shownClip, f.shownFrame, -1, 0, false};
    FindBox(f, &p);
    return p;
}

uint64_t HashMatch() {
    FieldHash h;
    HashFighter(h, Pin(fighter1));
    HashFighter(h, Pin(fighter2));
    for (const Obstacle& o : match.obstacles) h.Float(o.positionX), h.Float(o.positionY);
    h.Float(match.currentTime), h.Float(match.previousTime), h.Float(match.lastSpawnTime);
    h.Float(match.backgroundScroll), h.Float(match.decisionTimer);
    h.Word(static_cast<uint32_t>(match.aiChoice));
    return h.Value();
}

void PressHeld(const Held& held, const uint8_t keys[9], bool withDamageKey) {
    for (int b = 0; b < 9; ++b)
        if (held.bindings & (1u << b)) input.keyState[keys[b]] = 0x80;
    if (withDamageKey && held.damageKey) input.keyState[37] = 0x80;
}

void SetKeys(KeyBindings* bindings, const uint8_t keys[9]) {
    std::memcpy(bindings, keys, 9);
}

std::vector<uint64_t> PlayJournal(const Scenario& s) {
    StubReset();
    StartClock();
    SetMatchStartupValues();
    input = Input{};
    paused = 0;
    settings.gravity = 2.45f;
    settings.airControl = 0.5f;
    settings.playSound = 0;
    settings.playMode = s.playMode;
    SetKeys(&fighter1.keys, KEYS1);
    SetKeys(&fighter2.keys, s.playMode == PLAYMODE_COMPUTER ? KEYS2_COMPUTER : KEYS2_LOCAL);
    static Pack* full = new Pack(FullShapes(), 0.0f);
    static Pack* part = new Pack(PartShapes(), 0.1f);
    // Both packs as a fresh load leaves them.
    for (Pack* p : {full, part})
        for (AnimationClip* c : p->character.clips)
            if (c) c->activeBoxes = c->boxes.data();
    GiveCharacter(&fighter1, &full->character);
    GiveCharacter(&fighter2, s.samePack ? &full->character : &part->character);
    match.fighter2Active = true;
    // The match reset.
    match.currentTime = 0.0f;
    match.spawnInterval = 1.0f;
    match.lastSpawnTime = 3.0f;
    fighter1.health = fighter2.health = 100.0f;
    for (Obstacle& slot : match.obstacles) slot = Obstacle{FREE_SLOT, FREE_SLOT, OBSTACLE_HALF_SIZE};
    std::srand(static_cast<unsigned>(s.seed));

    ScriptedPlayer player1(s.seed * 2 + 1, true);
    ScriptedPlayer player2(s.seed * 2 + 2, false);
    std::vector<uint64_t> hashes;
    for (int frame = 1; frame <= JOURNAL_FRAMES; ++frame) {
        if (frame == s.pauseAt) {
            SetPaused(1);
            for (int pass = 0; pass < PAUSE_PASSES; ++pass) player1.Next();
            SetPaused(0);
        }
        const Held held1 = player1.Next();
        const Held held2 = player2.Next();
        std::memset(input.keyState, 0, sizeof input.keyState);
        PressHeld(held1, KEYS1, true);
        if (s.playMode == PLAYMODE_LOCAL) PressHeld(held2, KEYS2_LOCAL, false);
        input.mouseState = PlatMouseState{};
        input.mouseState.lX = held1.mouseDx;
        input.mouseState.lY = held1.mouseDy;
        for (int b = 0; b < 3; ++b)
            if (held1.mouseButtons & (1u << b)) input.mouseState.rgbButtons[b] = 0x80;
        match.previousTime = match.currentTime;
        match.currentTime = match.currentTime + 1.0f / 60.0f;
        UpdateFrame();
        if (frame % JOURNAL_EVERY == 0) hashes.push_back(HashMatch());
    }
    return hashes;
}

// The hashes every ten seconds of each scenario, in SCENARIOS order.
const uint64_t PINNED[][JOURNAL_FRAMES / JOURNAL_EVERY] = {
    {0xc108aa21dfdb8484ull, 0xe02dc3c1f8a4789bull, 0x6296a9f15115f755ull,
     0x39c939ef9855f964ull, 0xff7210ff47c33b26ull, 0x770e3b7a58534c50ull},
    {0x933266f866fdac21ull, 0x283944e0ee59b1ffull, 0x2a6d4d300ea082b0ull,
     0x80524886c1434e44ull, 0x8fad7a67f6f8299bull, 0xbba74aa6defb4b9dull},
    {0xa8a34121d2a06713ull, 0x39d39c19ae52e61bull, 0xb96c94f5638bb4baull,
     0x8b7806f230361675ull, 0x7e4bf3486ae6fda9ull, 0x39951ba8f39f8157ull},
    {0x888bcb167d0b3588ull, 0x4814387c79b2ac68ull, 0xc969d40901128bebull,
     0x64f17e0b519f7321ull, 0x81c646c98b780e42ull, 0x7a6b8f742e81b257ull},
};

// As the game reads the keyboard: a key held is held for every binding it
// has, whoever's.
SimInput InputOf(const uint8_t keys[256], const uint8_t bindings[9], const Held& mouse) {
    SimInput input;
    for (int b = 0; b < 9; ++b)
        if (keys[bindings[b]]) input.buttons |= static_cast<uint16_t>(1u << b);
    if (keys[37]) input.buttons |= SIM_BUTTON_DAMAGE;
    const Held& held = mouse;
    input.mouseDx = held.mouseDx;
    input.mouseDy = held.mouseDy;
    if (held.mouseButtons) input.buttons |= SIM_BUTTON_MOUSE;
    if (held.mouseButtons & 1) input.buttons |= SIM_BUTTON_MOUSE_LEFT;
    if (held.mouseButtons & 2) input.buttons |= SIM_BUTTON_MOUSE_RIGHT;
    if (held.mouseButtons & 4) input.buttons |= SIM_BUTTON_MOUSE_MIDDLE;
    return input;
}

std::vector<uint64_t> PlaySimJournal(const Scenario& s) {
    static Pack* full = new Pack(FullShapes(), 0.0f);
    static Pack* part = new Pack(PartShapes(), 0.1f);
    SimConfig config;
    config.gravity = 2.45f;
    config.airControl = 0.5f;
    config.playMode = s.playMode;
    config.packs[0] = &full->character;
    config.packs[1] = s.samePack ? &full->character : &part->character;
    SetKeys(&config.keys[0], KEYS1);
    SetKeys(&config.keys[1], s.playMode == PLAYMODE_COMPUTER ? KEYS2_COMPUTER : KEYS2_LOCAL);
    SimState state;
    ResetSim(state, config, s.seed);

    ScriptedPlayer player1(s.seed * 2 + 1, true);
    ScriptedPlayer player2(s.seed * 2 + 2, false);
    std::vector<uint64_t> hashes;
    for (int frame = 1; frame <= JOURNAL_FRAMES; ++frame) {
        if (frame == s.pauseAt) {
            SimInput paused[2];
            paused[0].buttons = SIM_BUTTON_PAUSE;
            StepSim(state, config, paused, nullptr);
            for (int pass = 0; pass < PAUSE_PASSES; ++pass) player1.Next();
        }
        const Held held1 = player1.Next();
        const Held held2 = player2.Next();
        uint8_t keys[256] = {};
        for (int b = 0; b < 9; ++b)
            if (held1.bindings & (1u << b)) keys[KEYS1[b]] = 0x80;
        if (held1.damageKey) keys[37] = 0x80;
        const uint8_t* keys2 = s.playMode == PLAYMODE_COMPUTER ? KEYS2_COMPUTER : KEYS2_LOCAL;
        if (s.playMode == PLAYMODE_LOCAL)
            for (int b = 0; b < 9; ++b)
                if (held2.bindings & (1u << b)) keys[keys2[b]] = 0x80;
        SimInput inputs[2] = {InputOf(keys, KEYS1, held1), InputOf(keys, keys2, Held{})};
        inputs[1].buttons &= static_cast<uint16_t>(~SIM_BUTTON_DAMAGE);
        StepSim(state, config, inputs, nullptr);
        if (frame % JOURNAL_EVERY == 0) hashes.push_back(HashSimState(state));
    }
    return hashes;
}

// The state's own hash every ten seconds of each scenario, in SCENARIOS
// order, on the match's own generator.
const uint64_t PINNED_STEP[][JOURNAL_FRAMES / JOURNAL_EVERY] = {
    {0xc779786f38e59503ull, 0x13ec65f100497ec9ull, 0xbfc260cf80269041ull,
     0xca99e18950cf7779ull, 0x3ce66cc06e414ae4ull, 0x6e13bc69ea0c1b97ull},
    {0xdbd173fb8458fa47ull, 0xdd4edf54d3c7286cull, 0x178b83a36b091e10ull,
     0x1ce4fcefadbc4c04ull, 0xe3225f01640a9200ull, 0xf1631988bc4af97aull},
    {0x3e9085800d740f9eull, 0xb2d3d1f82fd4d883ull, 0x599b8b9b253f48e9ull,
     0x037377510f60c2d6ull, 0xfa2d08c15f610480ull, 0x3b321c409c2c1a66ull},
    {0xe54a13c5b3906827ull, 0x661d0c67ce068695ull, 0x25473d4f68737d26ull,
     0xe9bbf9abf49a779bull, 0x19088b65c2625c3bull, 0x96b62055d2fff480ull},
};

TEST(MatchJournal, TheStepKeepsThePinnedHashes) {
    int n = 0;
    for (const Scenario& s : SCENARIOS) {
        SCOPED_TRACE(s.name);
        const std::vector<uint64_t> hashes = PlaySimJournal(s);
        ASSERT_EQ(hashes.size(), std::size(PINNED_STEP[n]));
        for (size_t i = 0; i < hashes.size(); ++i)
            EXPECT_EQ(hashes[i], PINNED_STEP[n][i]) << "at frame " << (i + 1) * JOURNAL_EVERY;
        ++n;
    }
}

TEST(MatchJournal, WholeMatchesKeepTheirPinnedHashes) {
    int n = 0;
    for (const Scenario& s : SCENARIOS) {
        SCOPED_TRACE(s.name);
        const std::vector<uint64_t> hashes = PlayJournal(s);
        ASSERT_EQ(hashes.size(), std::size(PINNED[n]));
        for (size_t i = 0; i < hashes.size(); ++i)
            EXPECT_EQ(hashes[i], PINNED[n][i]) << "at frame " << (i + 1) * JOURNAL_EVERY;
        ++n;
    }
}

}  // namespace
