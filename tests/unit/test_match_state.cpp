// Start-up values of the match state and the box orientation helpers.
#include "test_match_fixture.h"

namespace match_test {
namespace {

TEST(MatchState, StartupValuesUndoAPlayedMatch) {
    // Leave the state as a match would.
    fighter1.positionX = 0.7f;
    fighter2.velocityY = 3.0f;
    fighter2.keys.left = 9;
    match.backgroundScroll = 2.5f;
    match.mouseFighter = MouseFighter::Fighter2;
    fighter2.facingLeft = false;
    match.decisionTimer = -0.3f;
    match.aiChoice = -1;
    match.fighter2Active = true;
    fighter1.clipIndex = CLIP_DAMAGE;

    SetMatchStartupValues();
    EXPECT_EQ(fighter1.positionX, -0.5f);
    EXPECT_EQ(fighter2.positionX, 0.5f);
    EXPECT_EQ(fighter1.positionY, 0.0f);
    EXPECT_EQ(fighter2.velocityY, 0.0f);
    EXPECT_EQ(fighter2.keys.left, 0);  // filled later by the settings reader
    EXPECT_EQ(fighter1.clipIndex, 0u);
    EXPECT_EQ(match.backgroundScroll, 0.0f);
    EXPECT_EQ(backgroundWidth, 2.0f);
    EXPECT_EQ(backgroundHeight, 4.0f);
    EXPECT_EQ(fighterWidth, 0.5f);
    EXPECT_EQ(fighterHeight, 0.5f);
    EXPECT_EQ(match.mouseFighter, MouseFighter::Fighter1);
    EXPECT_FALSE(fighter1.facingLeft);
    EXPECT_TRUE(fighter2.facingLeft);
    EXPECT_EQ(match.decisionTimer, 2.0f);
    EXPECT_EQ(match.aiChoice, 0);
    EXPECT_FALSE(match.fighter2Active);
    // Fighter 2 is ready for the physics before it has a character.
    ASSERT_NE(ClipOf(fighter2, CLIP_DEFAULT), nullptr);
    EXPECT_EQ(fighter2.currentBox, ClipOf(fighter2, CLIP_DEFAULT)->activeBoxes);
    EXPECT_EQ(ShownTexture(fighter2), nullptr);
    EXPECT_EQ(fighter1.character, nullptr);
}

TEST(MatchState, BoxOrientationCoversEveryClipAndToleratesNone) {
    Fighter f{};
    ChooseBoxOrientation(&f, true);  // no character: no box, no fault
    EXPECT_EQ(f.currentBox, nullptr);

    f.facingLeft = true;
    GiveTestCharacter(&f, 0, STANDARD_BOX, FLAG_ATTACK | FLAG_DAMAGE);
    // A character handed over takes the boxes of the fighter's facing.
    EXPECT_EQ(f.currentBox, ClipOf(f, CLIP_DEFAULT)->mirroredBoxes.data());
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as read");
        ChooseBoxOrientation(&f, mirrored);
        for (int clip : {CLIP_DEFAULT, CLIP_ATTACK, CLIP_DAMAGE}) {
            SCOPED_TRACE(testing::Message() << "clip " << clip);
            AnimationClip* c = ClipOf(f, clip);
            EXPECT_EQ(c->activeBoxes, mirrored ? c->mirroredBoxes.data() : c->boxes.data());
        }
        EXPECT_EQ(f.currentBox, ClipOf(f, CLIP_DEFAULT)->activeBoxes);
    }
    // SetClipOrientation leaves the frame's box for the next clip advance.
    const FrameBox* before = f.currentBox;
    SetClipOrientation(&f, false);
    EXPECT_EQ(f.currentBox, before);
    EXPECT_EQ(ClipOf(f, CLIP_ATTACK)->activeBoxes, ClipOf(f, CLIP_ATTACK)->boxes.data());
}

}  // namespace
}  // namespace match_test
