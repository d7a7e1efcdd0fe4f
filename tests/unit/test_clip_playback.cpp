// Clip playback over time, on clips made by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "characters/characters.h"
#include "input/input.h"
#include "match/match_state.h"
#include "settings/settings.h"

namespace {

constexpr uint32_t INF = 0xFFFFFFFFu;

class ClipPlayback : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { FreeClips(); }
    // Back to a fighter with an empty character and no keys held.
    void Reset() {
        FreeClips();
        input = Input{};
        settings.playSound = 0;
        character_ = Character{};
        fighter_ = Fighter{};
        fighter_.character = &character_;
        fighter_.keys = KeyBindings{10, 11, 12, 13, 14, 15, 16, 17, 18};
    }
    void FreeClips() {
        for (AnimationClip*& clip : character_.clips) {
            delete clip;
            clip = nullptr;
        }
    }
    // A clip of `frames` frames; frame i's body box starts at i / 100, so the
    // box in use tells the frame. Boxes facing right are chosen.
    AnimationClip* Give(int index, uint32_t frames, float frameTime, uint32_t loops) {
        AnimationClip* clip = new AnimationClip();
        clip->frameCount = frames;
        clip->frameTime = frameTime;
        clip->loopCount = loops;
        clip->boxes.resize(frames);
        clip->mirroredBoxes.resize(frames);
        for (uint32_t i = 0; i < frames; ++i) clip->boxes[i].bodyX1 = i / 100.0f;
        clip->textures.assign(frames, nullptr);
        clip->activeBoxes = clip->boxes.data();
        delete character_.clips[index];
        character_.clips[index] = clip;
        return clip;
    }
    // Index of the frame now shown in clip `index`, or -1 when another clip's.
    int Frame(int index) const {
        const AnimationClip* clip = character_.clips[index];
        if (!fighter_.currentBox || fighter_.currentBox < clip->boxes.data() ||
            fighter_.currentBox >= clip->boxes.data() + clip->boxes.size()) {
            return -1;
        }
        // The texture drawn is the same frame's.
        EXPECT_EQ(fighter_.shownClip, index);
        EXPECT_EQ(fighter_.shownFrame, static_cast<uint32_t>(fighter_.currentBox - clip->boxes.data()));
        return static_cast<int>(fighter_.currentBox - clip->boxes.data());
    }
    uint32_t Advance(float t) {
        fighter_.clipIndex = AdvanceClip(&fighter_, t);
        return fighter_.clipIndex;
    }
    Character character_{};
    Fighter fighter_{};
};

TEST_F(ClipPlayback, EndlessDefaultClipCyclesItsFramesAndNeverRestarts) {
    Give(CLIP_DEFAULT, 4, 0.1f, INF);
    struct Step {
        float t;
        int frame;  // -2: any frame of clip 0
    };
    const Step steps[] = {{0.0f, 0}, {0.15f, 1}, {0.25f, 2}, {0.35f, 3}, {0.45f, 0},
                          {0.65f, 2}, {1000.05f, 0}, {1.0e6f, -2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.t);
        EXPECT_EQ(Advance(step.t), 0u);
        if (step.frame != -2) {
            EXPECT_EQ(Frame(CLIP_DEFAULT), step.frame);
        }
        EXPECT_GE(Frame(CLIP_DEFAULT), 0);
        EXPECT_EQ(fighter_.clipStartTime, 0.0f);
    }
}

