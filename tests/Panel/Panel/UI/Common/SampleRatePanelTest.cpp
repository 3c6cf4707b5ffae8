// The sample-rate panel in the program's skin (a drop-down) and in a fixture with rate buttons:
// the device's list, selection and rate shown without being reported back, the user's pick
// reported as "NID_SAMPLE_RATE_CHANGE", a rate without a button reported to the user once.
#include "Panel/Panel/UI/Common/SampleRatePanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "tests/Panel/Panel/UI/Common/ScreenPanelScene.h"

namespace
{
using namespace ScreenPanelTests;
using Rates = std::vector<double>;

const char kPanel[] = "viewDevice/panelDriverStandardProperties/panelSampleRate";
const char kCombo[] = "viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate";

Array<double> RateArray(const Rates& rates)
{
    Array<double> array;
    for (double rate : rates)
        array.Add(rate);
    return array;
}

std::vector<std::string> ItemTexts(const RCPtr<LComboBox>& combo)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < combo->GetListBox()->GetItemCount(); ++i)
        texts.push_back(combo->GetListBox()->GetItemText(i).ToNarrow().GetString());
    return texts;
}

std::string Text(const RCPtr<LControl>& control)
{
    return control->GetText().ToNarrow().GetString();
}

class SampleRatePanelTest : public ScreenPanelScene
{
protected:
    SampleRatePanelTest() : ScreenPanelScene(ProgramSkin(), u"mainControl") {}

    void SetUp() override
    {
        ScreenPanelScene::SetUp();
        panel = Get<LSampleRatePanel>(kPanel);
        combo = Get<LComboBox>(kCombo);
        ASSERT_TRUE(panel && combo);
        recorder->Listen(panel);
    }

    RCPtr<LSampleRatePanel> panel;
    RCPtr<LComboBox> combo;
};

TEST_F(SampleRatePanelTest, TheDevicesListFillsTheDropDownWithoutAReport)
{
    EXPECT_TRUE(panel->IsExternalClock()) << "as made";
    ASSERT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, true), S_OK);
    EXPECT_EQ(ItemTexts(combo), (std::vector<std::string>{"44100", "48000", "96000"}));
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    EXPECT_EQ(Text(combo), "48000");
    EXPECT_TRUE(combo->IsEnabled(false));
    EXPECT_EQ(panel->GetSampleRate(), 48000.0) << "the first rate, though the clock is external";
    EXPECT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, true), S_FALSE) << "the same again";

    EXPECT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, false), S_FALSE);
    EXPECT_FALSE(combo->IsEnabled(false)) << "the device pins the rate";

    // Refused lists change nothing.
    EXPECT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 3, true), E_INVALIDARG);
    EXPECT_EQ(panel->SetRateList(RateArray({}), 0, true), E_INVALIDARG);
    EXPECT_EQ(panel->GetRateList().GetCount(), 3u);
    EXPECT_EQ(panel->GetSelectedIndex(), 1u);
    EXPECT_FALSE(combo->IsEnabled(false));

    // A new list replaces the items; its selection shows.
    ASSERT_EQ(panel->SetRateList(RateArray({48000, 96000}), 0, true), S_OK);
    EXPECT_EQ(ItemTexts(combo), (std::vector<std::string>{"48000", "96000"}));
    EXPECT_EQ(Text(combo), "48000");
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(SampleRatePanelTest, AnExternalClockShowsTheDevicesRateAndTheInternalOneTheSelectedEntry)
{
    ASSERT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, true), S_OK);
    EXPECT_EQ(panel->SetSampleRate(44100.0), S_OK);
    EXPECT_EQ(Text(combo), "44100");
    EXPECT_EQ(panel->GetSampleRate(), 44100.0);
    EXPECT_EQ(panel->GetSelectedIndex(), 1u);

    panel->SetExternalClock(false);
    EXPECT_EQ(Text(combo), "48000");
    EXPECT_EQ(panel->GetSampleRate(), 48000.0);
    EXPECT_EQ(panel->SetSampleRate(96000.0), S_OK);
    EXPECT_EQ(Text(combo), "48000") << "an internal clock shows the selected entry";
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(SampleRatePanelTest, AUsersPickIsReportedWithItsRate)
{
    ASSERT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, true), S_OK);
    panel->SetExternalClock(false);
    ASSERT_TRUE(input->Press(kCombo));
    ASSERT_TRUE(combo->IsDropDownOpen());
    const std::string third = std::string(kCombo) + "/listBox/ItemControl3";
    ASSERT_TRUE(input->Move(third));
    ASSERT_TRUE(input->Release(third));
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(recorder->Take(), Rates{96000.0});
    EXPECT_EQ(Text(combo), "96000");
}

class RateButtonsTest : public ScreenPanelScene
{
protected:
    RateButtonsTest() : ScreenPanelScene(RateButtonsFixture(), u"ratePanel") {}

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
    EXPECT_EQ(recorder->Take(), Rates{48000.0});
}

class EmptyRatePanelTest : public ScreenPanelScene
{
protected:
    EmptyRatePanelTest() : ScreenPanelScene(RateButtonsFixture(), u"emptyRatePanel") {}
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
}
