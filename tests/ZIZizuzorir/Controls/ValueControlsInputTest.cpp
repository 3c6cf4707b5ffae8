// Value and text controls driven by real X input on the test's Xvfb: text typed into a text
// box, selected by word keys and copied with Ctrl+C to another X client, whose text Ctrl+V
// pastes back; a slider's thumb dragged along its track, with its notifications and where it
// is drawn, pressed while dragged with the pointer off it; a slider's track held on the virtual clock; a knob turned around its centre.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Controls/Knob.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ForeignClipboard.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

class ValueControlsInput : public ControlScene
{
protected:
    // Ctrl with the key, pressed and released.
    void Chord(ControlInput& input, std::vector<int> modifiers, int key)
    {
        for (int modifier : modifiers)
            input.Key(modifier, true);
        input.Key(key, true);
        input.Key(key, false);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            input.Key(*it, false);
        PumpMessages();
    }
};

// Each character by its own key: capitals with Shift, "." and "-" by theirs (whose characters'
// codes are other keys' virtual keys: Delete's and Insert's).
TEST_F(ValueControlsInput, TypedTextArrivesAsTyped)
{
    ASSERT_TRUE(Show({DescribeTextBox(u"box", {20, 20, 240, 30})}));
    RCPtr<LTextBox> textBox = Child<LTextBox>(u"box");
    ASSERT_TRUE(textBox);
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Click("box"));
    ASSERT_TRUE(input.Type("Knob-2.Large v1"));
    EXPECT_EQ(std::string(textBox->GetText().ToNarrow().GetString()), "Knob-2.Large v1");
    EXPECT_FALSE(input.Type("a_")) << "no key for it here";
}

TEST_F(ValueControlsInput, TypedTextIsCopiedToAnotherProgramAndItsTextPastedBack)
{
    RCPtr<LControlDescriptor> box = DescribeTextBox(u"box", {20, 20, 240, 30});
    ASSERT_TRUE(Show({box}));
    RCPtr<LTextBox> textBox = Child<LTextBox>(u"box");
    ASSERT_TRUE(textBox);
    ASSERT_EQ(app->GetClipboard()->Initialize(), S_OK);
    auto& keys = app->GetHotKeyManager()->hotKeyMap;
    keys.AddBinding(KeyCode(uint8_t('C'), KeyModifierFlags::kCtrl), u"NID_EDIT_COPY_REQ");
    keys.AddBinding(KeyCode(uint8_t('V'), KeyModifierFlags::kCtrl), u"NID_EDIT_PASTE_REQ");

    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Click("box"));
    ASSERT_TRUE(textBox->HasFocus());
    ASSERT_TRUE(input.Type("hello world"));
    EXPECT_EQ(textBox->GetText(), StringW(u"hello world"));
    Chord(input, {VK_CONTROL}, VK_LEFT);
    Chord(input, {VK_CONTROL, VK_SHIFT}, VK_RIGHT);
    EXPECT_EQ(textBox->GetSelectedText(), StringW(u"world"));
    Chord(input, {VK_CONTROL}, 'C');
    ForeignClipboard other;
    std::string read;
    ASSERT_TRUE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(read, "world");

    RECT area{20, 20, 260, 50};
    Image shot = CaptureWindow(window->m_hWnd);
    uint32_t background = shot.At(21, 21); // the box's look under the pointer
    std::optional<RECT> before = InkBox(shot, area, background);
    ASSERT_TRUE(other.Copy("big "));
    Chord(input, {VK_CONTROL}, VK_LEFT);
    Chord(input, {VK_CONTROL}, 'V');
    EXPECT_EQ(textBox->GetText(), StringW(u"hello big world"));
    PumpMessages();
    std::optional<RECT> after = InkBox(CaptureWindow(window->m_hWnd), area, background);
    ASSERT_TRUE(before && after);
    EXPECT_GT(after->right, before->right) << "the longer text reaches further right";
    EXPECT_GE(after->left, area.left);
    EXPECT_LE(after->right, area.right);
    EXPECT_GE(after->top, area.top);
    EXPECT_LE(after->bottom, area.bottom);
}

