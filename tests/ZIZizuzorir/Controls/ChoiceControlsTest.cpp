// The tab control, the multi-state button and the radio button panel made from skins in a
// window on the test's Xvfb: tabs picked by clicks, refused by a listener and kept through a
// re-skin; states cycled by clicks with their looks; a radio group's report of the button a
// click turned on.
#include "tests/ZIZizuzorir/Controls/ControlScene.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/MultiStateButton.h"
#include "ZIZizuzorir/Controls/RadioButtonPanel.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

constexpr uint32_t kOff = 0xFFC00000u, kOn = 0xFF00C000u, kBackground = 0xFF404040u;
// The pages' colours, tab A to C.
constexpr uint32_t kPageColors[] = {0xFF0000C0u, 0xFFC0C000u, 0xFF00C0C0u};

// A toggling radio button of 14 looks: red while off, green while on.
RCPtr<LControlDescriptor> RadioButton(const char16_t* name, RectT<double> rect, int32_t tabStop)
{
    RCPtr<LControlDescriptor> button = Describe(name, rect);
    button->SetClassName(StringW(u"Framework.Button"));
    std::vector<RCPtr<LLookDescriptor>> looks;
    // Seven looks belong to each value, so indexes 0 to 6 are red and 7 to 13 green; the colour on
    // screen then tells the button's value.
    for (int i = 0; i < 14; ++i)
        looks.push_back(SolidLook(i < 7 ? kOff : kOn));
    SetLooks(button, looks);
    // The first parameter lets a click change the value by itself; the second makes turning one
    // button on turn its siblings off.
    SetParams(button, {{u"AUTO_VALUE_SET", u"true"}, {u"IS_RADIO", u"true"}});
    button->mLayout->mTabStop = tabStop;
    return button;
}

// Sets the tab to be selected back to the one being left.
class TabKeeper : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        // Answers by writing into the notification's own parameter object, which the tab control
        // reads back afterwards. Notifications with another kind of parameter are passed over.
        if (auto* params = dynamic_cast<LTabBecomingUnselectedParams*>(notification->GetParameter().Get()))
            params->mToIndex = params->mFromIndex;
    }
};

class TabControlTest : public ControlScene
{
protected:
    // Tabs A, B and C: buttons of 50 by 20 in a row at the top, pages of 300 by 150 below; in
    // tab order as added unless reversed.
    bool ShowTabs(bool reversedTabOrder = false)
    {
        // Child rectangles are relative to their parent and given as position and size: the page
        // holder at y = 25 inside tabs at y = 10 starts at 35 in the window.
        RCPtr<LControlDescriptor> tabs = DescribeAs(u"Framework.TabControl", u"tabs", {10, 10, 300, 180});
        RCPtr<LControlDescriptor> buttons = DescribeAs(u"Framework.Panel", u"buttonHolder", {0, 0, 300, 20});
        RCPtr<LControlDescriptor> pages = DescribeAs(u"Framework.Panel", u"pageHolder", {0, 25, 300, 150});
        for (const RCPtr<LControlDescriptor>& part : {tabs, buttons, pages})
            SetLooks(part, {SolidLook(kBackground)});
        const char16_t* names[] = {u"tabA", u"tabB", u"tabC"};
        for (int i = 0; i < 3; ++i)
        {
            // Buttons start at x = 0, 60 and 120, leaving gaps of 10. Reversed, the tab stops are
            // 3, 2, 1, so tabC comes first in tab order though it was added last.
            AddChild(buttons, RadioButton(names[i], {60.0 * i, 0, 50, 20}, reversedTabOrder ? 3 - i : i + 1));
            // A page bears the same name as its button, which is how the two are paired; they
            // don't clash because each sits in its own holder. The pages all fill the same
            // rectangle, so only the colour tells which one is on top.
            RCPtr<LControlDescriptor> page = DescribeAs(u"Framework.Panel", names[i], {0, 0, 300, 150});
            SetLooks(page, {SolidLook(kPageColors[i])});
            AddChild(pages, page);
        }
        AddChild(tabs, buttons);
        AddChild(tabs, pages);
        if (!Show({tabs}))
            return false;
        // The local descriptor hides the member of the same name, hence the explicit this.
        this->tabs = Child<LTabControl>(u"tabs");
        if (!this->tabs)
            return false;
        // Listening starts once the window is shown, so notifications sent while the control was
        // being made are not among those heard.
        listener->Listen(this->tabs, {u"NID_TAB_BUTTON_CLICKED", u"NID_TAB_BECOMING_UNSELECTED", u"NID_TAB_SELECTED"});
        return true;
    }

