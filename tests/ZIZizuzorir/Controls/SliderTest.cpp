// The slider made from a skin in a window on the test's Xvfb: the thumb made from "thumbStart",
// placed from the value and back along horizontal, vertical and slanted tracks, dragged through
// its notifications, stepped by clicks on the track (repeating on the virtual clock while the
// button is held), by the arrow keys and by the wheel; and tracks that have no length.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "tests/support/Gui/ControlInput.h"

#include <cmath>

namespace
{
using namespace ControlTests;
using Names = std::vector<std::string>;

constexpr PointT<int32_t> kStart{10, 10};

class SliderTest : public ControlScene
{
protected:
    // A slider at (20, 30), 220 by 140, its markers of 20 by 20 at the start and `end`
    // (none when `end` is null).
    bool ShowSlider(const PointT<int32_t>* end)
    {
        RCPtr<LControlDescriptor> slider = DescribeAs(u"Framework.Slider", u"slider", {20, 30, 220, 140});
        RCPtr<LControlDescriptor> start =
            DescribeAs(u"Framework.Button", u"thumbStart", {double(kStart.x), double(kStart.y), 20, 20});
        SetLooks(start, {SolidLook(0xFFFF0000u)});
        AddChild(slider, start);
        if (end)
            AddChild(slider, Describe(u"thumbEnd", {double(end->x), double(end->y), 20, 20}));
        if (!Show({slider}))
            return false;
        this->slider = Child<LSlider>(u"slider");
        if (!this->slider || !this->slider->GetThumb())
            return false;
        listener->Listen(this->slider, {u"NID_VALUE_CHANGE", u"NID_VALUE_CHANGE_CAPTURE", u"NID_VALUE_CHANGE_KEY_DOWN",
                                        u"NID_VALUE_CHANGE_KEY_UP"});
        return true;
    }

    PointT<int32_t> ThumbAt() const
    {
        const RectT<double>& rect = slider->GetThumb()->GetRect();
        return PointT<double>{rect.x, rect.y}.Round();
    }

    // The thumb's left drag starting at its point `grab` (thumb coordinates), as the control
    // base reports it.
    void StartDrag(PointT<int32_t> grab)
    {
        const RectT<double>& rect = slider->GetThumb()->GetRect();
        slider->GetThumb()->Distribute(
            LNotification::Create(u"NID_LEFT_DRAG_CONDITION_CHANGE",
                                  LConditionsParam::Create(0x10, 0x90, {rect.x + grab.x, rect.y + grab.y})));
    }
    void EndDrag()
    {
        slider->GetThumb()->Distribute(
            LNotification::Create(u"NID_LEFT_DRAG_CONDITION_CHANGE", LConditionsParam::Create(0x90, 0, {0, 0})));
    }
    // The pointer at the point of the thumb (thumb coordinates).
    void MoveOnThumb(PointT<int32_t> point)
    {
        slider->GetThumb()->Distribute(
            LNotification::Create(u"NID_MOUSE_MOVE", LPointWithModifiersParam::Create(point, 0, 0)));
    }

    void Key(uint8_t virtualKey, bool pressed, bool wasDown, uint32_t modifiers = 0)
    {
        slider->OnKeyUp(RCPtr<LKeyParam>(new LKeyParam(KeyCode(virtualKey, pressed, wasDown, modifiers))));
    }

