// The computer opponent: regions and their keys, the decision timer, attacks.
#include <cstdlib>
#include <set>

#include "test_match_fixture.h"

namespace match_test {
namespace {

class MatchComputer : public MatchTest {
protected:
    void StartCase() override {
        MatchTest::StartCase();
        settings.playMode = PLAYMODE_COMPUTER;
        match.decisionTimer = 100.0f;  // no new choice unless a test wants one
        match.aiChoice = 0;
    }

    // Fighter 2's direction keys that are pressed, as "LRUD" letters, and
    // whether any other byte of input.keyState was written.
    static std::string Pressed(bool* strayKey) {
        const KeyBindings& k = fighter2.keys;
        std::string out;
        if (input.keyState[k.left]) out += 'L';
        if (input.keyState[k.right]) out += 'R';
        if (input.keyState[k.up]) out += 'U';
        if (input.keyState[k.down]) out += 'D';
        *strayKey = false;
        for (int code = 0; code < 256; ++code) {
            if (code == k.left || code == k.right || code == k.up || code == k.down) continue;
            if (input.keyState[code] != 0) *strayKey = true;
        }
        return out;
    }
};

TEST_F(MatchComputer, EachRegionPressesTowardOrAway) {
    struct Case {
        float x1, y1, x2, y2;
        const char* toward;
        const char* away;
    };
    // Fighter 2 at the origin unless said; fighter 1 around it, far enough
    // that no attack is tried.
    const Case cases[] = {
        {-0.5f, -0.5f, 0.0f, 0.0f, "LD", "RU"},   // 1 left and below
        {-0.5f, 0.5f, 0.0f, 0.0f, "LU", "RD"},    // 2 left and above
        {0.5f, -0.5f, 0.0f, 0.0f, "RD", "LU"},    // 3 right and below
        {0.5f, 0.5f, 0.0f, 0.0f, "RU", "LD"},     // 4 right and above
        {-0.5f, 0.0f, 0.5f, 0.0f, "L", "R"},      // 5 left, level (the match start)
        {-0.5f, 0.25f, 0.0f, 0.0f, "L", "R"},     // 5, on the edge of level
        {0.5f, -0.25f, 0.0f, 0.0f, "R", "L"},     // 6 right, level
        {0.1f, 0.5f, 0.0f, 0.0f, "U", "D"},       // 7 above, close
        {0.1f, -0.5f, 0.0f, 0.0f, "D", "U"},      // 8 below, close
        {0.2f, -0.5f, 0.0f, 0.0f, "D", "U"},      // 8, on the edge of close
        {0.0f, 0.0f, 0.0f, 0.0f, "", ""},         // same place: nothing at all
    };
    for (const Case& c : cases) {
        for (int choice : {1, -1, 0}) {
            StartCase();
            SCOPED_TRACE(testing::Message() << "fighter 1 at (" << c.x1 << ", " << c.y1
                                            << "), fighter 2 at (" << c.x2 << ", " << c.y2
                                            << "), choice " << choice);
            PlaceFighter(&fighter1, c.x1, c.y1);
            PlaceFighter(&fighter2, c.x2, c.y2);
            match.aiChoice = choice;
            ComputerDecide();
            bool stray = false;
            const char* expected = choice == 1 ? c.toward : choice == -1 ? c.away : "";
            EXPECT_EQ(Pressed(&stray), expected);
            EXPECT_FALSE(stray);
            const bool samePlace = c.x1 == c.x2 && c.y1 == c.y2;
            // The timer runs on every call, holding included; no call, no tick.
            EXPECT_NEAR(match.decisionTimer, samePlace ? 100.0f : 100.0f - 0.01f, 1e-4f);
        }
    }
}

TEST_F(MatchComputer, PressedKeysMoveFighter2ThroughThePhysics) {
    match.aiChoice = 1;
    PlaceFighter(&fighter1, -0.5f, 0.0f);
    PlaceFighter(&fighter2, 0.5f, 0.0f);
    ComputerDecide();
    StepPhysics();
    EXPECT_NEAR(fighter2.velocityX, -settings.airControl, 1e-6f);
    EXPECT_EQ(fighter2.velocityY, 0.0f);
}

TEST_F(MatchComputer, TimerExpiryDrawsANewChoice) {
    // Approach (2 s) or retreat / hold (0.5 s); after an expiry in the middle
    // of an approach, the new choice acts in the same frame.
    std::set<int> seen;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        StartCase();
        std::srand(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PlaceFighter(&fighter1, -0.5f, 0.0f);  // region 5: toward is left, away right
        PlaceFighter(&fighter2, 0.5f, 0.0f);
        match.aiChoice = 1;
        match.decisionTimer = 0.005f;
        ComputerDecide();
        seen.insert(match.aiChoice);
        bool stray = false;
        const std::string keys = Pressed(&stray);
        EXPECT_FALSE(stray);
        switch (match.aiChoice) {
            case 1:
                EXPECT_EQ(match.decisionTimer, 2.0f);
                EXPECT_EQ(keys, "L");
                break;
            case -1:  // a second call: retreat pressed too, its tick taken
                EXPECT_NEAR(match.decisionTimer, 0.5f - 0.01f, 1e-6f);
                EXPECT_EQ(keys, "LR");
                break;
            case 0:
                EXPECT_NEAR(match.decisionTimer, 0.5f - 0.01f, 1e-6f);
                EXPECT_EQ(keys, "L");
                break;
            default:
                ADD_FAILURE() << "choice " << match.aiChoice;
        }
    }
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1}));
}