    // The names of the pages shown.
    Names Shown()
    {
        // Collects every displayed page instead of stopping at the first, so that two pages shown
        // at once, or none, would fail a comparison with a single name.
        Names shown;
        for (int32_t i = 0; i < tabs->GetTabCount(); ++i)
            if (RCPtr<LControl> page = tabs->GetPageAt(i); page && page->IsDisplayed(1))
                shown.push_back(page->GetName().ToNarrow().GetString());
        return shown;
    }
    double ButtonValue(int32_t index) { return tabs->GetTabButtonAt(index)->GetValue(); }

    RCPtr<LTabControl> tabs;
};

TEST_F(TabControlTest, TheFirstTabStartsSelectedAndAClickOnAnotherReportsTheChangeAroundIt)
{
    ASSERT_TRUE(ShowTabs());
    EXPECT_EQ(tabs->GetSelectedTabName(), StringW(u"tabA"));
    EXPECT_EQ(Shown(), Names{"tabA"});
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("tabs/buttonHolder/tabB"));
    // The order matters as well as the names: the click first, then the leaving of tabA, which a
    // listener may still redirect, and last the selection.
    EXPECT_EQ(listener->TakeNames(),
              (Names{"NID_TAB_BUTTON_CLICKED", "NID_TAB_BECOMING_UNSELECTED", "NID_TAB_SELECTED"}));
    EXPECT_EQ(tabs->GetSelectedIndex(), 1);
    EXPECT_EQ(Shown(), Names{"tabB"});
    EXPECT_EQ(tabs->GetSelectedPage(), tabs->GetPage(StringW(u"tabB")));

    // The selected tab clicked again is selected again, without leaving it.
    ASSERT_TRUE(input.Click("tabs/buttonHolder/tabB"));
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_TAB_BUTTON_CLICKED", "NID_TAB_SELECTED"}));
    EXPECT_EQ(Shown(), Names{"tabB"});
}

TEST_F(TabControlTest, AListenerThatKeepsTheTabKeepsThePageShownAndItsButtonOn)
{
    ASSERT_TRUE(ShowTabs());
    RCPtr<TabKeeper> keeper(new TabKeeper);
    // Registered after the first tab was selected and before the click, so the only change it
    // redirects is the one from tabA to tabC.
    keeper->Register(tabs, u"NID_TAB_BECOMING_UNSELECTED", 0);
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Click("tabs/buttonHolder/tabC"));
    PumpMessages();
    // The click has already turned C's button on and A's off by the radio rule, so keeping the tab
    // also means putting the buttons back, not just the page.
    EXPECT_EQ(tabs->GetSelectedTabName(), StringW(u"tabA"));
    EXPECT_EQ(Shown(), Names{"tabA"});
    EXPECT_EQ(ButtonValue(0), 1.0) << "set on again";
    EXPECT_EQ(ButtonValue(2), 0.0) << "its radio sibling turned it off";
    input.Step(50); // the window's redraw timer
    Image shot = CaptureWindow(window->m_hWnd);
    // These regions are given by their edges, not by size. The page covers 10 to 310 by 35 to 185
    // in the window, and the region checked lies inside it; the next one is exactly button A, 50
    // by 20 at (10, 10).
    EXPECT_TRUE(RegionIsColor(shot, {20, 45, 300, 180}, kPageColors[0]));
    EXPECT_TRUE(RegionIsColor(shot, {10, 10, 60, 30}, kOn));
    // Ends the registration while the tab control still exists, before the local keeper goes out
    // of scope.
    keeper->UnregisterAll();
}

