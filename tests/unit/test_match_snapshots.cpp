// Saving and restoring the match: the plain copy, the canonical bytes and
// their hash, and the synctest: whole matches stepped back and again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "../golden/journal_script.h"

namespace {

using namespace journal;

std::vector<uint8_t> Bytes(const SimState& state) {
    std::vector<uint8_t> bytes(SimStateBytes());
    WriteSimState(state, bytes.data());
    return bytes;
}

// A state from the middle of a scripted match: every field has been moved.
SimState MidMatch(const Scenario& s, int steps) {
    JournalMatch match(s);
    SimState state;
    ResetSim(state, match.config, s.seed);
    SimInput inputs[2];
    for (int n = 0; n < steps && match.Next(inputs); ++n) StepSim(state, match.config, inputs, nullptr);
    return state;
}

TEST(MatchSnapshots, InputsAreSixLittleEndianBytes) {
    struct Case {
        SimInput input;
        uint8_t bytes[SIM_INPUT_BYTES];
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {{SIM_BUTTON_UP | SIM_BUTTON_ATTACKHIGH, 1, -1}, {0x01, 0x01, 0x01, 0x00, 0xFF, 0xFF}},
        {{SIM_BUTTON_PAUSE, -32768, 32767}, {0x00, 0x08, 0x00, 0x80, 0xFF, 0x7F}},
        {{0xFFFF, 300, -300}, {0xFF, 0xFF, 0x2C, 0x01, 0xD4, 0xFE}},
    };
    for (const Case& c : cases) {
        uint8_t out[SIM_INPUT_BYTES];
        WriteSimInput(c.input, out);
        EXPECT_EQ(std::memcmp(out, c.bytes, SIM_INPUT_BYTES), 0) << c.input.buttons;
        EXPECT_EQ(ReadSimInput(c.bytes), c.input);
    }
}

TEST(MatchSnapshots, TheCanonicalFormReadsBackToTheSameState) {
    const SimState state = MidMatch(SCENARIOS[2], 2000);
    const std::vector<uint8_t> bytes = Bytes(state);
    SimState read;
    ASSERT_TRUE(ReadSimState(bytes.data(), bytes.size(), read));
    EXPECT_EQ(Bytes(read), bytes);
    EXPECT_EQ(HashSimState(read), HashSimState(state));
    // What the state is, not padding or reserved bytes, makes the hash.
    SimState padded = state;
    padded.reserved[0] = 7;
    padded.fighters[1].reserved = 9;
    EXPECT_EQ(HashSimState(padded), HashSimState(state));
    // The fields that only the generator or the frame count tell apart still do.
    SimState other = state;
    ++other.rng;
    EXPECT_NE(HashSimState(other), HashSimState(state));
    other = state;
    other.fighters[1].boxMirrored ^= 1;
    EXPECT_NE(HashSimState(other), HashSimState(state));
}

TEST(MatchSnapshots, ReadingRefusesWhatIsNoState) {
    const SimState state = MidMatch(SCENARIOS[0], 700);
    const std::vector<uint8_t> good = Bytes(state);
    SimState out = MidMatch(SCENARIOS[1], 10);
    const std::vector<uint8_t> before = Bytes(out);
    EXPECT_FALSE(ReadSimState(good.data(), good.size() - 1, out));
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(ReadSimState(longer.data(), longer.size(), out));
    EXPECT_FALSE(ReadSimState(nullptr, good.size(), out));

    // Each field at an offset of its own in the canonical form, spoilt.
    struct Case {
        const char* name;
        size_t offset;  // in the canonical bytes
        uint32_t value;
        int bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    const uint32_t infBits = 0x7F800000u;
    // A fighter is 47 bytes, an obstacle 12; the times follow the obstacles.
    constexpr size_t FIGHTER = 47, OBSTACLES = 2 * FIGHTER, TIMES = OBSTACLES + 12 * SIM_OBSTACLES;
    const Case cases[] = {
        {"fighter 1's place is no number", 0, nanBits, 4},
        {"fighter 2's health is infinite", FIGHTER + 16, infBits, 4},
        {"a clip past the last", 20, CLIP_COUNT, 4},
        {"a facing that is no yes or no", 28, 2, 1},
        {"a box of a clip past the last", 31, 6, 4},
        {"a shown clip below nothing", 39, 0xFFFFFFFEu, 4},
        {"fighter 2's shown clip past the last", FIGHTER + 39, CLIP_COUNT, 4},
        {"an obstacle at no place", OBSTACLES + 12 * 5 + 4, nanBits, 4},
        {"a match time that is no number", TIMES, nanBits, 4},
        {"a computer's choice of 2", TIMES + 24, 2, 4},
        {"a paused flag of 255", good.size() - 1, 255, 1},
    };
    ASSERT_EQ(good.size(), TIMES + 40 + 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < c.bytes; ++i) bad[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        EXPECT_FALSE(ReadSimState(bad.data(), bad.size(), out));
        EXPECT_EQ(Bytes(out), before) << "a refused read leaves the state as it was";
    }
}

TEST(MatchSnapshots, PackHashesFollowTheSimulationDataAlone) {
    Pack a(FullShapes(), 0.0f), b(FullShapes(), 0.0f), c(FullShapes(), 0.01f), d(PartShapes(), 0.0f);
    EXPECT_EQ(HashPackSimData(a.character), HashPackSimData(b.character));
    EXPECT_NE(HashPackSimData(a.character), HashPackSimData(c.character));
    EXPECT_NE(HashPackSimData(a.character), HashPackSimData(d.character));
    // Pictures and sounds are no part of it.
    b.character.sounds[SOUND_TAUNT].segments.push_back(reinterpret_cast<PlatSegment*>(&b));
    b.character.clips[CLIP_DEFAULT]->textures.push_back(reinterpret_cast<PlatTexture*>(&b));
    EXPECT_EQ(HashPackSimData(a.character), HashPackSimData(b.character));
    b.character.clips[CLIP_ATTACK]->frameTime *= 2.0f;
    EXPECT_NE(HashPackSimData(a.character), HashPackSimData(b.character));
}

// Every step: saved, stepped, and stepped again from each of the eight saves
// before it, with the same inputs: the same state each time. Packs with
// sounds and without (sound on and off) play the same match.
TEST(MatchSynctest, EveryStepReplaysFromEachOfTheLastEightSaves) {
    constexpr int DEPTH = 8;
    static PlatSegment* const someSound = reinterpret_cast<PlatSegment*>(&FullPack());
    for (bool sound : {false, true}) {
        for (Pack* p : {&FullPack(), &PartPack()})
            for (SoundList& list : p->character.sounds) list.segments.assign(sound ? 2 : 0, someSound);
        for (const Scenario& s : SCENARIOS) {
            SCOPED_TRACE(testing::Message() << s.name << (sound ? ", sound on" : ", sound off"));
            JournalMatch match(s);
            SimState state;
            ResetSim(state, match.config, s.seed);
            SimState saves[DEPTH + 1];
            SimInput inputs[DEPTH + 1][2];
            std::vector<uint64_t> hashes;
            int steps = 0;
            SimInput now[2];
            while (match.Next(now)) {
                const int slot = steps % (DEPTH + 1);
                saves[slot] = state;  // the save: a plain copy
                inputs[slot][0] = now[0];
                inputs[slot][1] = now[1];
                StepSim(state, match.config, now, nullptr);
                ++steps;
                const uint64_t hash = HashSimState(state);
                for (int k = 1; k <= DEPTH && k <= steps; ++k) {
                    SimState again = saves[(steps - k) % (DEPTH + 1)];  // the restore
                    for (int n = steps - k; n < steps; ++n)
                        StepSim(again, match.config, inputs[n % (DEPTH + 1)], nullptr);
                    ASSERT_EQ(HashSimState(again), hash) << "step " << steps << ", " << k << " back";
                }
                const bool paused = (now[0].buttons & SIM_BUTTON_PAUSE) != 0;
                if (!paused && match.Frame() % JOURNAL_EVERY == 0) hashes.push_back(hash);
            }
            // Sound or not, the pinned match.
            const std::vector<uint64_t> pinned = PlayJournal(s);
            ASSERT_EQ(hashes.size(), pinned.size());
            EXPECT_EQ(hashes, pinned);
        }
    }
    for (Pack* p : {&FullPack(), &PartPack()})
        for (SoundList& list : p->character.sounds) list.segments.clear();
}

}  // namespace
