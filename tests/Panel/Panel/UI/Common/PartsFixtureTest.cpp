// The sample-rate and buffer-size panels in a small fixture skin: rate buttons instead of a
// drop-down (a rate without a button reported to the user once, the buttons following the
// device's list, a click reported), and panels without any of their parts.
#include "Panel/Panel/UI/Common/BufferSizePanel.h"
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "tests/Panel/Panel/UI/Common/ScreenPanelScene.h"

namespace
{
using namespace ScreenPanelTests;

class RateButtonsTest : public ScreenPanelScene
{
protected:
    RateButtonsTest() : ScreenPanelScene(u"ratePanel") {}

    RCPtr<LButton> Button(const char* name) { return Get<LButton>(name); }
};

TEST_F(RateButtonsTest, TheButtonsFollowTheListAndARateWithoutOneIsReportedOnce)
{
    RCPtr<LSampleRatePanel> panel(dynamic_cast<LSampleRatePanel*>(top.Get()));
    ASSERT_TRUE(panel && panel->HasRateButtons());
    recorder->Listen(panel);
    RCPtr<LButton> low = Button("button44100"), high = Button("button48000");
    ASSERT_TRUE(low && high);
    EXPECT_TRUE(low->IsRadio() && high->IsRadio());

    ASSERT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, true), S_OK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, u"Rate Error");
    EXPECT_EQ(boxes[0].Text, u"The Sample Rate 96000.000000 is not supported.");
    EXPECT_EQ(boxes[0].Type, MB_ICONERROR);
    EXPECT_TRUE(high->IsOn());
    EXPECT_FALSE(low->IsOn());
    EXPECT_TRUE(low->IsEnabled(false) && high->IsEnabled(false));

    // Pinned: only the selected rate's button stays enabled; the box comes again per list.
    ASSERT_EQ(panel->SetRateList(RateArray({44100, 48000}), 0, false), S_OK);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(low->IsOn());
    EXPECT_FALSE(high->IsOn()) << "the radio sibling";
    EXPECT_TRUE(low->IsEnabled(false));
    EXPECT_FALSE(high->IsEnabled(false));

    // With buttons the clock never counts as external: the selected entry is the rate.
    panel->SetExternalClock(true);
    EXPECT_FALSE(panel->IsExternalClock());
    EXPECT_TRUE(recorder->Take().empty());

    ASSERT_EQ(panel->SetRateList(RateArray({44100, 48000}), 0, true), S_FALSE);
    ASSERT_TRUE(input->Click("button48000"));
    EXPECT_EQ(recorder->Take(), std::vector<double>{48000.0});
}

class EmptyRatePanelTest : public ScreenPanelScene
{
protected:
    EmptyRatePanelTest() : ScreenPanelScene(u"emptyRatePanel") {}
};

TEST_F(EmptyRatePanelTest, APanelWithoutDropDownAndButtonsCannotShowRates)
{
    RCPtr<LSampleRatePanel> panel(dynamic_cast<LSampleRatePanel*>(top.Get()));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->HasRateButtons());
    EXPECT_EQ(panel->SetRateList(RateArray({48000}), 0, true), E_NOTIMPL);
    EXPECT_EQ(panel->SetRateList(RateArray({48000}), 1, true), E_INVALIDARG);
    EXPECT_EQ(panel->SetSampleRate(44100.0), E_NOTIMPL);
    EXPECT_EQ(panel->GetSampleRate(), 44100.0) << "kept all the same";
}

class EmptyBufferPanelTest : public ScreenPanelScene
{
protected:
    EmptyBufferPanelTest() : ScreenPanelScene(u"emptyBufferPanel") {}
};

TEST_F(EmptyBufferPanelTest, APanelWithoutItsPartsIsMadeAndSkipsThem)
{
    RCPtr<LBufferSizePanel> panel(dynamic_cast<LBufferSizePanel*>(top.Get()));
    ASSERT_TRUE(panel) << "the missing parts are caught";
    EXPECT_EQ(panel->SetRange(IntList({64, 4096, 32})), S_OK);
    EXPECT_EQ(panel->SetBufferSize(100), S_OK);
    EXPECT_EQ(panel->GetPosition(), 2u);
}
}
