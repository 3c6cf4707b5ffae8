// The level meters of the fixture skin: the overlay's size along the meter's axis (read back
// and seen on the screen), the peak marker between its skin places, and the clip light, lit by
// a new clip count and, latched, kept lit until a real click turns it dark.
#include "ZIZizuzorir/Controls/LevelMeter.h"
#include "tests/ZIZizuzorir/Controls/AuxScene.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

class LevelMeterTest : public AuxScene
{
protected:
    void SetUp() override
    {
        AuxScene::SetUp();
        across = Get<LLevelMeter>("meterH");
        upright = Get<LLevelMeter>("meterV");
        ASSERT_TRUE(across && upright);
        // The recorder listens to the vertical meter's unlatch notification, the one whose names
        // the latch test reads.
        recorder->Register(upright, u"NID_CLIPLIGHT_UNLATCHED", 0);
    }

    RCPtr<LLevelMeter> across, upright;
};

TEST_F(LevelMeterTest, TheOverlaySizeIsTheLevelRoundedToWholePixels)
{
    // The expected sizes below depend on the direction: the level changes the width of one meter
    // and the height of the other.
    ASSERT_FALSE(across->IsVertical());
    ASSERT_TRUE(upright->IsVertical());
    struct Case
    {
        LLevelMeter* meter;
        const char* overlay;
        double level;
        double width, height; // 0: hidden
    };
    // The horizontal overlay grows with the level over 100 pixels: 0.004 gives 0.4, rounded to 0
    // and hidden, while 0.005 gives 0.5, rounded up to 1. The vertical one covers what the level
    // leaves free of 50 pixels: 0.4 leaves 0.6 × 50 = 30, and a full level leaves nothing.
    const Case cases[] = {
        {across.Get(), "meterH/activeOverlay", 0.004, 0, 0},  {across.Get(), "meterH/activeOverlay", 0.005, 1, 10},
        {across.Get(), "meterH/activeOverlay", 0.3, 30, 10},  {upright.Get(), "meterV/activeOverlay", 1.0, 0, 0},
        {upright.Get(), "meterV/activeOverlay", 0.0, 10, 50}, {upright.Get(), "meterV/activeOverlay", 0.4, 10, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.overlay << " at " << c.level);
        c.meter->SetLevels(c.level, 0);
        EXPECT_EQ(c.meter->GetValue(), c.level);
        RCPtr<LControl> overlay = input->Find(c.overlay);
        // An expected width of 0 stands for a hidden overlay, whose rectangle is then not looked
        // at.
        EXPECT_EQ(overlay->IsDisplayed(0), c.width != 0);
        if (c.width != 0)
        {
            EXPECT_EQ(overlay->GetRect().width, c.width);
            EXPECT_EQ(overlay->GetRect().height, c.height);
        }
    }
    // The last two of each: 30 pixels of the horizontal one, the top 30 of the vertical one.
    Image shot = Shot();
    EXPECT_TRUE(RegionIsColor(shot, {10, 90, 40, 100}, kRed));
    EXPECT_TRUE(RegionIsColor(shot, {40, 90, 50, 100}, kMidGrey));
    EXPECT_TRUE(RegionIsColor(shot, {120, 90, 130, 120}, kRed));
    // The lower 20 pixels, 0.4 of 50, stay uncovered and show the level.
    EXPECT_TRUE(RegionIsColor(shot, {120, 120, 130, 140}, kMidGrey));
}

TEST_F(LevelMeterTest, ThePeakMarkerLiesBetweenItsSkinPlaces)
{
    RCPtr<LControl> marker = input->Find("meterH/peakLo");
    across->SetLevels(0.3, 0.5);
    ASSERT_TRUE(marker->IsDisplayed(0));
    LayoutPosition position;
    LayoutSize size;
    marker->GetPlacement(0, position, size);
    EXPECT_EQ(position.absOffset, 40); // half of 90 - 10
    // The meter starts at x 10, so the offset of 40 puts the marker at 50.
    EXPECT_TRUE(RegionIsColor(Shot(), {50, 90, 52, 100}, kYellow));
    across->SetLevels(0.3, 0);
    EXPECT_FALSE(marker->IsDisplayed(0));
    // A value set by others hides it too.
    across->SetLevels(0.3, 0.5);
    across->SetValue(0.6);
    EXPECT_FALSE(marker->IsDisplayed(0));
    EXPECT_EQ(input->Find("meterH/activeOverlay")->GetRect().width, 60);
}