TEST_F(MatchComputer, AttacksOnlyWhenClose) {
    struct Case {
        const char* name;
        float x2, y2;     // fighter 1 at the origin
        uint32_t flags;   // fighter 2's clips
        int expectedClip; // -1: never attacks
    };
    constexpr uint32_t PLAIN = FLAG_ATTACK | FLAG_DAMAGE;
    const Case cases[] = {
        {"0.3 apart, level", 0.3f, 0.0f, ALL_CLIP_FLAGS, CLIP_ATTACKMED},
        {"0.3 apart, level, no ATTACKMED", 0.3f, 0.0f, PLAIN, CLIP_ATTACK},
        {"0.35 apart: out of reach", 0.35f, 0.0f, ALL_CLIP_FLAGS, -1},
        {"fighter 1 off to the side and below", 0.2f, 0.15f, ALL_CLIP_FLAGS, CLIP_ATTACKLOW},
        {"below, no ATTACKLOW", 0.2f, 0.15f, PLAIN, CLIP_ATTACK},
        {"fighter 1 off to the side and above", -0.2f, -0.15f, ALL_CLIP_FLAGS, CLIP_ATTACKHIGH},
        {"above, no ATTACKHIGH", -0.2f, -0.15f, PLAIN, CLIP_ATTACK},
        {"straight above: no attack fits", 0.0f, -0.2f, ALL_CLIP_FLAGS, -1},
        {"in line and level: no attack fits", 0.0f, 0.05f, ALL_CLIP_FLAGS, -1},
        {"no attack clip at all", 0.3f, 0.0f, FLAG_DAMAGE, -1},
    };
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(c.name);
        std::srand(3);
        GiveTestCharacter(&fighter2, 1, STANDARD_BOX, c.flags);
        PlaceFighter(&fighter1, 0.0f, 0.0f);
        PlaceFighter(&fighter2, c.x2, c.y2);
        int attacks = 0;
        const int calls = 2000;
        for (int call = 0; call < calls; ++call) {
            fighter2.clipIndex = CLIP_DEFAULT;
            ComputerDecide();
            if (fighter2.clipIndex == CLIP_DEFAULT) continue;
            ++attacks;
            EXPECT_EQ(int(fighter2.clipIndex), c.expectedClip);
        }
        if (c.expectedClip < 0) {
            EXPECT_EQ(attacks, 0);
        } else {  // 8 in 100
            EXPECT_GT(attacks, calls * 4 / 100);
            EXPECT_LT(attacks, calls * 12 / 100);
        }
    }
}

TEST_F(MatchComputer, AttackCutsShortAnyClipAndPicksASound) {
    PlatSegment* sounds[] = {FakeSegment(7), FakeSegment(8)};
    struct Case {
        int playSound;
        bool hasSounds;
        bool expectSound;
    };
    const Case cases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
    for (const Case& c : cases) {
        StartCase();
        SCOPED_TRACE(testing::Message() << "sound " << c.playSound << ", lists " << c.hasSounds);
        settings.playSound = c.playSound;
        if (c.hasSounds) Sounds(fighter2, SOUND_ATTACK).assign(sounds, sounds + 2);
        PlaceFighter(&fighter1, 0.0f, 0.0f);
        PlaceFighter(&fighter2, 0.3f, 0.0f);
        std::srand(5);
        bool attacked = false;
        for (int call = 0; call < 1000 && !attacked; ++call) {
            fighter2.clipIndex = CLIP_DAMAGE;
            ComputerDecide();
            attacked = fighter2.clipIndex == uint32_t(CLIP_ATTACKMED);
            if (!attacked) {
                EXPECT_EQ(fighter2.pendingSound, nullptr);
            }
        }
        ASSERT_TRUE(attacked);
        if (c.expectSound) {
            EXPECT_TRUE(fighter2.pendingSound == sounds[0] || fighter2.pendingSound == sounds[1]);
        } else {
            EXPECT_EQ(fighter2.pendingSound, nullptr);
        }
    }
}

}  // namespace
}  // namespace match_test
