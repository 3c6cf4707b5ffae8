// The combo view and the combo slider made from skins in a window on the test's Xvfb: the value
// shown without decimals, the drop-down part kept inside the root control, the opening report,
// a slider dragged through XTest, the report at the end of an unchanged drag, keys, the disabled
// look, and controls without their part.
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/ComboSlider.h"
#include "ZIZizuzorir/Controls/ComboView.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "tests/ZIZizuzorir/Controls/ControlScene.h"
#include "tests/support/Gui/ControlInput.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

// Seven looks, one colour each.
void SevenLooks(const RCPtr<LControlDescriptor>& descriptor)
{
    // The colours differ only in the last digit, 0xFF606060 to 0xFF606066, so the looks are
    // distinct objects that are nearly the same to the eye. The highest index is 6, the one a
    // disabled combo is expected to take, so a shorter list would leave that check without its
    // look.
    std::vector<RCPtr<LLookDescriptor>> looks;
    for (uint32_t look = 0; look < 7; ++look)
        looks.push_back(SolidLook(0xFF606060u + look));
    SetLooks(descriptor, looks);
}

// Writes down, when the combo view reports its opening, whether its view was shown then.
class OpeningWatch : public LNotificationClient
{
public:
    // The open state is read inside the callback, because the order of report and showing can't be
    // recovered once OpenDropDown has returned. A sender that is not a combo view, or is null,
    // fails the cast and adds nothing.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&) override
    {
        if (auto* combo = dynamic_cast<LComboView*>(sender.Get()))
            viewShown.push_back(combo->IsDropDownOpen());
    }
    // One entry for each report, so its length also tells how often the opening was reported.
    std::vector<bool> viewShown;
};

// Builds the combos from descriptors. The rectangles of the drop-down parts are relative to their
// combo, so the tests add the two origins to know where a part would lie in the window.
class ComboValueTest : public ControlScene
{
protected:
    // A combo view at the rectangle whose view (100 by 50) the skin places at `viewAt`.
    static RCPtr<LControlDescriptor> DescribeComboView(const char16_t* name, RectT<double> rect, PointT<double> viewAt,
                                                       bool withView = true)
    {
        RCPtr<LControlDescriptor> combo = DescribeAs(u"Framework.ComboView", name, rect);
        SevenLooks(combo);
        if (withView)
        {
            RCPtr<LControlDescriptor> view = DescribeAs(u"Framework.Panel", u"view", {viewAt.x, viewAt.y, 100, 50});
            // The tests mostly place the view at y 20 in a combo 20 high, so it lies outside the
            // combo's own rectangle and must not be cut off there.
            view->mLayout->mClip = false;
            SetLooks(view, {SolidLook(0xFF0000C0u)});
            AddChild(combo, view);
        }
        return combo;
    }
    // A combo slider at the rectangle whose panel (120 by 40, at `panelAt`) holds a slider
    // whose thumb runs 100 pixels.
    static RCPtr<LControlDescriptor> DescribeComboSlider(const char16_t* name, RectT<double> rect,
                                                         PointT<double> panelAt, bool withPanel = true)
    {
        RCPtr<LControlDescriptor> combo = DescribeAs(u"Framework.ComboSlider", name, rect);
        SevenLooks(combo);
        // Leaves before any child is added: the combo has its seven looks but neither a panel nor
        // a slider.
        if (!withPanel)
            return combo;
        RCPtr<LControlDescriptor> panel =
            DescribeAs(u"Framework.ComboSlider.DropDownPanel", u"dropDownPanel", {panelAt.x, panelAt.y, 120, 40});
        panel->mLayout->mClip = false;
        SetLooks(panel, {SolidLook(0xFF404040u)});
        RCPtr<LControlDescriptor> slider = DescribeAs(u"Framework.Slider", u"slider", {0, 0, 120, 40});
        SetLooks(slider, {SolidLook(0xFF404040u), SolidLook(0xFF404040u), SolidLook(0xFF404040u)});
        // The thumb's two end places, x 0 and x 100 in a slider 120 wide, set the scale of every
        // drag: one pixel is 0.01 of the value.
        RCPtr<LControlDescriptor> start = DescribeAs(u"Framework.Button", u"thumbStart", {0, 10, 20, 20});
        SetLooks(start, {SolidLook(0xFFFF0000u)});
        AddChild(slider, start);
        AddChild(slider, Describe(u"thumbEnd", {100, 10, 20, 20}));
        AddChild(panel, slider);
        AddChild(combo, panel);
        return combo;
    }
    // Rounded to whole pixels, so that the expected positions can be compared exactly.
    static PointT<int32_t> WindowAt(const RCPtr<LControl>& control) { return control->GetWindowOrigin().Round(); }
};