TEST_F(TabControlTest, AListenerKeepsTheTabByItsIndexAlsoInAnotherTabOrder)
{
    // Reversed tab stops make the tab order differ from the order of adding. If the index were
    // written in one order and read in the other, keeping tabC would land on tabA and the checks
    // below would fail.
    ASSERT_TRUE(ShowTabs(/*reversedTabOrder*/ true));
    EXPECT_EQ(tabs->GetSelectedTabName(), StringW(u"tabC")) << "first in tab order";
    RCPtr<TabKeeper> keeper(new TabKeeper);
    keeper->Register(tabs, u"NID_TAB_BECOMING_UNSELECTED", 0);
    listener->heard.clear();
    // Being held back by a listener is not an error: the call still returns S_OK.
    EXPECT_EQ(tabs->SelectTab(StringW(u"tabA")), S_OK);
    EXPECT_EQ(tabs->GetSelectedTabName(), StringW(u"tabC"));
    EXPECT_EQ(Shown(), Names{"tabC"});
    // No click notification here, as the tab was selected by a call. The selection is still
    // reported although the tab stayed the same.
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_TAB_BECOMING_UNSELECTED", "NID_TAB_SELECTED"}));
    keeper->UnregisterAll();
}

TEST_F(TabControlTest, ASkinAppliedAgainKeepsTheSelectedTab)
{
    ASSERT_TRUE(ShowTabs());
    // The last tab is chosen because the first is selected by default: a control that fell back to
    // its default on a new skin would show tabA.
    ASSERT_EQ(tabs->SelectTab(StringW(u"tabC")), S_OK);
    ASSERT_EQ(tabs->ApplyDescriptor(tabs->GetDescriptor()), S_OK);
    EXPECT_EQ(tabs->GetSelectedTabName(), StringW(u"tabC"));
    EXPECT_EQ(Shown(), Names{"tabC"});
}

TEST_F(TabControlTest, ANameThatIsNoTabHidesEveryPageAndPlacesPastTheTabsAreRefused)
{
    ASSERT_TRUE(ShowTabs());
    listener->heard.clear();
    EXPECT_EQ(tabs->SelectTab(StringW(u"none")), S_OK);
    EXPECT_EQ(Shown(), Names{});
    // Asserted rather than expected, as the next lines index into the list.
    ASSERT_EQ(listener->heard.size(), 2u);
    EXPECT_EQ(listener->heard[1].name, "NID_TAB_SELECTED");
    EXPECT_FALSE(listener->heard[1].payload) << "no page";
    // Valid places are 0 to 2, so 3 and -1 are the nearest ones outside on either side.
    EXPECT_EQ(tabs->SelectTabAt(3), E_FAIL);
    EXPECT_EQ(tabs->SelectTabAt(-1), E_FAIL);
    EXPECT_EQ(tabs->GetTabButton(StringW(u"none")), nullptr);
    EXPECT_EQ(tabs->GetPage(StringW(u"none")), nullptr);
}

TEST_F(TabControlTest, WithoutHoldersNothingIsSelectedAndClicksAreNotHeard)
{
    RCPtr<LControlDescriptor> tabs = DescribeAs(u"Framework.TabControl", u"tabs", {10, 10, 300, 180});
    SetLooks(tabs, {SolidLook(kBackground)});
    // The button is a direct child of the tab control, with neither a button holder nor a page
    // holder between, so it does not count as a tab even though it has a tab's name.
    AddChild(tabs, RadioButton(u"tabA", {0, 0, 50, 20}, 1));
    ASSERT_TRUE(Show({tabs}));
    RCPtr<LTabControl> control = Child<LTabControl>(u"tabs");
    ASSERT_TRUE(control);
    listener->Listen(control, {u"NID_TAB_BUTTON_CLICKED", u"NID_TAB_SELECTED"});
    EXPECT_EQ(control->SelectTab(StringW(u"tabA")), E_FAIL);
    EXPECT_EQ(control->GetTabCount(), 0);
    EXPECT_EQ(control->GetSelectedPage(), nullptr);
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    // The click must itself succeed; otherwise the empty list of notifications would prove
    // nothing.
    ASSERT_TRUE(input.Click("tabs/tabA"));
    EXPECT_EQ(listener->TakeNames(), Names{});
}

