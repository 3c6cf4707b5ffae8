// The knob made from a skin: its linear full range from the frame count, radial values around
// its centre with the dead zone between the arc's ends, linear drags (slower with Ctrl held)
// that show the value's frame, keys and wheel, and knobs without frames.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/Knob.h"

namespace
{
using namespace ControlTests;
using Names = std::vector<std::string>;

class KnobTest : public ControlScene
{
protected:
    // A 64 by 64 knob at (40, 40) with `frames` frame looks and the create parameters.
    bool ShowKnob(int frames, const std::map<std::u16string, std::u16string>& params = {})
    {
        RCPtr<LControlDescriptor> knob = DescribeAs(u"Framework.Knob", u"knob", {40, 40, 64, 64});
        std::vector<RCPtr<LLookDescriptor>> looks;
        for (int i = 0; i < frames; ++i)
            looks.push_back(SolidLook(0xFF000000u | uint32_t(i)));
        SetLooks(knob, looks);
        SetParams(knob, params);
        if (!Show({knob}))
            return false;
        this->knob = Child<LKnob>(u"knob");
        if (!this->knob)
            return false;
        listener->Listen(this->knob, {u"NID_VALUE_CHANGE", u"NID_VALUE_CHANGE_CAPTURE", u"NID_VALUE_CHANGE_KEY_DOWN",
                                      u"NID_VALUE_CHANGE_KEY_UP"});
        return true;
    }

    // A left drag pressed at the knob's point, as the control base reports it.
    void StartDrag(PointT<int32_t> at)
    {
        knob->UpdateConditions(LConditionsParam::Create(0x10, 0x90, {40.0 + at.x, 40.0 + at.y}));
    }
    void EndDrag() { knob->UpdateConditions(LConditionsParam::Create(0x90, 0, {0, 0})); }
    void Move(PointT<int32_t> at) { knob->OnMouseMove(LPointWithModifiersParam::Create(at, 0, 0)); }

    RCPtr<LKnob> knob;
};

TEST_F(KnobTest, TheLinearFullRangeIsAWholeNumberOfPixelsPerFrame)
{
    ASSERT_TRUE(ShowKnob(64));
    EXPECT_EQ(knob->GetFrameCount(), 64);
    EXPECT_EQ(knob->GetLinearFullRange(), 128);
    EXPECT_FALSE(knob->IsRadial());
}

TEST_F(KnobTest, AHundredFramesGiveAHundredPixels)
{
    ASSERT_TRUE(ShowKnob(100));
    EXPECT_EQ(knob->GetLinearFullRange(), 100);
}

TEST_F(KnobTest, TheRadialValueFollowsThePointersAngleAndTheNearerEndOfTheArc)
{
    ASSERT_TRUE(
        ShowKnob(16, {{u"RADIAL_GESTURE_START_ANGLE", u"225"}, {u"RADIAL_GESTURE_END_ANGLE", u"-225"}})); // -225 is 135
    ASSERT_TRUE(knob->IsRadial());
    StartDrag({32, 0}); // straight up
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0.5);
    EXPECT_EQ(knob->GetLookIndex(), 8); // 15 × 0.5 rounded away from zero
    Move({32, 64});                     // straight down: the dead zone's middle counts as the end
    EXPECT_DOUBLE_EQ(knob->GetValue(), 1);
    Move({30, 64}); // slightly left of straight down: nearer the start
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0);
    Move({64, 32}); // right: 90 degrees, a third of the way from 225 round to 135
    EXPECT_DOUBLE_EQ(knob->GetValue(), (450.0 - 225) / 270);
    Move({32, 32}); // the centre itself changes nothing
    EXPECT_DOUBLE_EQ(knob->GetValue(), (450.0 - 225) / 270);
    EndDrag();
    // The press itself sets the value, before the capture is announced.
    EXPECT_EQ(listener->heard[0].name, "NID_VALUE_CHANGE");
    EXPECT_EQ(listener->heard[1].name, "NID_VALUE_CHANGE_CAPTURE");
    EXPECT_EQ(listener->heard.back().name, "NID_VALUE_CHANGE_CAPTURE");
}

