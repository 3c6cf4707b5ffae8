// The centered slider made from a skin: its range bounds stand at the thumb's centre after
// value changes and through a drag, clicks on them and their fills fall through to the track,
// and a skin without a thumb changes values quietly.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/CenteredSlider.h"

namespace
{
using namespace ControlTests;

class CenteredSliderTest : public ControlScene
{
protected:
    // A horizontal slider at (20, 30) with a 100-pixel track from (10, 10); the low bound
    // stands left of the centre, the high bound right of it, each with a fill.
    bool ShowSlider(bool withThumb)
    {
        RCPtr<LControlDescriptor> slider = DescribeAs(u"Framework.CenteredSlider", u"slider", {20, 30, 220, 140});
        SetLooks(slider, {SolidLook(0xFF404040u), SolidLook(0xFF606060u), SolidLook(0xFF202020u)});
        if (withThumb)
            AddChild(slider, DescribeAs(u"Framework.Button", u"thumbStart", {10, 10, 20, 20}));
        AddChild(slider, Describe(u"thumbEnd", {110, 10, 20, 20}));
        for (const char16_t* name : {u"lowRangeBounds", u"highRangeBounds"})
        {
            // Solid, so that only their letting the pointer through leaves them out of a hit.
            RCPtr<LControlDescriptor> bounds = Describe(name, {0, 50, 30, 20});
            SetLooks(bounds, {SolidLook(0xFF00FF00u)});
            RCPtr<LControlDescriptor> fill = Describe(u"fill", {0, 0, 30, 20});
            SetLooks(fill, {SolidLook(0xFF0000FFu)});
            AddChild(bounds, fill);
            AddChild(slider, bounds);
        }
        if (!Show({slider}))
            return false;
        this->slider = Child<LCenteredSlider>(u"slider");
        return this->slider != nullptr;
    }

    double BoundsX(const char16_t* name) const { return slider->GetChildControl(StringW(name))->GetRect().x; }

    RCPtr<LCenteredSlider> slider;
};

TEST_F(CenteredSliderTest, TheBoundsStandAtTheThumbsCentreAfterEveryValueChange)
{
    ASSERT_TRUE(ShowSlider(true));
    EXPECT_EQ(BoundsX(u"lowRangeBounds"), 20); // thumb at 10, 20 wide
    slider->SetValue(0.5);
    EXPECT_EQ(BoundsX(u"lowRangeBounds"), 70);
    EXPECT_EQ(BoundsX(u"highRangeBounds"), 70);
    EXPECT_EQ(slider->GetChildControl(StringW(u"highRangeBounds"))->GetRect().y, 50);
}

TEST_F(CenteredSliderTest, TheBoundsFollowEveryMoveOfADrag)
{
    ASSERT_TRUE(ShowSlider(true));
    RCPtr<LControl> thumb = slider->GetThumb();
    thumb->Distribute(
        LNotification::Create(u"NID_LEFT_DRAG_CONDITION_CHANGE", LConditionsParam::Create(0x10, 0x90, {10, 10})));
    for (int32_t step : {15, 30, 45})
    {
        thumb->Distribute(LNotification::Create(
            u"NID_MOUSE_MOVE", LPointWithModifiersParam::Create({10 + step - int32_t(thumb->GetRect().x), 0}, 0, 0)));
        EXPECT_EQ(BoundsX(u"highRangeBounds"), 20 + step);
    }
    thumb->Distribute(
        LNotification::Create(u"NID_LEFT_DRAG_CONDITION_CHANGE", LConditionsParam::Create(0x90, 0, {0, 0})));
    EXPECT_EQ(BoundsX(u"lowRangeBounds"), 65);
}

TEST_F(CenteredSliderTest, ClicksOnTheBoundsAndFillsReachTheTrack)
{
    ASSERT_TRUE(ShowSlider(true));
    PointT<int32_t> local;
    // The fills lie at slider (20..50, 50..70): window point (60, 90).
    RCPtr<LControl> found = window->GetRootWindow()->GetControlAtPoint({60, 90}, local);
    ASSERT_TRUE(found);
    EXPECT_EQ(found.Get(), slider.Get()) << found->GetName().ToNarrow().GetString();
}

TEST_F(CenteredSliderTest, WithoutAThumbValuesChangeAndTheBoundsStay)
{
    ASSERT_TRUE(ShowSlider(false));
    EXPECT_FALSE(slider->GetThumb());
    EXPECT_DOUBLE_EQ(slider->SetValue(0.5), 0.5);
    EXPECT_EQ(BoundsX(u"lowRangeBounds"), 0);
}
}
