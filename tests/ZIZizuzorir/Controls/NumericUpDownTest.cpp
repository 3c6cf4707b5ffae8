// The numeric up-down made from a skin: the value's text and the characters its box takes from
// the skin alone, typed numbers refused, limited to the range or kept as typed, its buttons
// held down repeating up to the maximum on the virtual clock, Up in the box clicking the up
// button, and the box's validation passed on.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "tests/support/Gui/ControlInput.h"

namespace
{
using namespace ControlTests;
using Names = std::vector<std::string>;

constexpr uint8_t kEnter = 0x0D;

class NumericUpDownTest : public ControlScene
{
protected:
    bool ShowUpDown(const std::map<std::u16string, std::u16string>& params)
    {
        RCPtr<LControlDescriptor> upDown = DescribeAs(u"Framework.NumericUpDown", u"upDown", {20, 20, 140, 24});
        SetParams(upDown, params);
        SetLooks(upDown, {SolidLook(0xFF404040u)}); // a control that draws nothing takes no pointer
        AddChild(upDown, DescribeTextBox(u"textBox", {0, 0, 120, 24}));
        AddChild(upDown, DescribeButton(u"buttonUp", {120, 0, 20, 12}, 0xFF808080u, 0xFF0000FFu));
        AddChild(upDown, DescribeButton(u"buttonDown", {120, 12, 20, 12}, 0xFF808080u, 0xFF0000FFu));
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
    // Set up by the skin alone: no setter runs after the creation.
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"-10"}, {u"RANGE_MAX", u"10"}, {u"DECIMAL_PLACES", u"1"}}));
    EXPECT_EQ(Shown(), "-10.0");
    box->SetText(u"");
    for (char16_t c : std::u16string(u"a-1.5x"))
        box->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(WCHAR(c), 0))));
    EXPECT_EQ(Shown(), "-1.5");
}

// A skin's count of places beyond a double's digits, or beyond any whole number, is limited,
// and a number too big for one is no undefined conversion.
TEST_F(NumericUpDownTest, DecimalPlacesAreLimitedWhateverTheSkinSays)
{
    ASSERT_TRUE(ShowUpDown(
        {{u"RANGE_MIN", u"0"}, {u"RANGE_MAX", u"10"}, {u"DECIMAL_PLACES", u"1e10"}, {u"RANGE_TYPE", u"1e10"}}));
    EXPECT_EQ(upDown->GetDecimalPlaces(), LNumericUpDown::kMaxDecimalPlaces);
    EXPECT_EQ(Shown(), "0." + std::string(LNumericUpDown::kMaxDecimalPlaces, '0'));
    EXPECT_EQ(upDown->GetRangeType(), 0) << "a range type of 2 or more is ignored";

    const struct
    {
        int32_t count;
        int32_t places;
    } cases[] = {{50000000, LNumericUpDown::kMaxDecimalPlaces},
                 {LNumericUpDown::kMaxDecimalPlaces + 1, LNumericUpDown::kMaxDecimalPlaces},
                 {3, 3},
                 {-1, 3}, // ignored
                 {0, 0}};
    for (const auto& c : cases)
    {
        upDown->SetDecimalPlaces(c.count);
        EXPECT_EQ(upDown->GetDecimalPlaces(), c.places) << c.count;
        EXPECT_EQ(Shown().size(), c.places == 0 ? 1u : 2u + c.places) << c.count;
    }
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

TEST_F(NumericUpDownTest, ANumberTypedOutsideTheRangeIsLimitedAndShownInTheBoxsFormat)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"0"}, {u"RANGE_MAX", u"10"}, {u"DECIMAL_PLACES", u"1"}}));
    listener->TakeNames();
    // Real keys: a click in the box, End, three Backspaces over "0.0", "50" and Enter.
    TestSupport::Gui::ControlInput input(window->m_hWnd, top, TestSupport::Gui::InputRoute::XTest);
    ASSERT_TRUE(input.Click("upDown/textBox"));
    for (int key : {VK_END, VK_BACK, VK_BACK, VK_BACK})
    {
        ASSERT_TRUE(input.Key(key, true));
        ASSERT_TRUE(input.Key(key, false));
    }
    ASSERT_TRUE(input.Type("50"));
    EXPECT_EQ(Shown(), "50");
    ASSERT_TRUE(input.Key(VK_RETURN, true));
    ASSERT_TRUE(input.Key(VK_RETURN, false));
    TestSupport::Gui::PumpMessages();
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

TEST_F(NumericUpDownTest, AHeldButtonStepsAtOnceThenRepeatsOnTheVirtualClockUpToTheMaximum)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"0"}, {u"RANGE_MAX", u"4"}, {u"INCREMENT", u"1"}}));
    EXPECT_TRUE(upDown->IsFocusable());
    EXPECT_FALSE(upDown->GetChildControl(StringW(u"buttonUp"))->IsFocusable());
    TestSupport::Gui::ControlInput input(window->m_hWnd, top, TestSupport::Gui::InputRoute::Posted);
    ASSERT_TRUE(input.Press("upDown/buttonUp"));
    std::vector<std::string> shown{Shown()};
    // The second step comes 0.3 s after the press, the next ones every 0.1 s; each is read
    // 10 ms after it is due.
    for (int milliseconds : {290, 20, 100, 100, 100})
    {
        for (int i = 0; i < milliseconds; i += 10)
            input.Step(10);
        shown.push_back(Shown());
    }
    ASSERT_TRUE(input.Release("upDown/buttonUp"));
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "1", "2", "3", "4", "4"}));
    EXPECT_DOUBLE_EQ(upDown->GetMappedValue(), 4);
    ASSERT_TRUE(input.Click("upDown/buttonDown"));
    EXPECT_EQ(Shown(), "3") << "a click is one step";
}

TEST_F(NumericUpDownTest, UpInTheBoxClicksTheUpButtonOnce)
{
    ASSERT_TRUE(ShowUpDown({{u"RANGE_MIN", u"0"}, {u"RANGE_MAX", u"10"}, {u"INCREMENT", u"2"}}));
    TestSupport::Gui::ControlInput input(window->m_hWnd, top, TestSupport::Gui::InputRoute::Posted);
    ASSERT_TRUE(input.Click("upDown/textBox"));
    ASSERT_TRUE(box->HasFocus());
    ASSERT_TRUE(input.Key(0x26, true));
    ASSERT_TRUE(input.Key(0x26, false));
    auto up = upDown->GetPart<LButton>(u"buttonUp");
    EXPECT_EQ(up->GetLookIndex(), int32_t(LButton::kOffPressed)) << "pressed for a moment first";
    EXPECT_EQ(Shown(), "0");
    for (int i = 0; i < 30; ++i)
        input.Step(10);
    EXPECT_EQ(Shown(), "2");
    EXPECT_NE(up->GetLookIndex(), int32_t(LButton::kOffPressed));
}
}
