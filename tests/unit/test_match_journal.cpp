// Whole matches played from scripts with a fixed seed, pinned by the hashes of
// the match every ten seconds: any change to what a frame does shows here.
#include <gtest/gtest.h>

#include <cstring>

#include "characters/characters.h"
#include "journal_script.h"
#include "match/sim.h"

namespace {

using namespace journal;

void SetKeys(KeyBindings* bindings, const uint8_t keys[9]) { std::memcpy(bindings, keys, 9); }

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

}  // namespace
