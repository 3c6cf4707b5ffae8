// Controls of a small JSON skin (tests/ZIZizuzorir/Controls/ChoiceFixture) in a window on the
// test's Xvfb, driven through XTest: a tab switch that a listener refuses keeps the page shown;
// a check box drawn from the skin's image toggles on a click and moves the checked count.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

constexpr int kWidth = 200, kHeight = 100;
constexpr uint32_t kPageA = 0xFF0000C0u, kOn = 0xFF00C000u;
constexpr uint32_t kFrame = 0xFF101010u, kOffCentre = 0xFFF0F0F0u, kOnCentre = 0xFF20A020u;

// Sets the tab to be selected back to the one being left.
class TabKeeper : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        if (auto* params = dynamic_cast<LTabBecomingUnselectedParams*>(notification->GetParameter().Get()))
            params->mToIndex = params->mFromIndex;
    }
};

class ChoiceSkinWindowTest : public SkinWindowScene
{
protected:
    // Each test shows the top-level control it drives.
    ChoiceSkinWindowTest() : SkinWindowScene({200, 150, 200 + kWidth, 150 + kHeight}, u"choices", nullptr) {}

    // The box's pixels at its window place: the frame and the centre's colour.
    testing::AssertionResult BoxShows(const RCPtr<LControl>& box, uint32_t centre)
    {
        const PointT<int32_t> at = box->GetWindowOrigin().Round();
        Image shot = CaptureWindow(window->m_hWnd);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const bool frame = x < 2 || y < 2 || x >= 14 || y >= 14;
                if (shot.At(at.x + x, at.y + y) != (frame ? kFrame : centre))
                    return testing::AssertionFailure() << "pixel " << x << "," << y << " of the box";
            }
        return testing::AssertionSuccess();
    }
};

TEST_F(ChoiceSkinWindowTest, ATabSwitchRefusedByAListenerKeepsThePage)
{
    RCPtr<LTabControl> tabs = ShowTop<LTabControl>(u"tabs");
    ASSERT_TRUE(tabs);
    RCPtr<TabKeeper> keeper(new TabKeeper);
    keeper->Register(tabs, u"NID_TAB_BECOMING_UNSELECTED", 0);
    ASSERT_TRUE(input->Click("buttonHolder/tabB"));
    input->Move("pageHolder");
    input->Step(50);
    EXPECT_EQ(tabs->GetSelectedTabName(), StringW(u"tabA"));
    EXPECT_TRUE(tabs->GetPage(StringW(u"tabA"))->IsDisplayed(1));
    EXPECT_FALSE(tabs->GetPage(StringW(u"tabB"))->IsDisplayed(0));
    Image shot = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(RegionIsColor(shot, {0, 20, kWidth, kHeight}, kPageA));
    EXPECT_TRUE(RegionIsColor(shot, {0, 0, 60, 20}, kOn)) << "the kept tab's button is on again";
    keeper->UnregisterAll();
}

TEST_F(ChoiceSkinWindowTest, AClickOnACheckBoxTogglesItsImageAndMovesTheCount)
{
    RCPtr<LCheckedListBox> checks = ShowTop<LCheckedListBox>(u"checks");
    ASSERT_TRUE(checks);
    StringArrayT texts;
    for (const char16_t* text : {u"one", u"two", u"three"})
        texts.Add(StringW(text));
    checks->SetItemTexts(texts);
    PumpMessages();
    RCPtr<LControl> box = checks->GetCheckedItemControl(1)->GetCheckBox();
    input->Step(50);
    EXPECT_TRUE(BoxShows(box, kOffCentre));
    ASSERT_TRUE(input->Click("ItemControl2/checkBox"));
    input->Step(50);
    EXPECT_TRUE(checks->IsItemChecked(1));
    EXPECT_EQ(checks->GetCheckedCount(), 1);
    EXPECT_TRUE(BoxShows(box, kOnCentre));
}
}
