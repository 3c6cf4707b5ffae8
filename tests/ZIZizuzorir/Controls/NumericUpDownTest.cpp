// The numeric up-down made from a skin: the characters its box takes, typed numbers refused,
// limited to the range or kept as typed, the buttons' repeats up to the maximum, Up in the box
// clicking the up button, and the box's validation passed on.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "ZIZizuzorir/Application/KeyParam.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"

namespace
{
using namespace ControlTests;
using Names = std::vector<std::string>;

constexpr uint8_t kEnter = 0x0D, kUp = 0x26;

// A button stand-in that writes down the notifications handed to it.
class ButtonStandIn : public LControl
{
public:
    using LControl::LControl;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override
    {
        names.push_back(notification->GetName().ToNarrow().GetString());
        LControl::ReceiveNotification(sender, notification);
    }
    Names names;
};

RCPtr<LControl> CreateButtonStandIn(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<ButtonStandIn>(parent, descriptor);
}

class NumericUpDownTest : public ControlScene
{
protected:
    bool ShowUpDown(const std::map<std::u16string, std::u16string>& params)
    {
        RCPtr<LControlDescriptor> upDown = DescribeAs(u"Framework.NumericUpDown", u"upDown", {20, 20, 140, 24});
        SetParams(upDown, params);
        AddChild(upDown, DescribeTextBox(u"textBox", {0, 0, 120, 24}));
        app->factory->RegisterControlCreateFunction(u"Test.Button", CreateButtonStandIn);
        AddChild(upDown, DescribeAs(u"Test.Button", u"buttonUp", {120, 0, 20, 12}));
        AddChild(upDown, DescribeAs(u"Test.Button", u"buttonDown", {120, 12, 20, 12}));
        if (!Show({upDown}))
            return false;
        this->upDown = Child<LNumericUpDown>(u"upDown");
        if (!this->upDown || !this->upDown->GetTextBox())
            return false;
        box = this->upDown->GetTextBox();
        listener->Listen(this->upDown, {u"NID_VALUE_CHANGE", u"NID_TEXTBOX_VALIDATING", u"NID_TEXTBOX_VALIDATED"});
        return true;
    }

    // Replaces the box's text by typing and presses Enter.
    void TypeAndEnter(const std::u16string& text)
    {
        box->SelectRange(0, -1);
        for (char16_t c : text)
            box->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(WCHAR(c), 0))));
        box->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(kEnter, true, false, 0))));
    }
    std::string Shown() const { return box->GetText().ToNarrow().GetString(); }

    RCPtr<LNumericUpDown> upDown;
    RCPtr<LTextBox> box;
};

TEST_F(NumericUpDownTest, TheBoxTakesOnlyDigitsAPointAndAMinusWhereTheRangeNeedsThem)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"-10"}, {u"RANGE_MAX", u"10"}, {u"DECIMAL_PLACES", u"1"}}));
    upDown->SetDecimalPlaces(1); // creation done: the box takes the filter and the text now
    EXPECT_EQ(Shown(), "-10.0");
    box->SetText(u"");
    for (char16_t c : std::u16string(u"a-1.5x"))
        box->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(WCHAR(c), 0))));
    EXPECT_EQ(Shown(), "-1.5");
}

TEST_F(NumericUpDownTest, RefusedNumbersBringBackTheValuesText)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"-10"}, {u"RANGE_MAX", u"10"}, {u"DECIMAL_PLACES", u"1"}}));
    upDown->SetValue(upDown->ValueToNormalized(2.5));
    EXPECT_EQ(Shown(), "2.5");
    for (const char16_t* refused : {u"1-2", u"1.2.3", u"-", u".", u""})
    {
        TypeAndEnter(refused);
        EXPECT_EQ(Shown(), "2.5") << StringW(refused).ToNarrow().GetString();
        EXPECT_DOUBLE_EQ(upDown->GetMappedValue(), 2.5);
    }
}

TEST_F(NumericUpDownTest, ANumberOutsideTheRangeIsLimitedAndShownInTheBoxsFormat)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"0"}, {u"RANGE_MAX", u"10"}, {u"DECIMAL_PLACES", u"1"}}));
    listener->TakeNames();
    TypeAndEnter(u"50");
    EXPECT_EQ(Shown(), "10.0");
    EXPECT_DOUBLE_EQ(upDown->GetMappedValue(), 10);
    Names names = listener->TakeNames();
    EXPECT_EQ(names.front(), "NID_TEXTBOX_VALIDATING");
    EXPECT_NE(std::find(names.begin(), names.end(), "NID_VALUE_CHANGE"), names.end());
    EXPECT_EQ(names.back(), "NID_TEXTBOX_VALIDATED");
}

TEST_F(NumericUpDownTest, TheSameValueKeepsTheTypedTextExceptAtZeroAndTheEnds)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"0"}, {u"RANGE_MAX", u"10"}, {u"DECIMAL_PLACES", u"2"}}));
    upDown->SetValue(upDown->ValueToNormalized(5));
    TypeAndEnter(u"5.0");
    EXPECT_EQ(Shown(), "5.0");
    upDown->SetValue(0);
    TypeAndEnter(u"0.0");
    EXPECT_EQ(Shown(), "0.00");
}

TEST_F(NumericUpDownTest, TheButtonsRepeatsStepUpToTheMaximumAndUpInTheBoxClicksTheUpButton)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"0"}, {u"RANGE_MAX", u"3"}, {u"INCREMENT", u"1"}}));
    RCPtr<LControl> up = upDown->GetChildControl(StringW(u"buttonUp"));
    for (int i = 0; i < 5; ++i)
        up->Distribute(LNotification::Create(u"NID_BUTTON_AUTOREPEAT", nullptr));
    EXPECT_DOUBLE_EQ(upDown->GetMappedValue(), 3);
    EXPECT_EQ(Shown(), "3");
    upDown->GetChildControl(StringW(u"buttonDown"))
        ->Distribute(LNotification::Create(u"NID_BUTTON_AUTOREPEAT", nullptr));
    EXPECT_EQ(Shown(), "2");

    auto& upStandIn = dynamic_cast<ButtonStandIn&>(*up);
    upStandIn.names.clear();
    upDown->OnKeyUp(RCPtr<LKeyParam>(new LKeyParam(KeyCode(kUp, true, false, 0))));
    EXPECT_EQ(upStandIn.names, (Names{"NID_SIMULATE_CLICK"}));
    EXPECT_TRUE(upDown->IsFocusable());
    EXPECT_FALSE(up->IsFocusable());
}
}
