// Tool tips of a JSON fixture skin (tests/ZIZizuzorir/Controls/ToolTipFixture) in a 320 by 200
// window on the test's Xvfb, the pointer moved through XTest and the virtual clock stepped: the
// show delay and time, the place below the pointer and inside the window, the hand-over from
// one control to the next, what hides a tool tip, and a clipped label's text as its tool tip.
//
// The main panel (grey): "hinted" (blue, 100 by 60 at (10, 10), tool tip "Blue hint") holding
// "inheriting" (green, 40 by 20 at (10, 10), showing its parent's tool tip) and "silent"
// (yellow, 30 by 20 at (60, 10), none); "other" (red, 100 by 60 at (130, 10), "Red hint");
// "caption" (a label 60 by 20 at (10, 100) whose text does not fit); "corner" (yellow, 80 by 60
// in the bottom right corner, a tool tip wider than the window). Tool tips are light yellow with
// their text 4 pixels in from the sides.
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/ToolTip.h"
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"
#include "tests/support/Gui/ImageComparison.h"

#include <functional>
#include <string>

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

constexpr uint32_t kTipColor = 0xFFFFFFC0u;

class ToolTipTest : public SkinWindowScene
{
protected:
    static constexpr int kWidth = 320, kHeight = 200;

    ToolTipTest() : SkinWindowScene({100, 100, 100 + kWidth, 100 + kHeight}, u"tool tips") {}

    // The tool tip the control at the path holds; null when it holds none.
    RCPtr<LToolTip> TipOf(const std::string& path) { return Get<LToolTip>((path + "/toolTip").c_str()); }
    bool Shown(const std::string& path)
    {
        RCPtr<LToolTip> tip = TipOf(path);
        return tip && tip->IsDisplayed(1);
    }
    // The control's rectangle in the window.
    static RectT<int32_t> InWindow(const RCPtr<LControl>& control)
    {
        PointT<double> origin = control->GetWindowOrigin();
        return RectT<double>{origin.x, origin.y, control->GetRect().width, control->GetRect().height}.Round();
    }
    // The window as it repaints on its timer.
    Image Shot()
    {
        input->Step(50);
        return CaptureWindow(window->m_hWnd);
    }
    // Rests the pointer on the control until the owner's tool tip shows.
    void Rest(const std::string& path, const std::string& owner)
    {
        ASSERT_TRUE(input->Move(path));
        input->Step(501);
        ASSERT_TRUE(Shown(owner)) << path;
    }
};

TEST_F(ToolTipTest, ItShowsBelowThePointerAfterMoreThanHalfASecondAndGoesFiveSecondsLater)
{
    ASSERT_TRUE(input->Move("hinted")); // its centre, (60, 40) in the window
    RCPtr<LToolTip> tip = TipOf("hinted");
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->IsDisplayed(0));
    EXPECT_FALSE(tip->IsFocusable());
    input->Step(500);
    EXPECT_FALSE(tip->IsDisplayed(0)) << "not at exactly 500 ms";
    input->Step(1);
    ASSERT_TRUE(tip->IsDisplayed(1));
    EXPECT_EQ(tip->GetText(), StringW(u"Blue hint"));
    RectT<int32_t> rect = InWindow(tip);
    EXPECT_EQ(rect.x, 60);
    EXPECT_EQ(rect.y, 60);
    EXPECT_GT(rect.width, 40);
    EXPECT_GT(rect.height, 8) << "sized to its text";
    EXPECT_TRUE(RegionIsColor(Shot(), {rect.x, rect.y, rect.x + 3, rect.y + rect.height}, kTipColor));

    input->Step(4950);
    EXPECT_TRUE(tip->IsDisplayed(0)) << "shown 5000 ms";
    input->Step(1);
    EXPECT_FALSE(tip->IsDisplayed(0));
    input->Step(10);
    EXPECT_FALSE(TipOf("hinted")) << "detached from its owner";
    EXPECT_FALSE(tip->GetParent());
    EXPECT_TRUE(RegionIsColor(Shot(), {60, 60, 63, 68}, 0xFF0000C0u)) << "the owner again";
}

TEST_F(ToolTipTest, NearTheBottomRightCornerItStaysInsideTheWindowAndNarrowerThanIt)
{
    ASSERT_TRUE(input->Move("corner", {75, 55})); // (315, 195) in the window
    input->Step(501);
    RCPtr<LToolTip> tip = TipOf("corner");
    ASSERT_TRUE(tip && tip->IsDisplayed(1));
    RectT<int32_t> rect = InWindow(tip);
    EXPECT_EQ(rect.width, kWidth - 8) << "its text is wider than the window";
    EXPECT_EQ(rect.x, 8);
    EXPECT_EQ(rect.y + rect.height, kHeight);
    EXPECT_GT(rect.height, 20) << "the text wraps";
    EXPECT_TRUE(RegionIsColor(Shot(), {rect.x, rect.y, rect.x + 3, kHeight}, kTipColor));

    // Over the pointer now, the tool tip lets it through to its owner.
    PointT<int32_t> local;
    EXPECT_EQ(window->GetRootWindow()->GetControlAtPoint({315, 195}, local), input->Find("corner"));
    EXPECT_TRUE(input->Move("corner", {70, 50}));
    EXPECT_TRUE(tip->IsDisplayed(0)) << "the hover stayed on the owner";
}

TEST_F(ToolTipTest, TheNextControlsToolTipShowsAtOnceAndAnInheritedOneIsTheParents)
{
    Rest("hinted/inheriting", "hinted");
    EXPECT_FALSE(TipOf("hinted/inheriting"));
    EXPECT_EQ(window->GetRootWindow()->GetToolTipControl(), input->Find("hinted"));

    ASSERT_TRUE(input->Move("other"));
    EXPECT_FALSE(Shown("hinted"));
    ASSERT_TRUE(Shown("other")) << "at once, the blue one hidden just now";
    EXPECT_EQ(TipOf("other")->GetText(), StringW(u"Red hint"));

    ASSERT_TRUE(input->Move("hinted/silent"));
    EXPECT_FALSE(Shown("other"));
    input->Step(1000);
    EXPECT_FALSE(TipOf("hinted/silent"));
    EXPECT_FALSE(Shown("hinted")) << "the silent child does not inherit";
}

TEST_F(ToolTipTest, AKeyAPressOrTheWheelHidesIt)
{
    const struct
    {
        const char* name;
        std::function<bool(ControlInput&)> act;
    } hiders[] = {
        {"key", [](ControlInput& in) { return in.Key(VK_SHIFT, true) && in.Key(VK_SHIFT, false); }},
        {"press", [](ControlInput& in) { return in.Click("hinted"); }},
        {"wheel", [](ControlInput& in) { return in.Wheel("hinted", 1); }},
    };
    for (const auto& hider : hiders)
    {
        SCOPED_TRACE(hider.name);
        Rest("hinted", "hinted");
        ASSERT_TRUE(hider.act(*input));
        EXPECT_FALSE(Shown("hinted"));
        // Away long enough that the next one waits for its delay again.
        ASSERT_TRUE(input->Move("", {300, 100}));
        input->Step(100);
    }
}

TEST_F(ToolTipTest, AClippedLabelShowsItsWholeTextAsToolTip)
{
    Rest("caption", "caption");
    EXPECT_EQ(TipOf("caption")->GetText(), StringW(u"A caption far too long for its place"));
}
}