    RCPtr<LSlider> slider;
};

TEST_F(SliderTest, TheThumbIsMadeFromTheStartMarkerWhichHidesWithTheEndMarker)
{
    const PointT<int32_t> end{110, 10};
    ASSERT_TRUE(ShowSlider(&end));
    RCPtr<LControl> thumb = slider->GetThumb();
    EXPECT_EQ(thumb->GetName(), StringW(u"thumb"));
    EXPECT_TRUE(thumb->IsDisplayed(1));
    EXPECT_FALSE(slider->GetChildControl(StringW(u"thumbStart"))->IsDisplayed(0));
    EXPECT_FALSE(slider->GetChildControl(StringW(u"thumbEnd"))->IsDisplayed(0));
    EXPECT_EQ(thumb->GetRect().width, 20);
    EXPECT_EQ(ThumbAt(), kStart);
    EXPECT_EQ(slider->NormalizedToValue(1), 127.0);
    EXPECT_EQ(slider->GetDragThreshold(), 0);
}

struct Track
{
    const char* name;
    PointT<int32_t> end;
    PointT<int32_t> pointer; // slider coordinates, the grab point being the thumb's corner
    PointT<int32_t> expected;
};

class SliderTracks : public SliderTest, public testing::WithParamInterface<Track>
{};

TEST_P(SliderTracks, ADraggedThumbKeepsToItsTrack)
{
    const Track& track = GetParam();
    ASSERT_TRUE(ShowSlider(&track.end));
    StartDrag({0, 0});
    PointT<int32_t> thumb = ThumbAt();
    MoveOnThumb({track.pointer.x - thumb.x, track.pointer.y - thumb.y});
    EXPECT_EQ(ThumbAt(), track.expected);
    EndDrag();
    EXPECT_EQ(ThumbAt(), track.expected) << "the value read from the thumb puts it back where it was";
}

INSTANTIATE_TEST_SUITE_P(Tracks, SliderTracks,
                         testing::Values(Track{"horizontal", {110, 10}, {50, 70}, {50, 10}},
                                         Track{"vertical", {10, 110}, {80, 40}, {10, 40}},
                                         Track{"slanted", {110, 110}, {100, 20}, {60, 60}},
                                         Track{"slantedPastTheEnd", {110, 110}, {300, 0}, {110, 110}},
                                         Track{"horizontalBeforeTheStart", {110, 10}, {-40, 10}, {10, 10}}),
                         [](const testing::TestParamInfo<Track>& info) { return std::string(info.param.name); });

TEST_F(SliderTest, TheSquareLawPutsAQuarterAtHalfTheTrackAndBack)
{
    const PointT<int32_t> end{110, 10};
    ASSERT_TRUE(ShowSlider(&end));
    slider->SetValue(0.25);
    EXPECT_EQ(ThumbAt(), (PointT<int32_t>{35, 10}));
    slider->SetSquareLaw(true);
    EXPECT_EQ(ThumbAt(), (PointT<int32_t>{60, 10}));
    EXPECT_DOUBLE_EQ(slider->GetPositionRatio(60, 10), 0.25);
}

TEST_F(SliderTest, ADragReportsTheCaptureAroundTheValueAndAppliesAValueSetMeanwhileAtRelease)
{
    const PointT<int32_t> end{110, 10};
    ASSERT_TRUE(ShowSlider(&end));
    StartDrag({5, 5});
    MoveOnThumb({35, 5}); // 30 pixels right of the grab point
    EXPECT_EQ(ThumbAt(), (PointT<int32_t>{40, 10}));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.3);
    slider->SetValue(0.9);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.3);
    EXPECT_EQ(ThumbAt(), (PointT<int32_t>{40, 10}));
    EndDrag();
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.9);
    EXPECT_EQ(ThumbAt(), (PointT<int32_t>{100, 10}));
    ASSERT_EQ(listener->heard.size(), 4u);
    EXPECT_TRUE(dynamic_cast<LHolder<bool>&>(*listener->heard[0].payload).Value());
    EXPECT_FALSE(dynamic_cast<LHolder<bool>&>(*listener->heard[3].payload).Value());
    EXPECT_EQ(listener->TakeNames(),
              (Names{"NID_VALUE_CHANGE_CAPTURE", "NID_VALUE_CHANGE", "NID_VALUE_CHANGE", "NID_VALUE_CHANGE_CAPTURE"}));

    // Without apply on release the value set meanwhile is dropped; post on release sends the
    // value once more after the capture's end.
    slider->SetApplyValueOnRelease(false);
    slider->SetPostValueOnRelease(true);
    StartDrag({0, 0});
    slider->SetValue(0.1);
    EndDrag();
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.9);
    EXPECT_EQ(listener->heard.back().name, "NID_VALUE_CHANGE");
    EXPECT_DOUBLE_EQ(dynamic_cast<LValueParam&>(*listener->heard.back().payload).value, 0.9);
    EXPECT_EQ(listener->TakeNames(),
              (Names{"NID_VALUE_CHANGE_CAPTURE", "NID_VALUE_CHANGE_CAPTURE", "NID_VALUE_CHANGE"}));
}

TEST_F(SliderTest, AClickStepsAPageTowardThePointerButNeverPastIt)
{
    const PointT<int32_t> end{110, 10};
    ASSERT_TRUE(ShowSlider(&end));
    // The hot spot is the thumb's centre: a click at x 200 aims the thumb's corner at 190.
    slider->LeftClickAction(LMouseButtonParam::Create(1, {200, 20}, 0, 0, 0, 0));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.1);
    slider->LeftClickAction(LMouseButtonParam::Create(1, {33, 20}, 0, 0, 0, 0));
    EXPECT_NEAR(slider->GetValue(), 0.13, 1e-12); // corner at 23: 13 of 100 pixels
    slider->LeftClickAction(LMouseButtonParam::Create(1, {25, 20}, 0, 0, 0, 0));
    EXPECT_NEAR(slider->GetValue(), 0.05, 1e-12); // corner at 15, nearer than a page back
    slider->LeftClickAction(LMouseButtonParam::Create(1, {200, 20}, 0, 0, 0, 0));
    slider->LeftClickAction(LMouseButtonParam::Create(1, {200, 20}, 0, 0, 0, 0));
    slider->LeftClickAction(LMouseButtonParam::Create(1, {25, 20}, 0, 0, 0, 0));
    EXPECT_NEAR(slider->GetValue(), 0.15, 1e-12); // a page back from 0.25
}