TEST_F(ComboValueTest, TheValueInRangeShowsWithoutDecimalsForEveryRangeAndScale)
{
    ASSERT_TRUE(Show({DescribeComboView(u"view", {10, 10, 60, 20}, {0, 20}),
                      DescribeComboSlider(u"slider", {100, 10, 60, 20}, {0, 20})}));
    const struct
    {
        // The value is a fraction of the range, not a number within it. With type 0, -5 to 5 at
        // 0.76 is -5 + 7.6 = 2.6, shown as 3, so the text is rounded and not cut off. With type 1,
        // 10 to 1000 at 0.5 is 10 * 100^0.5 = 100, where an even scale would give 505.
        double minimum, maximum;
        int32_t type;
        double value;
        const char16_t* text;
    } cases[] = {
        {0, 100, 0, 0.333, u"33"},
        {10, 1000, 1, 0.5, u"100"},
        {-5, 5, 0, 0.76, u"3"},
        {0, 1, 0, 0.25, u"0"},
    };
    for (const char16_t* name : {u"view", u"slider"})
    {
        RCPtr<LControl> combo = Child(name);
        ASSERT_TRUE(combo);
        for (const auto& c : cases)
        {
            ASSERT_EQ(combo->SetValueRange(c.minimum, c.maximum, c.type), S_OK);
            combo->SetValue(c.value);
            combo->UpdateValueDisplay();
            EXPECT_EQ(combo->GetText(), StringW(c.text)) << StringW(name).ToNarrow().GetString() << " " << c.value;
        }
    }
    // The last case left 0.25 in both combos although their text reads 0: rounding touches only
    // the text, and the inner control holds the exact fraction.
    EXPECT_DOUBLE_EQ(Child<LComboView>(u"view")->GetView()->GetValue(), 0.25) << "the view follows";
    EXPECT_DOUBLE_EQ(Child<LComboSlider>(u"slider")->GetSlider()->GetValue(), 0.25);
}

TEST_F(ComboValueTest, TheViewIsKeptInsideTheRootControlAndTheSlidersPanelOnlyFromTheRight)
{
    // The root panel is 320 by 200.
    ASSERT_TRUE(Show({DescribeComboView(u"right", {250, 10, 60, 20}, {0, 20}),
                      DescribeComboView(u"left", {10, 10, 60, 20}, {-40, 20}),
                      DescribeComboView(u"bottom", {10, 170, 60, 20}, {0, 20}),
                      DescribeComboSlider(u"sliderRight", {250, 60, 60, 20}, {0, 20}),
                      DescribeComboSlider(u"sliderLeft", {10, 60, 60, 20}, {-40, 20})}));
    const struct
    {
        // Expected window positions, from combo plus part. "right" would span 250 to 350 and moves
        // back by 30 to 220; "left" would start at 10 - 40 = -30 and moves to 0; "bottom" would
        // span 190 to 240 and moves up to 150. "sliderRight" would end at 370 and moves to 200,
        // while "sliderLeft" stays at -30.
        const char16_t* name;
        PointT<int32_t> expected;
    } cases[] = {
        {u"right", {220, 30}},       // ends at the right edge
        {u"left", {0, 30}},          // starts at the left edge
        {u"bottom", {10, 150}},      // ends at the bottom edge
        {u"sliderRight", {200, 80}}, // moved left
        {u"sliderLeft", {-30, 80}},  // not moved right
    };
    for (const auto& c : cases)
    {
        RCPtr<LDropDownControl> combo = Child<LDropDownControl>(c.name);
        ASSERT_TRUE(combo);
        ASSERT_EQ(combo->OpenDropDown(true), S_OK);
        PumpMessages();
        EXPECT_TRUE(combo->IsDropDownOpen());
        // The two kinds of combo name their part differently, so a failed search for "view" means
        // that this one is a combo slider.
        RCPtr<LControl> part = combo->GetChildControl(StringW(u"view"));
        if (!part)
            part = combo->GetChildControl(StringW(u"dropDownPanel"));
        EXPECT_EQ(WindowAt(part), c.expected) << StringW(c.name).ToNarrow().GetString();
        // Closed again before the next case, so that only one part is open at a time.
        ASSERT_EQ(combo->OpenDropDown(false), S_OK);
        EXPECT_FALSE(combo->IsDropDownOpen());
    }
}

