// Start-up values of the match state and the box orientation helpers.
#include "test_match_fixture.h"

namespace match_test {
namespace {

TEST(MatchState, StartupValuesUndoAPlayedMatch) {
    // Leave the state as a match would.
    fighter1.positionX = 0.7f;
    fighter2.velocityY = 3.0f;
    fighter2.keys.left = 9;
    backgroundScroll = 2.5f;
    backgroundHeight = 1.0f;
    mouseFighter = &fighter2;
    decisionTimer = -0.3f;
    aiChoice = -1;
    fighter2Active = 1;
    fighter1.clipIndex = CLIP_DAMAGE;

    SetMatchStartupValues();
    EXPECT_EQ(fighter1.positionX, -0.5f);
    EXPECT_EQ(fighter2.positionX, 0.5f);
    EXPECT_EQ(fighter1.positionY, 0.0f);
    EXPECT_EQ(fighter2.velocityY, 0.0f);
    EXPECT_EQ(fighter2.keys.left, 0);  // filled later by the settings reader
    EXPECT_EQ(fighter1.clipIndex, 0u);
    EXPECT_EQ(backgroundScroll, 0.0f);
    EXPECT_EQ(backgroundWidth, 2.0f);
    EXPECT_EQ(backgroundHeight, 4.0f);
    EXPECT_EQ(fighterWidth, 0.5f);
    EXPECT_EQ(fighterHeight, 0.5f);
    EXPECT_EQ(mouseFighter, &fighter1);
    EXPECT_EQ(decisionTimer, 2.0f);
    EXPECT_EQ(aiChoice, 0);
    EXPECT_EQ(fighter2Active.load(), 0);
    // Fighter 2 is ready for the physics before it has a character.
    ASSERT_NE(fighter2.clips[CLIP_DEFAULT], nullptr);
    EXPECT_EQ(fighter2.currentBox, fighter2.clips[CLIP_DEFAULT]->activeBoxes);
    EXPECT_EQ(fighter1.clips[CLIP_DEFAULT], nullptr);
}

TEST(MatchState, BoxOrientationCoversEveryClipAndToleratesNone) {
    Fighter f{};
    ChooseBoxOrientation(&f, true);  // no character: no box, no fault
    EXPECT_EQ(f.currentBox, nullptr);

    f.quad = &mirroredQuad;
    GiveCharacter(&f, 0, STANDARD_BOX, FLAG_ATTACK | FLAG_DAMAGE);
    for (bool mirrored : {false, true}) {
        ChooseBoxOrientation(&f, mirrored);
        for (int clip : {CLIP_DEFAULT, CLIP_ATTACK, CLIP_DAMAGE}) {
            AnimationClip* c = f.clips[clip];
            EXPECT_EQ(c->activeBoxes, mirrored ? c->mirroredBoxes.data() : c->boxes.data());
        }
        EXPECT_EQ(f.currentBox, f.clips[CLIP_DEFAULT]->activeBoxes);
    }
    // SetClipOrientation leaves the frame's box for the next clip advance.
    const FrameBox* before = f.currentBox;
    SetClipOrientation(&f, false);
    EXPECT_EQ(f.currentBox, before);
    EXPECT_EQ(f.clips[CLIP_ATTACK]->activeBoxes, f.clips[CLIP_ATTACK]->boxes.data());
}

}  // namespace
}  // namespace match_test