class MultiStateButtonTest : public ControlScene
{
protected:
    // A button of 28 solid looks (four states), never focused, with the create parameters, at
    // the rectangle.
    static RCPtr<LControlDescriptor> StatesButton(const char16_t* name, RectT<double> rect,
                                                  const std::map<std::u16string, std::u16string>& params)
    {
        RCPtr<LControlDescriptor> button = DescribeAs(u"Framework.MultiStateButton", name, rect);
        std::vector<RCPtr<LLookDescriptor>> looks;
        // Seven looks for each of four states: state s owns the indexes 7s to 7s + 6.
        for (uint32_t i = 0; i < 28; ++i)
            looks.push_back(SolidLook(0xFF000000u | i));
        SetLooks(button, looks);
        SetParams(button, params);
        // A click would otherwise be able to focus the button, and the tests expect the first look
        // of a state after a click.
        button->mLayout->mTabStop = -1;
        return button;
    }
};

TEST_F(MultiStateButtonTest, ClicksCycleThroughTheStatesEachShowingItsOwnLooks)
{
    // Each expected list holds the state after one click after another, starting from 0. Three
    // states wrap on the third click; "4x" is read as 4 and wraps on the fourth; without the
    // parameter the state stays 0.
    const struct
    {
        const char* name;
        const char16_t* states; // null: no "NUMBER_OF_STATES"
        std::vector<uint32_t> expected;
    } cases[] = {
        {"three", u"3", {1, 2, 0, 1}},
        {"fourAndLetters", u"4x", {1, 2, 3, 0}},
        {"unsaid", nullptr, {0, 0}},
    };
    std::vector<RCPtr<LControlDescriptor>> buttons;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::map<std::u16string, std::u16string> params{{u"AUTO_VALUE_SET", u"true"}};
        // The parameter is left out altogether for the null case, which differs from passing an
        // empty text.
        if (cases[i].states)
            params[u"NUMBER_OF_STATES"] = cases[i].states;
        StringW name(cases[i].name);
        // Tops of 20, 60 and 100 with a height of 30 keep the buttons apart, and all of them clear
        // of the point (300, 190) where the pointer is parked.
        buttons.push_back(StatesButton(name.GetString(), {20, 20 + 40.0 * i, 60, 30}, params));
    }
    ASSERT_TRUE(Show(buttons));
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    for (const auto& c : cases)
    {
        RCPtr<LMultiStateButton> button = Child<LMultiStateButton>(StringW(c.name).GetString());
        ASSERT_TRUE(button) << c.name;
        std::vector<uint32_t> states;
        std::vector<int32_t> looks, expectedLooks;
        for (uint32_t state : c.expected)
        {
            ASSERT_TRUE(input.Click(c.name));
            ASSERT_TRUE(input.Move("", {300, 190})); // away, so that no hover look shows
            states.push_back(button->GetState());
            looks.push_back(button->GetLookIndex());
            // The first look of the state, for example 14 for state 2.
            expectedLooks.push_back(int32_t(7 * state));
        }
        EXPECT_EQ(states, c.expected) << c.name;
        EXPECT_EQ(looks, expectedLooks) << c.name;
    }
}