// A slider at (20, 30) whose red thumb, blue while pressed, runs 100 pixels from (10, 10) to
// (110, 10).
class SliderInput : public ValueControlsInput
{
protected:
    bool ShowSlider()
    {
        RCPtr<LControlDescriptor> slider = DescribeAs(u"Framework.Slider", u"slider", {20, 30, 220, 40});
        SetLooks(slider, {SolidLook(0xFF404040u), SolidLook(0xFF404040u), SolidLook(0xFF404040u)});
        AddChild(slider, DescribeButton(u"thumbStart", {10, 10, 20, 20}, kRed, kBlue));
        AddChild(slider, Describe(u"thumbEnd", {110, 10, 20, 20}));
        if (!Show({slider}))
            return false;
        this->slider = Child<LSlider>(u"slider");
        if (!this->slider)
            return false;
        listener->Listen(this->slider, {u"NID_VALUE_CHANGE", u"NID_VALUE_CHANGE_CAPTURE"});
        return true;
    }

    RCPtr<LSlider> slider;
};

TEST_F(SliderInput, ADraggedThumbReportsItsValueBetweenTheCaptureAndIsDrawnThere)
{
    ASSERT_TRUE(ShowSlider());
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Press("slider/thumb", 1, {10, 10}));
    ASSERT_TRUE(input.Move("slider", {40, 20}));
    ASSERT_TRUE(input.Move("slider", {70, 35})); // below the thumb, which keeps to its track
    PumpMessages();
    // The slider lies at (20, 30): the thumb at (80, 40) in the window, pressed although the
    // pointer is off it.
    EXPECT_TRUE(RegionIsColor(CaptureWindow(window->m_hWnd), {80, 40, 100, 60}, kBlue));
    ASSERT_TRUE(input.Release("slider", 1, {70, 35}));
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.5); // grabbed 10 pixels in: the thumb's corner at 60
    ASSERT_GE(listener->heard.size(), 3u);
    EXPECT_EQ(listener->heard.front().name, "NID_VALUE_CHANGE_CAPTURE");
    EXPECT_EQ(listener->heard.back().name, "NID_VALUE_CHANGE_CAPTURE");
    for (size_t i = 1; i + 1 < listener->heard.size(); ++i)
        EXPECT_EQ(listener->heard[i].name, "NID_VALUE_CHANGE");
    PumpMessages();
    EXPECT_TRUE(RegionIsColor(CaptureWindow(window->m_hWnd), {80, 40, 100, 60}, kRed));
}

TEST_F(SliderInput, HoldingTheTrackStepsTowardThePointerOnTheVirtualClock)
{
    ASSERT_TRUE(ShowSlider());
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Press("slider", 1, {110, 20})); // the thumb's corner aims at 100: value 0.9
    for (int i = 0; i < 35; ++i)
        input.Step(10);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 0.1);
    for (int i = 0; i < 30; ++i)
        input.Step(10);
    ASSERT_TRUE(input.Release("slider", 1, {110, 20}));
    // Three more repeats, and the single step of the click.
    EXPECT_NEAR(slider->GetValue(), 0.5, 1e-12);
}

TEST_F(ValueControlsInput, AKnobFollowsARadialGesture)
{
    RCPtr<LControlDescriptor> knob = DescribeAs(u"Framework.Knob", u"knob", {40, 40, 64, 64});
    std::vector<RCPtr<LLookDescriptor>> looks;
    for (int i = 0; i < 8; ++i)
        looks.push_back(SolidLook(0xFF000000u | uint32_t(i * 0x101010)));
    SetLooks(knob, looks);
    SetParams(knob, {{u"RADIAL_GESTURE_START_ANGLE", u"225"}, {u"RADIAL_GESTURE_END_ANGLE", u"135"}});
    ASSERT_TRUE(Show({knob}));
    RCPtr<LKnob> control = Child<LKnob>(u"knob");
    ASSERT_TRUE(control);
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Press("knob", 1, {32, 2}));
    ASSERT_TRUE(input.Move("knob", {32, 4})); // the drag starts where the press was: straight up
    EXPECT_DOUBLE_EQ(control->GetValue(), 0.5);
    ASSERT_TRUE(input.Move("knob", {62, 32})); // right
    EXPECT_DOUBLE_EQ(control->GetValue(), 225.0 / 270);
    ASSERT_TRUE(input.Move("knob", {2, 32})); // left
    EXPECT_DOUBLE_EQ(control->GetValue(), 45.0 / 270);
    ASSERT_TRUE(input.Release("knob", 1, {2, 32}));
    EXPECT_EQ(control->GetLookIndex(), RoundToPixel(7 * 45.0 / 270));
}
}