TEST_F(SliderTest, HoldingTheTrackRepeatsFromThreeTenthsEveryTenthOnTheVirtualClock)
{
    const PointT<int32_t> end{110, 10};
    ASSERT_TRUE(ShowSlider(&end));
    TestSupport::Gui::ControlInput input(window->m_hWnd, top, TestSupport::Gui::InputRoute::Posted);
    ASSERT_TRUE(input.Move("slider", {85, 20})); // the thumb's corner aims at 75: value 0.65
    slider->MouseEnter();
    slider->UpdateConditions(LConditionsParam::Create(0x10, 0x90, {0, 0}));
    // The clock moves in steps of 10 ms, an idle pass after each; the values are read 10 ms
    // after each step is due.
    auto advance = [&](int milliseconds) {
        for (int i = 0; i < milliseconds; i += 10)
            input.Step(10);
    };
    advance(290);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0);
    std::vector<double> values;
    advance(20);
    for (int i = 0; i < 9; ++i)
    {
        values.push_back(std::round(slider->GetValue() * 100) / 100);
        advance(100);
    }
    EXPECT_EQ(values, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.65, 0.65, 0.65}));
    slider->UpdateConditions(LConditionsParam::Create(0x90, 0x10, {0, 0}));
    EXPECT_EQ(slider->GetIdleRequestCount(), 0);
}

TEST_F(SliderTest, ArrowsStepOneRangeUnitAndReportTheSeriesOfPresses)
{
    const PointT<int32_t> end{137, 10}; // 127 pixels: one pixel per unit
    ASSERT_TRUE(ShowSlider(&end));
    Key(0x27, true, false);
    Key(0x27, true, true); // auto-repeated
    Key(0x26, true, true);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 3.0 / 127);
    EXPECT_EQ(ThumbAt(), (PointT<int32_t>{13, 10}));
    Key(0x27, false, true);
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_VALUE_CHANGE_KEY_DOWN", "NID_VALUE_CHANGE", "NID_VALUE_CHANGE",
                                            "NID_VALUE_CHANGE", "NID_VALUE_CHANGE_KEY_UP"}));
    Key(0x25, true, false);
    Key(0x28, true, true);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1.0 / 127);
    listener->TakeNames();

    // With Ctrl or Shift the arrows pass on; their releases still end the series.
    Key(0x27, true, false, KeyModifierFlags::kCtrl);
    Key(0x25, true, false, KeyModifierFlags::kShift);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 1.0 / 127);
    Key(0x27, false, true, KeyModifierFlags::kCtrl);
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_VALUE_CHANGE_KEY_UP"}));

    slider->OnMouseWheel(LPointWithModifiersParam::Create({0, 0}, 0, 1));
    slider->OnMouseWheel(LPointWithModifiersParam::Create({0, 0}, 0, 1));
    slider->OnMouseHWheel(LPointWithModifiersParam::Create({0, 0}, 0, 2));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 2.0 / 127);
}

TEST_F(SliderTest, WithoutAnEndMarkerTheThumbStaysAtTheStartAndCannotBeDragged)
{
    ASSERT_TRUE(ShowSlider(nullptr));
    slider->SetValue(0.5);
    EXPECT_EQ(ThumbAt(), kStart);
    StartDrag({0, 0});
    MoveOnThumb({40, 0});
    EndDrag();
    EXPECT_EQ(ThumbAt(), kStart);
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_VALUE_CHANGE"}));
    EXPECT_EQ(slider->GetPositionRatio(50, 10), 0);
}

TEST_F(SliderTest, MarkersAtOnePlaceGiveATrackOfNoLengthAndNoNaN)
{
    ASSERT_TRUE(ShowSlider(&kStart));
    EXPECT_EQ(slider->GetPositionRatio(50, 10), 0);
    StartDrag({0, 0});
    MoveOnThumb({40, 30});
    EndDrag();
    EXPECT_EQ(slider->GetValue(), 0);
    slider->LeftClickAction(LMouseButtonParam::Create(1, {200, 20}, 0, 0, 0, 0));
    EXPECT_FALSE(std::isnan(slider->GetValue()));
    EXPECT_EQ(ThumbAt(), kStart);
}
}
