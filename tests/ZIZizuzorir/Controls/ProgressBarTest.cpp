// The progress bar of the fixture skin: the overlay's width and the percentage (read back and
// seen on the screen), the remaining time worded with the framework's strings, and the
// estimate from the average rate on the virtual clock.
#include "ZIZizuzorir/Controls/ProgressBar.h"
#include "tests/ZIZizuzorir/Controls/AuxScene.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

class ProgressBarTest : public AuxScene
{
protected:
    void SetUp() override
    {
        // The base class must build the scene first, because the bar is looked up in it. A missing
        // bar fails here and the test body does not run.
        AuxScene::SetUp();
        bar = Get<LProgressBar>("progress");
        ASSERT_TRUE(bar);
    }
    std::string TimeText() { return input->Find("progress/timeRemainingLabel")->GetText().ToNarrow().GetString(); }

    RCPtr<LProgressBar> bar;
};

TEST_F(ProgressBarTest, TheOverlayWidthAndThePercentFollowTheValue)
{
    RCPtr<LControl> overlay = input->Find("progress/activeOverlay");
    EXPECT_FALSE(overlay->IsDisplayed(0));
    EXPECT_FALSE(input->Find("progress/timeRemainingLabel")->IsDisplayed(0));
    bar->SetValue(0.5);
    EXPECT_EQ(bar->GetMappedValue(), 50);
    // The bar spans 10 to 210 in the window, so half of its 200 pixels is 100. The red and grey
    // regions below meet at 110.
    EXPECT_EQ(overlay->GetRect().width, 100);
    EXPECT_EQ(input->Find("progress/percentCompleteLabel")->GetText(), StringW(u"50"));
    Image shot = Shot();
    EXPECT_TRUE(RegionIsColor(shot, {10, 150, 110, 170}, kRed));
    EXPECT_TRUE(RegionIsColor(shot, {110, 150, 210, 170}, kMidGrey));
    // 0.002 of 200 pixels is 0.4, which gives no whole pixel, so the overlay is hidden again.
    bar->SetValue(0.002);
    EXPECT_FALSE(overlay->IsDisplayed(0));
    EXPECT_EQ(input->Find("progress/percentCompleteLabel")->GetText(), StringW(u"0"));
}

TEST_F(ProgressBarTest, TheRemainingTimeIsWordedInHoursMinutesAndSeconds)
{
    // Leading units that are zero are left out, but zeros after a larger unit stay. 7322 is 2 *
    // 3600 + 2 * 60 + 2. Only the number 1 takes the singular, and a negative time counts as 0.
    const std::pair<int32_t, const char*> cases[] = {
        {3661, "1 Hour 1 Minute 1 Second Remaining"},
        {3600, "1 Hour 0 Minutes 0 Seconds Remaining"},
        {7322, "2 Hours 2 Minutes 2 Seconds Remaining"},
        {59, "59 Seconds Remaining"},
        {60, "1 Minute 0 Seconds Remaining"},
        {0, "0 Seconds Remaining"},
        {-5, "0 Seconds Remaining"},
    };
    for (const auto& [seconds, text] : cases)
    {
        bar->SetRemainingTime(seconds);
        EXPECT_EQ(TimeText(), text) << seconds;
    }
    EXPECT_TRUE(input->Find("progress/timeRemainingLabel")->IsDisplayed(0));
}

TEST_F(ProgressBarTest, TheEstimateFollowsTheAverageRateUntilTheTaskEnds)
{
    bar->SetEstimating(true);
    input->Step(2000);
    bar->SetValue(0.25);
    // The time left is the time passed times the open part over the done part: 2 * 0.75 / 0.25 =
    // 6.
    EXPECT_EQ(TimeText(), "6 Seconds Remaining") << "a quarter in 2 seconds";
    input->Step(2000);
    bar->UpdateValueDisplay();
    EXPECT_EQ(TimeText(), "6 Seconds Remaining") << "no progress, no new estimate";
    bar->SetEstimating(true); // running already: not restarted
    // Six seconds have now passed since the first start, so 6 * 0.5 / 0.5 = 6. Had the second call
    // restarted the clock, the answer would be 2.
    input->Step(2000);
    bar->SetValue(0.5);
    EXPECT_EQ(TimeText(), "6 Seconds Remaining") << "half in 6 seconds";
    input->Step(2000);
    bar->SetValue(1.0);
    // Reaching 1.0 ends the estimate by itself, so the later step back to 0.5 gives no new text.
    EXPECT_FALSE(bar->IsEstimating());
    EXPECT_EQ(TimeText(), "0 Seconds Remaining");
    input->Step(2000);
    bar->SetValue(0.5);
    EXPECT_EQ(TimeText(), "0 Seconds Remaining") << "the last text stays";
}

TEST_F(ProgressBarTest, AnEstimateBeyondTheCounterIsHeldAtItsLargestValue)
{
    bar->SetEstimating(true);
    input->Step(2000);
    // 2 seconds for 1e-10 of the task means about 2e10 seconds left, more than a 32-bit counter
    // holds. The text is that of 2147483647 seconds.
    bar->SetValue(1e-10);
    EXPECT_EQ(TimeText(), "596523 Hours 14 Minutes 7 Seconds Remaining");
}

TEST_F(ProgressBarTest, ABarWithoutItsLabelsRefusesItsSkinAndDoesNothing)
{
    RCPtr<LProgressBar> bare = Get<LProgressBar>("bareProgress");
    ASSERT_TRUE(bare);
    // Even at half its value the bar leaves its overlay hidden, and the calls must simply return.
    bare->SetValue(0.5);
    bare->SetRemainingTime(10);
    EXPECT_FALSE(input->Find("bareProgress/activeOverlay")->IsDisplayed(0));
}
}