TEST_F(ClipPlayback, FiniteClipsReturnToTheDefaultClipAtTheirEnd) {
    Give(CLIP_DEFAULT, 2, 0.5f, INF);
    struct Case {
        const char* what;
        uint32_t frames;
        float frameTime;
        uint32_t loops;
        float start, t;
        bool ended;
        int frame;  // of the attack clip while it plays
    };
    const Case cases[] = {
        {"loopCount 0 ends at once", 3, 0.1f, 0, 2.0f, 2.0f, true, 0},
        {"one frame, inside its pass", 1, 0.2f, 1, 2.0f, 2.19f, false, 0},
        {"one frame, at its end", 1, 0.2f, 1, 2.0f, 2.2f, true, 0},
        {"second pass runs", 3, 0.1f, 2, 2.0f, 2.45f, false, 1},
        {"after both passes", 3, 0.1f, 2, 2.0f, 2.61f, true, 0},
        // A clock restart can put t before the start: frame 0, not a wild index.
        {"time before the start", 3, 0.1f, 1, 2.0f, 1.5f, false, 0},
        {"zero frame time", 3, 0.0f, 1, 2.0f, 1.5f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Give(CLIP_ATTACK, c.frames, c.frameTime, c.loops);
        fighter_.clipIndex = CLIP_ATTACK;
        fighter_.clipStartTime = c.start;
        uint32_t result = Advance(c.t);
        if (c.ended) {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(fighter_.clipStartTime, c.t);
            EXPECT_EQ(Frame(CLIP_DEFAULT), 0);
        } else {
            EXPECT_EQ(result, static_cast<uint32_t>(CLIP_ATTACK));
            EXPECT_EQ(fighter_.clipStartTime, c.start);
            EXPECT_EQ(Frame(CLIP_ATTACK), c.frame);
        }
    }
}

TEST_F(ClipPlayback, AttackTimedFromTheLastRestartOfTheDefaultClip) {
    Give(CLIP_DEFAULT, 1, 1.0f, 1);  // one pass of 1 s: restarts every second
    Give(CLIP_ATTACKHIGH, 3, 0.1f, 1);
    character_.clipFlags = FLAG_ATTACKHIGH;

    EXPECT_EQ(Advance(1.0f), 0u);  // the restart
    EXPECT_EQ(fighter_.clipStartTime, 1.0f);
    SetClipIfPresent(&fighter_, CLIP_ATTACKHIGH);
    ASSERT_EQ(fighter_.clipIndex, static_cast<uint32_t>(CLIP_ATTACKHIGH));
    EXPECT_EQ(Advance(1.05f), static_cast<uint32_t>(CLIP_ATTACKHIGH));
    EXPECT_EQ(Frame(CLIP_ATTACKHIGH), 0);
    EXPECT_EQ(Advance(1.15f), static_cast<uint32_t>(CLIP_ATTACKHIGH));
    EXPECT_EQ(Frame(CLIP_ATTACKHIGH), 1);
    EXPECT_EQ(Advance(1.25f), static_cast<uint32_t>(CLIP_ATTACKHIGH));
    EXPECT_EQ(Frame(CLIP_ATTACKHIGH), 2);
    EXPECT_EQ(Advance(1.31f), 0u);
    EXPECT_EQ(fighter_.clipStartTime, 1.31f);

    // Requested half a second after a restart: its end is already behind.
    EXPECT_EQ(Advance(2.4f), 0u);
    EXPECT_EQ(fighter_.clipStartTime, 2.4f);
    SetClipIfPresent(&fighter_, CLIP_ATTACKHIGH);
    ASSERT_EQ(fighter_.clipIndex, static_cast<uint32_t>(CLIP_ATTACKHIGH));
    EXPECT_EQ(Advance(2.9f), 0u);
    EXPECT_EQ(Frame(CLIP_DEFAULT), 0);
}

TEST_F(ClipPlayback, ACurrentClipThatDoesNotExistPlaysAsTheDefaultClip) {
    Give(CLIP_DEFAULT, 2, 0.5f, INF);
    for (uint32_t index : {3u, 6u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        fighter_.clipIndex = index;
        EXPECT_EQ(Advance(0.6f), 0u);
        EXPECT_EQ(Frame(CLIP_DEFAULT), 1);
    }
    // No orientation chosen yet: no box, and no pointer past a null array.
    character_.clips[CLIP_DEFAULT]->activeBoxes = nullptr;
    EXPECT_EQ(Advance(0.6f), 0u);
    EXPECT_EQ(fighter_.currentBox, nullptr);
    // No clip at all (a record without a character) is left as it is.
    delete character_.clips[CLIP_DEFAULT];
    character_.clips[CLIP_DEFAULT] = nullptr;
    EXPECT_EQ(Advance(0.6f), 0u);
}

}  // namespace