// A skin's angle of any size (even one that is no number) makes the knob at once: a huge angle
// acts as itself modulo 360, and one that is infinite or no number as none.
TEST_F(KnobTest, AnyAngleOfASkinActsAsItsPlaceOnTheCircle)
{
    struct Case
    {
        const char16_t* start;
        const char16_t* end;
        const char16_t* sameStart; // the angles that act the same
        const char16_t* sameEnd;
        bool radial;
    };
    const Case cases[] = {
        {u"1e20", u"-225", u"280", u"135", true}, // 10^20 is 280 modulo 360 exactly
        {u"-1e300", u"90", u"-1e300", u"90", true}, {u"1e12", u"100", u"1e12", u"100", true},
        {u"inf", u"90", u"0", u"90", true},         {u"nan", u"-inf", u"0", u"0", false},
    };
    // Each case's knob and the knob of its equivalent angles, all on the same place.
    std::vector<RCPtr<LControlDescriptor>> knobs;
    auto describe = [&](const std::u16string& name, const char16_t* start, const char16_t* end) {
        RCPtr<LControlDescriptor> knob = DescribeAs(u"Framework.Knob", name.c_str(), {40, 40, 64, 64});
        std::vector<RCPtr<LLookDescriptor>> looks;
        for (int i = 0; i < 16; ++i)
            looks.push_back(SolidLook(0xFF000000u | uint32_t(i)));
        SetLooks(knob, looks);
        SetParams(knob, {{u"RADIAL_GESTURE_START_ANGLE", start}, {u"RADIAL_GESTURE_END_ANGLE", end}});
        knobs.push_back(knob);
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        describe(u"case" + std::u16string(1, char16_t(u'0' + i)), cases[i].start, cases[i].end);
        describe(u"same" + std::u16string(1, char16_t(u'0' + i)), cases[i].sameStart, cases[i].sameEnd);
    }
    ASSERT_TRUE(Show(knobs));
    // Whether the knob is radial, and the values a drag round it gives.
    auto valuesAround = [&](const std::u16string& name) {
        std::vector<double> values;
        knob = Child<LKnob>(name.c_str());
        if (!knob)
            return values;
        values.push_back(knob->IsRadial());
        StartDrag({32, 0});
        for (PointT<int32_t> at : {PointT<int32_t>{64, 0}, {64, 32}, {64, 64}, {32, 64}, {0, 64}, {0, 32}, {0, 0}})
        {
            Move(at);
            values.push_back(knob->GetValue());
        }
        EndDrag();
        return values;
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(StringW(cases[i].start).ToNarrow().GetString());
        std::vector<double> values = valuesAround(u"case" + std::u16string(1, char16_t(u'0' + i)));
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values[0] != 0, cases[i].radial);
        for (double value : values)
            EXPECT_TRUE(value >= 0 && value <= 1) << value;
        EXPECT_EQ(values, valuesAround(u"same" + std::u16string(1, char16_t(u'0' + i))));
    }
}

TEST_F(KnobTest, ALinearDragMovesRightAndUpAndCtrlMakesItFiner)
{
    ASSERT_TRUE(ShowKnob(64, {{u"FINE_ADJUST_MULTIPLIER", u"0.1"}}));
    StartDrag({10, 10});
    Move({20, 10});
    EXPECT_DOUBLE_EQ(knob->GetValue(), 10.0 / 127);
    Move({20, 0});
    EXPECT_DOUBLE_EQ(knob->GetValue(), 20.0 / 127);
    EXPECT_EQ(knob->GetLookIndex(), RoundToPixel(63 * 20.0 / 127));
    EndDrag();

    knob->SetValue(0);
    app->ctrlHeld = true;
    StartDrag({10, 10});
    Move({20, 10});
    EXPECT_DOUBLE_EQ(knob->GetValue(), 10.0 / 1279); // steps of 1 / (128 × 10 − 1)
    EndDrag();
}

TEST_F(KnobTest, ADragRightAndDownByTheSameAmountLeavesTheValue)
{
    ASSERT_TRUE(ShowKnob(64));
    knob->SetValue(64.0 / 127); // on a step of the drag
    StartDrag({10, 10});
    Move({15, 15});
    Move({25, 25});
    EXPECT_DOUBLE_EQ(knob->GetValue(), 64.0 / 127);
    // A value set during the drag waits for the release.
    knob->SetValue(0.25);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 64.0 / 127);
    EndDrag();
    EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
}

TEST_F(KnobTest, ArrowsAndTheWheelStepOneRangeUnit)
{
    ASSERT_TRUE(ShowKnob(64));
    auto key = [&](uint8_t virtualKey, bool pressed, bool wasDown, uint32_t modifiers = 0) {
        return knob->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(virtualKey, pressed, wasDown, modifiers))));
    };
    EXPECT_EQ(key(0x26, true, false), 0);
    EXPECT_EQ(key(0x26, true, true), 0);
    EXPECT_EQ(key(0x26, false, true), 0);
    EXPECT_EQ(key(0x26, true, false, KeyModifierFlags::kCtrl), 1);
    EXPECT_DOUBLE_EQ(knob->GetValue(), 2.0 / 127);
    EXPECT_EQ(listener->TakeNames(),
              (Names{"NID_VALUE_CHANGE_KEY_DOWN", "NID_VALUE_CHANGE", "NID_VALUE_CHANGE", "NID_VALUE_CHANGE_KEY_UP"}));
    knob->OnMouseWheel(LPointWithModifiersParam::Create({0, 0}, 0, 0));
    knob->OnMouseHWheel(LPointWithModifiersParam::Create({0, 0}, 0, 3));
    knob->OnMouseHWheel(LPointWithModifiersParam::Create({0, 0}, 0, 3));
    EXPECT_DOUBLE_EQ(knob->GetValue(), 3.0 / 127);
}

TEST_F(KnobTest, WithoutFramesTheFullRangeIs128)
{
    ASSERT_TRUE(ShowKnob(0));
    EXPECT_EQ(knob->GetLinearFullRange(), 128);
    StartDrag({10, 10});
    Move({20, 10});
    EXPECT_DOUBLE_EQ(knob->GetValue(), 10.0 / 127);
    EndDrag();
}

TEST_F(KnobTest, AFullRangeOfOneIsRaisedToTwo)
{
    ASSERT_TRUE(ShowKnob(4, {{u"LINEAR_GESTURE_FULL_RANGE", u"1"}}));
    EXPECT_EQ(knob->GetLinearFullRange(), 2);
    StartDrag({10, 10});
    Move({11, 10});
    EXPECT_DOUBLE_EQ(knob->GetValue(), 1);
}
}