TEST_F(ComboValueTest, OnlyTheComboViewReportsItsOpeningAndItDoesSoBeforeTheViewShows)
{
    ASSERT_TRUE(Show({DescribeComboView(u"view", {10, 10, 60, 20}, {0, 20}),
                      DescribeComboSlider(u"slider", {100, 10, 60, 20}, {0, 20})}));
    RCPtr<OpeningWatch> watch(new OpeningWatch);
    watch->Register(Child(u"view"), u"NID_DROPDOWN_OPENING", 0);
    // The combo slider is listened to for the same notification, so that its silence is checked
    // and not assumed.
    listener->Listen(Child(u"slider"), {u"NID_DROPDOWN_OPENING"});
    ASSERT_EQ(Child<LComboView>(u"view")->OpenDropDown(true), S_OK);
    ASSERT_EQ(Child<LComboSlider>(u"slider")->OpenDropDown(true), S_OK);
    // Compares the whole list: exactly one report, made while the view was still closed.
    EXPECT_EQ(watch->viewShown, std::vector<bool>{false});
    // Opening should hand the focus to the view or to something inside it; a view that can't take
    // the focus passes as well.
    EXPECT_TRUE(Child<LComboView>(u"view")->GetView()->HasFocus() ||
                Child<LComboView>(u"view")->GetView()->ContainsFocus() ||
                !Child<LComboView>(u"view")->GetView()->IsFocusable());
    EXPECT_TRUE(listener->heard.empty());
    watch->UnregisterAll();
}

TEST_F(ComboValueTest, ADraggedSliderGivesTheComboSliderItsValueAndAnUnchangedDragStillReportsOnce)
{
    ASSERT_TRUE(Show({DescribeComboSlider(u"combo", {10, 10, 60, 20}, {0, 20})}));
    RCPtr<LComboSlider> combo = Child<LComboSlider>(u"combo");
    ASSERT_TRUE(combo);
    ASSERT_EQ(combo->SetValueRange(0, 200, 0), S_OK);
    ASSERT_EQ(combo->OpenDropDown(true), S_OK);
    PumpMessages();
    // Listening starts after the range is set and the panel is open, so what is heard comes from
    // the drags alone.
    listener->Listen(combo, {u"NID_VALUE_CHANGE"});
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Press("combo/dropDownPanel/slider/thumb", 1, {10, 10}));
    // The pointer took the thumb 10 pixels from its left side, so at x 60 the thumb stands at 60 -
    // 10 = 50 of its 100 pixels. That is 0.5, and 100 in the range 0 to 200.
    ASSERT_TRUE(input.Move("combo/dropDownPanel/slider", {40, 20}));
    ASSERT_TRUE(input.Move("combo/dropDownPanel/slider", {60, 20}));
    ASSERT_TRUE(input.Release("combo/dropDownPanel/slider", 1, {60, 20}));
    EXPECT_DOUBLE_EQ(combo->GetValue(), 0.5); // grabbed 10 pixels in: the thumb's corner at 50
    EXPECT_EQ(combo->GetText(), StringW(u"100"));
    EXPECT_FALSE(listener->heard.empty());

    // A drag that ends where it began: one report, of the unchanged value.
    listener->heard.clear();
    // The position is relative to the thumb, which now stands at x 50, so the press lands at 60,
    // 20 in the slider. The moves that follow change only y, and the value stays at 0.5
    // throughout.
    ASSERT_TRUE(input.Press("combo/dropDownPanel/slider/thumb", 1, {10, 10}));
    ASSERT_TRUE(input.Move("combo/dropDownPanel/slider", {60, 21}));
    ASSERT_TRUE(input.Move("combo/dropDownPanel/slider", {60, 20}));
    ASSERT_TRUE(input.Release("combo/dropDownPanel/slider", 1, {60, 20}));
    // Must stop the test on failure, since the next line reads the first entry. A payload of
    // another type would throw from the reference cast there.
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_DOUBLE_EQ(dynamic_cast<LValueParam&>(*listener->heard[0].payload).value, 0.5);
    EXPECT_EQ(listener->TakeNames(), Names{"NID_VALUE_CHANGE"});
}