TEST_F(MultiStateButtonTest, ADisabledButtonShowsItsStatesDisabledLookAndIsNeverARadioButton)
{
    ASSERT_TRUE(
        Show({StatesButton(u"states", {20, 20, 60, 30}, {{u"NUMBER_OF_STATES", u"3"}, {u"IS_RADIO", u"true"}})}));
    RCPtr<LMultiStateButton> button = Child<LMultiStateButton>(u"states");
    ASSERT_TRUE(button);
    // The skin asked for a radio button, but this class ignores it; setting it on by a call is
    // refused, while setting it off agrees with what holds already.
    EXPECT_FALSE(button->IsRadio());
    EXPECT_EQ(button->SetRadio(true), E_FAIL);
    EXPECT_EQ(button->SetRadio(false), S_OK);
    // The value 1.0 stands for the last state, which is 2 when there are three.
    button->SetValue(1.0);
    EXPECT_EQ(button->GetState(), 2u);
    button->SetEnabled(false);
    // 20 is 2 * 7 + 6: the last of the seven looks of state 2, so the disabled look still depends
    // on the state.
    EXPECT_EQ(button->GetLookIndex(), 20);
    // Without "AUTO_VALUE_SET" a click changes nothing.
    button->SetEnabled(true);
    // The button was enabled again first, so that an unchanged state is due to the missing
    // parameter and not to the button being disabled.
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("states"));
    EXPECT_EQ(button->GetState(), 2u);
}

class RadioButtonPanelTest : public ControlScene
{
protected:
    // A radio button panel holding a label first in tab order, then buttons A, B and C.
    bool ShowPanel(bool withButtons)
    {
        RCPtr<LControlDescriptor> panel = DescribeAs(u"Framework.RadioButtonPanel", u"radios", {10, 10, 300, 60});
        SetLooks(panel, {SolidLook(kBackground)});
        RCPtr<LControlDescriptor> label = DescribeAs(u"Framework.Label", u"caption", {0, 0, 60, 20});
        // Puts something that is not a button ahead of the buttons, so the panel has to skip it
        // both when it picks the first button and when it numbers them.
        label->mLayout->mTabStop = 1;
        AddChild(panel, label);
        // The buttons take tab stops 2, 3 and 4, after the label's 1, and start at x = 70, 130 and
        // 190, to the right of it.
        if (withButtons)
            for (int i = 0; i < 3; ++i)
                AddChild(panel, RadioButton(i == 0 ? u"a" : i == 1 ? u"b" : u"c", {70.0 + 60 * i, 0, 50, 20}, i + 2));
        if (!Show({panel}))
            return false;
        radios = Child<LRadioButtonPanel>(u"radios");
        if (!radios)
            return false;
        // Attached after the panel is shown, so turning on the first button at the start would not
        // be heard if it were reported.
        listener->Listen(radios, {u"NID_SELECTION_CHANGE"});
        return true;
    }
    double Value(const char16_t* name) { return radios->GetChildControl(StringW(name))->GetValue(); }

    RCPtr<LRadioButtonPanel> radios;
};

TEST_F(RadioButtonPanelTest, TheFirstButtonStartsOnAndAClickReportsTheButtonItTurnedOnOnce)
{
    ASSERT_TRUE(ShowPanel(true));
    EXPECT_EQ(radios->GetButtonCount(), 3u) << "the label is no button";
    EXPECT_EQ((std::vector<double>{Value(u"a"), Value(u"b"), Value(u"c")}), (std::vector<double>{1, 0, 0}));
    EXPECT_TRUE(listener->heard.empty());
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("radios/c"));
    // The click changes two values, a to off and c to on, yet one notification is expected, for
    // the button turned on.
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].name, "NID_SELECTION_CHANGE");
    // The payload counts buttons only: c is 2, whereas counting the label as well would make it 3.
    EXPECT_EQ(dynamic_cast<LHolder<uint32_t>&>(*listener->heard[0].payload).Value(), 2u);
    EXPECT_EQ((std::vector<double>{Value(u"a"), Value(u"b"), Value(u"c")}), (std::vector<double>{0, 0, 1}));
    // Cleared so that the second click on the same button is judged by itself.
    listener->heard.clear();
    ASSERT_TRUE(input.Click("radios/c"));
    EXPECT_TRUE(listener->heard.empty()) << "the value did not change";
}

TEST_F(RadioButtonPanelTest, APanelWithoutButtonsReportsNothing)
{
    // The label is still there, so the panel has a child but no button to turn on.
    ASSERT_TRUE(ShowPanel(false));
    EXPECT_EQ(radios->GetButtonCount(), 0u);
    EXPECT_TRUE(listener->heard.empty());
}
}