TEST_F(LevelMeterTest, WithoutAPeakPartTheMeterIgnoresThePeak)
{
    // The vertical meter has a "peakLo" but no "peakHi".
    upright->SetLevels(0.5, 0.7);
    // The level itself is still taken; just the peak has no effect.
    EXPECT_EQ(upright->GetValue(), 0.5);
    EXPECT_FALSE(input->Find("meterV/peakLo")->IsDisplayed(0));
}

TEST_F(LevelMeterTest, AnUnlatchedLightShowsANewClipCountForOneLevelOnly)
{
    // The third argument is the clip count; going from 0 to 1 lights the lamp.
    upright->SetLevel(0.5, 0, 1);
    EXPECT_TRUE(upright->IsClipLit());
    EXPECT_EQ(upright->GetClipCount(), 1);
    EXPECT_TRUE(RegionIsColor(Shot(), {130, 90, 140, 100}, kYellow));
    // A level that brings no new clip count turns the unlatched light dark again.
    upright->SetLevels(0.5, 0);
    EXPECT_FALSE(upright->IsClipLit());
    EXPECT_TRUE(RegionIsColor(Shot(), {130, 90, 140, 100}, kBlack));
}

TEST_F(LevelMeterTest, ALatchedLightStaysLitUntilClicked)
{
    ASSERT_EQ(upright->SetClipLatched(true), S_OK);
    // Latching a second time must not make a click report twice, which the single name expected
    // below confirms.
    ASSERT_EQ(upright->SetClipLatched(true), S_OK);
    upright->SetLevel(0.5, 0, 1);
    upright->SetLevels(0.4, 0);
    EXPECT_TRUE(upright->IsClipLit());
    ASSERT_TRUE(input->Click("meterV/clipButton"));
    EXPECT_FALSE(upright->IsClipLit());
    // Taking the names also empties the record, so the next check sees the second click alone.
    EXPECT_EQ(recorder->TakeNames(), std::vector<std::string>{"NID_CLIPLIGHT_UNLATCHED"});
    ASSERT_TRUE(input->Click("meterV/clipButton"));
    EXPECT_TRUE(recorder->TakeNames().empty()) << "a click on a dark light";

    // A count other than the last one is needed to light the lamp again, hence 2 here and 3
    // further down.
    upright->SetLevel(0.5, 0, 2);
    ASSERT_TRUE(upright->IsClipLit());
    ASSERT_EQ(upright->SetClipLatched(true), S_OK);
    EXPECT_FALSE(upright->IsClipLit()) << "latching turns the light dark first";
    ASSERT_EQ(upright->SetClipLatched(false), S_OK);
    upright->SetLevel(0.5, 0, 3);
    ASSERT_TRUE(input->Click("meterV/clipButton"));
    EXPECT_TRUE(upright->IsClipLit()) << "no click handler once unlatched";
    EXPECT_TRUE(recorder->TakeNames().empty());
}

TEST_F(LevelMeterTest, AMeterWithoutOverlayRefusesItsSkinAndDoesNothing)
{
    RCPtr<LLevelMeter> bare = Get<LLevelMeter>("bareMeter");
    ASSERT_TRUE(bare);
    bare->SetLevel(0.5, 0.5, 4);
    // The count of 4 handed in is not even stored, so the meter ignores the whole call.
    EXPECT_EQ(bare->GetClipCount(), 0);
    EXPECT_EQ(bare->SetClipLatched(true), E_FAIL);
    // The clip button is present in this skin, yet its value stays 0, which is dark.
    EXPECT_EQ(input->Find("bareMeter/clipButton")->GetValue(), 0);
}
}