TEST_F(ComboValueTest, KeysOpenAndCloseTheSlidersPanelAndADisabledComboShowsLookSix)
{
    ASSERT_TRUE(Show({DescribeComboView(u"view", {10, 10, 60, 20}, {0, 20}),
                      DescribeComboSlider(u"slider", {100, 10, 60, 20}, {0, 20})}));
    RCPtr<LComboSlider> slider = Child<LComboSlider>(u"slider");
    auto key = [](uint32_t code) {
        KeyCode keyCode;
        keyCode.code = code;
        return RCPtr<LKeyParam>(new LKeyParam(keyCode));
    };
    // The result is 0 for Down, Escape and Return and 1 for the other key. Return gives 0 even
    // with the panel already closed, and does not open it; nor does letting go of Escape.
    EXPECT_EQ(slider->OnKeyDown(key(0x20280000)), 0); // Down
    EXPECT_TRUE(slider->IsDropDownOpen());
    EXPECT_EQ(slider->OnKeyDown(key(0x20410000)), 1); // another key
    EXPECT_EQ(slider->OnKeyDown(key(0x201B0000)), 0); // Escape
    EXPECT_FALSE(slider->IsDropDownOpen());
    EXPECT_EQ(slider->OnKeyDown(key(0x200D0000)), 0); // Return
    slider->OnKeyUp(key(0x201B0000));
    EXPECT_FALSE(slider->IsDropDownOpen());

    for (const char16_t* name : {u"view", u"slider"})
    {
        RCPtr<LDropDownControl> combo = Child<LDropDownControl>(name);
        // Opened first, so that look 6 is shown to win over the look of an open combo and not just
        // over that of a closed one.
        combo->OpenDropDown(true);
        combo->SetEnabled(false);
        EXPECT_EQ(combo->GetLookIndex(), 6);
    }
    EXPECT_EQ(Child<LComboView>(u"view")->GetLookName(6), StringW(u"BUTTON_OFF_DISABLED"));
    EXPECT_EQ(Child<LComboView>(u"view")->GetLookName(2), StringW(u"COMBO_VIEW_CLOSED_HOVER"));
}

TEST_F(ComboValueTest, WithoutTheirPartsTheyKeepTheirValueAndRefuseToOpen)
{
    ASSERT_TRUE(Show({DescribeComboView(u"view", {10, 10, 60, 20}, {0, 20}, false),
                      DescribeComboSlider(u"slider", {100, 10, 60, 20}, {0, 20}, false)}));
    for (const char16_t* name : {u"view", u"slider"})
    {
        RCPtr<LDropDownControl> combo = Child<LDropDownControl>(name);
        ASSERT_TRUE(combo);
        combo->SetValueRange(0, 10, 0);
        // SetValue returns the value it settled on, here the one given. Neither this nor the text,
        // 0.5 of 0 to 10 shown as 5, depends on the absent part.
        EXPECT_EQ(combo->SetValue(0.5), 0.5);
        combo->UpdateValueDisplay();
        EXPECT_EQ(combo->GetText(), StringW(u"5"));
        // The refusal must leave the state closed too, or the combo would count as open with
        // nothing to show.
        EXPECT_EQ(combo->OpenDropDown(true), E_FAIL);
        EXPECT_FALSE(combo->IsDropDownOpen());
    }
}
}
