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

const char kPanel[] = "viewDevice/panelDriverStandardProperties/panelSampleRate";
const char kCombo[] = "viewDevice/panelDriverStandardProperties/panelSampleRate/comboBoxSampleRate";

class SampleRatePanelTest : public ScreenPanelScene
{
protected:
    SampleRatePanelTest() : ScreenPanelScene(u"mainControl") {}

    // The base has to show the window before the two controls can be looked up. The recorder
    // listens last, once both pointers are known to be set.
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
    // S_FALSE marks a list and selection equal to those already held.
    EXPECT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, true), S_FALSE) << "the same again";

    // Only the last argument differs from the call before, and the result is still S_FALSE: it
    // speaks for the list and selection alone, while the changed flag is applied to the drop-down
    // anyway.
    EXPECT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 1, false), S_FALSE);
    EXPECT_FALSE(combo->IsEnabled(false)) << "the device pins the rate";

    // Refused lists change nothing.
    EXPECT_EQ(panel->SetRateList(RateArray({44100, 48000, 96000}), 3, true), E_INVALIDARG);
    // An empty list has no valid index, so even 0 is refused, just as index 3 was for three
    // entries.
    EXPECT_EQ(panel->SetRateList(Array<double>(), 0, true), E_INVALIDARG);
    EXPECT_EQ(panel->GetRateList().GetCount(), 3u);
    EXPECT_EQ(panel->GetSelectedIndex(), 1u);
    // Both refused calls passed true, so a drop-down that is still disabled shows that they left
    // the enabled state alone.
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
    // The external rate changes what is shown, not the selection: index 1 still means 48000, which
    // comes back below when the clock turns internal.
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
    // One gesture: the press opens the list, the pointer moves to an item with the button held,
    // and the release picks the item and closes the list.
    ASSERT_TRUE(input->Press(kCombo));
    ASSERT_TRUE(combo->IsDropDownOpen());
    // Item names count from 1, so ItemControl3 is the entry at index 2, 96000.
    const std::string third = std::string(kCombo) + "/listBox/ItemControl3";
    ASSERT_TRUE(input->Move(third));
    ASSERT_TRUE(input->Release(third));
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(recorder->Take(), std::vector<double>{96000.0});
    EXPECT_EQ(Text(combo), "96000");
}

}
