// The popup menu as a control's context menu, in a window on the test's own Xvfb: opened by a
// real right click at the pointer and moved inside the window, rows with labels, separators and
// shortcut texts from the key bindings, item states asked of the owner, sub-menus opened after
// the hover delay on the virtual clock and placed beside their entry, activation delivered to
// the menu receiver, and a release on a sub-menu entry that keeps the chain open.
#include "tests/ZIZizuzorir/Controls/ListScene.h"

#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ForeignClipboard.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/TestWindow.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

namespace
{
using namespace ListTests;
using TestSupport::Gui::AdvanceClock;
using TestSupport::Gui::CaptureWindow;
using TestSupport::Gui::ControlInput;
using TestSupport::Gui::Image;
using TestSupport::Gui::InputRoute;
using TestSupport::Gui::PumpMessages;
using Names = std::vector<std::string>;

constexpr uint32_t kMenuColor = 0xFF30A030u;
// The described menu is five rows of 20 high, so 100. The position tests below calculate with this
// height: a menu held inside a window 130 high starts at 130 - 100 = 30.
constexpr double kMenuWidth = 140, kRowHeight = 20, kMenuHeight = 100;

std::string Narrow(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// The enabled flags of the menu's items, "1" or "0" each.
std::string EnabledFlags(const RCPtr<LPopupMenu>& menu)
{
    std::string flags;
    // The flags are read from the descriptor the open menu works on, not from its row controls.
    // The result has one character per item and can be shorter than the list of rows.
    for (uint32_t i = 0; i < menu->GetMenuDescriptor()->GetItemCount(); ++i)
        flags += menu->GetMenuDescriptor()->GetItem(i)->enabled ? "1" : "0";
    return flags;
}

// A control that answers the menu's state questions: "NID_DISABLED" disabled, "NID_CHECKED"
// checked, the separator's state left alone whatever it says.
class Owner : public LPanel
{
public:
    using LPanel::LPanel;
    // Tests read `asked` to see which commands were asked about and in which order, so the id is
    // recorded before it is judged. An id that is not named here leaves the state as it came in,
    // and the answer is still S_OK.
    HRESULT GetMenuCommandState(const RCPtr<LMenuDescriptor>&, uint32_t, const StringW& commandId,
                                MenuItemState& state) override
    {
        asked.push_back(Narrow(commandId));
        if (commandId == u"NID_DISABLED")
            state.enabled = false;
        if (commandId == u"NID_CHECKED")
            state.checked = true;
        return S_OK;
    }
    Names asked;
};

RCPtr<LControl> CreateOwner(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    // The factory calls this for the class name "Test.Owner", which ShowOwner registers, so the
    // skin can create the test's own control class.
    return LControl::Create<Owner>(parent, descriptor);
}

RCPtr<LControlDescriptor> DescribeMenu()
{
    // The menu has to be named "contextMenu", because Popup() finds the open menu as the owner's
    // part of that name.
    RCPtr<LControlDescriptor> menu =
        ScrollingTests::DescribeAs(u"Framework.PopupMenu", u"contextMenu", {0, 0, kMenuWidth, kMenuHeight});
    SetLooks(menu, {SolidLook(kMenuColor)});
    // This one row is the template for the menu's rows. Its children "checkBox" and "hotKeyLabel"
    // are found again in the rows, the label through GetHotKeyLabel.
    RCPtr<LControlDescriptor> row = DescribeRowTemplate(kRowHeight, u"Framework.MenuItem");
    RCPtr<LControlDescriptor> checkBox = ScrollingTests::DescribeAs(u"Framework.Button", u"checkBox", {2, 2, 16, 16});
    // All fourteen looks are the same black, so the box has one colour whichever look index is
    // drawn. The screen check in the first test relies on this.
    SetLooks(checkBox, std::vector<RCPtr<LLookDescriptor>>(14, SolidLook(0xFF000000u)));
    AddChild(row, checkBox);
    // The label starts at 140 - 50 = 90 and is 46 wide, so it ends 4 short of the menu's right
    // edge.
    RCPtr<LControlDescriptor> hotKey =
        ScrollingTests::DescribeAs(u"Framework.Label", u"hotKeyLabel", {kMenuWidth - 50, 0, 46, kRowHeight});
    SetLooks(hotKey, {TextLook(0xFFFFFFFFu)});
    AddChild(row, hotKey);
    AddChild(menu, row);
    return menu;
}

class PopupMenuTest : public ListScene
{
protected:
    // A window of the size with the control "owner" at the rectangle, whose string table holds
    // the menu entries, and the skin's "contextMenu"; the owner's context menu is the first menu
    // its entries build, its commands going to the listener. `moreStrings` go into the owner's
    // string table too.
    bool ShowOwner(RectT<double> ownerRect, PointT<int> size = {kWidth, kHeight},
                   const std::map<std::u16string, std::u16string>& moreStrings = {})
    {
        // The class must be known to the factory before Show, which creates the owner from its
        // descriptor.
        app->factory->RegisterControlCreateFunction(u"Test.Owner", CreateOwner);
        RCPtr<LControlDescriptor> ownerDescriptor = DescribeAs(u"Test.Owner", u"owner", ownerRect);
        SetLooks(ownerDescriptor, {SolidLook(0xFF8080F0u)});
        // An id is "CONTEXT_MENU.", a position and a command. "-" as the command makes a
        // separator, and a name ending in a dot makes a sub-menu entry, whose own items stand
        // under "CONTEXT_MENU.More.". The text before "|" is the label and the text after it the
        // help, so the first entry reads "Save" with the help "Saves the skin".
        std::map<std::u16string, std::u16string> strings{{u"CONTEXT_MENU.0.NID_SAVE", u"Save|Saves the skin"},
                                                         {u"CONTEXT_MENU.1.-", u""},
                                                         {u"CONTEXT_MENU.2.More.", u"More"},
                                                         {u"CONTEXT_MENU.3.NID_DISABLED", u"Disabled"},
                                                         {u"CONTEXT_MENU.4.NID_CHECKED", u"Checked"},
                                                         {u"CONTEXT_MENU.More.0.NID_DEEP", u"Deep"},
                                                         {u"CONTEXT_MENU.More.1.NID_DEEPER", u"Deeper"},
                                                         {u"CONTEXT_MENU.More.2.NID_THIRD", u"Third"},
                                                         {u"CONTEXT_MENU.More.3.NID_FOURTH", u"Fourth"},
                                                         {u"CONTEXT_MENU.More.4.NID_FIFTH", u"Fifth"}};
        // insert leaves keys that exist already as they are, so extra strings can add entries but
        // not replace one of the five above.
        strings.insert(moreStrings.begin(), moreStrings.end());
        SetStrings(ownerDescriptor, strings);
        if (!Show({ownerDescriptor}, size, {DescribeMenu()}))
            return false;
        // This binding belongs to the application, neither to the window nor to the owner. It
        // gives the Save row its "Ctrl+S".
        app->GetHotKeyManager()->hotKeyMap.AddBinding(KeyCode::FromString(u"Ctrl+VKEY_S"), u"NID_SAVE");
        owner = Child<Owner>(u"owner");
        RCPtrArray<LMenuDescriptor> menus;
        // The entries must build exactly one menu: "More" becomes an item of it and not a second
        // menu in the array. S_FALSE is the result expected here, so a check with SUCCEEDED or
        // S_OK would not be the same test.
        if (!owner || owner->BuildMenuDescriptor(menus) != S_FALSE || menus.GetCount() != 1)
            return false;
        // The listener gets the commands, while the item states are still asked of the owner
        // control, which records them in `asked`.
        owner->SetContextMenu(*menus.GetAt(0));
        owner->SetMenuReceiver(listener);
        PumpMessages();
        return true;
    }
    // The owner's context menu after a real right click at the point of the owner.
    RCPtr<LPopupMenu> RightClickOwner(ControlInput& input, PointT<int32_t> at)
    {
        if (!input.Click("owner", 4, at))
            return nullptr;
        // The click arrives as a window message, so the menu can be looked up only after the
        // messages were handled. The result is null when the click failed or no menu opened.
        PumpMessages();
        return Popup();
    }
    // The part is looked up anew on each call, so after a second right click this gives the new
    // menu, and null once the menu was detached.
    RCPtr<LPopupMenu> Popup() const { return owner->GetPart<LPopupMenu>(u"contextMenu"); }
    // The texts come from the row controls, so this tests what the rows show and not what the
    // descriptor holds. A shortcut is added in brackets, as in "Save [Ctrl+S]", and a separator
    // gives an empty string.
    static std::vector<std::string> Labels(const RCPtr<LPopupMenu>& menu)
    {
        std::vector<std::string> labels;
        for (int32_t row = 0; row < menu->GetRowCount(); ++row)
        {
            RCPtr<LMenuListBoxItem> control = menu->GetMenuItemControl(row);
            std::string text = control->GetItemText().ToNarrow().GetString();
            RCPtr<LLabel> shortcut = LPopupMenu::GetHotKeyLabel(control);
            if (shortcut && !shortcut->GetText().IsEmpty())
                text += " [" + Narrow(shortcut->GetText()) + "]";
            labels.push_back(text);
        }
        return labels;
    }
    // The window point of a control's point.
    static PointT<int32_t> InWindow(const RCPtr<LControl>& control, PointT<double> at)
    {
        // A point (10, 10) of an owner at (20, 20) becomes (30, 30). Rounding happens after the
        // sum, so fractions of both parts count.
        PointT<double> origin = control->GetWindowOrigin();
        return PointT<double>{origin.x + at.x, origin.y + at.y}.Round();
    }

    RCPtr<Owner> owner;
};

TEST_F(PopupMenuTest, ARealRightClickOpensTheMenuAtThePointerWithItsRowsShortcutsAndStates)
{
    ASSERT_TRUE(ShowOwner({20, 20, 100, 60}));
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    RCPtr<LPopupMenu> menu = RightClickOwner(input, {10, 10});
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->IsDisplayed(1));
    EXPECT_TRUE(menu->HasFocus());
    // The owner starts at (20, 20) and was clicked at its point (10, 10), so the menu's corner is
    // at the pointer, (30, 30).
    EXPECT_EQ(InWindow(menu, {0, 0}), (PointT<int32_t>{30, 30}));
    EXPECT_EQ(Labels(menu), (Names{"Save [Ctrl+S]", "", "More", "Disabled", "Checked"}));
    EXPECT_EQ(owner->asked, (Names{"NID_CHECKED", "NID_DISABLED", "NID_SAVE"})) << "last first, no entry or separator";
    EXPECT_FALSE(menu->IsItemSelectable(1)) << "a separator";
    EXPECT_FALSE(menu->IsItemSelectable(3));
    EXPECT_TRUE(menu->IsItemChecked(4));
    EXPECT_FALSE(menu->GetMenuItemControl(1)->IsEnabled(false));
    EXPECT_EQ(menu->GetMenuItemControl(1)->GetLookIndex(), 13);
    // Four full rows make 80. The separator adds its own height instead of a fifth 20.
    EXPECT_EQ(menu->GetContentHeight(), 4 * kRowHeight + menu->GetMenuItemControl(1)->GetSeparatorHeight());
    EXPECT_EQ(Narrow(owner->GetContextMenu()->GetItem(3)->label), "Disabled");
    EXPECT_TRUE(owner->GetContextMenu()->GetItem(3)->enabled) << "the menu works on its own copy";

    input.Step(50); // the window's redraw timer
    Image shot = CaptureWindow(window->m_hWnd);
    // The box covers 2 to 18 of its row, so 32 to 48 in the window with the menu at 30. The region
    // checked stays one pixel inside each edge.
    EXPECT_TRUE(RegionIsColor(shot, {33, 33, 47, 47}, 0xFF000000u)) << "the first row's check box at the pointer";
    EXPECT_TRUE(RegionIsColor(shot, {22, 22, 29, 29}, 0xFF8080F0u)) << "the owner left and above it";

    // A second right click replaces the open menu instead of failing beside it.
    ASSERT_TRUE(input.Click("owner", 4, {5, 5}));
    PumpMessages();
    ASSERT_TRUE(Popup());
    EXPECT_EQ(InWindow(Popup(), {0, 0}), (PointT<int32_t>{25, 25}));
    // One child means that the first menu has left the owner, not merely been covered by the
    // second.
    EXPECT_EQ(owner->GetChildren().GetCount(), 1u);
    // `menu` still holds the first menu, so its address cannot have been given to the new one and
    // the comparison is reliable.
    EXPECT_NE(Popup(), menu);
}

TEST_F(PopupMenuTest, AMenuOpenedAtTheWindowsCornerMovesInsideAndOneTooLargeStartsAtItsEdges)
{
    // The owner fills the window from (0, 0), so its points are window points and the click can
    // land two pixels from the corner.
    ASSERT_TRUE(ShowOwner({0, 0, kWidth, kHeight}));
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Click("owner", 4, {kWidth - 2, kHeight - 2}));
    PumpMessages();
    ASSERT_TRUE(Popup());
    // The menu is pushed back until its right and bottom edges meet the window's. Its width is
    // read from the menu itself, its height is the described 100.
    EXPECT_EQ(Popup()->GetWindowOrigin().Round(),
              (PointT<int32_t>{int32_t(kWidth - Popup()->GetRect().width), int32_t(kHeight - kMenuHeight)}));

    LayoutPosition position;
    LayoutSize size;
    Popup()->GetPlacement(0, position, size);
    // The menu is now 40 wider than the window. Aligning its right edge would put it at -40, so
    // the check for 0 shows that the left edge wins when both cannot fit.
    size.absOffset = kWidth + 40;
    Popup()->SetPlacement(0, position, size);
    Popup()->ShowAtCursor();
    EXPECT_EQ(Popup()->GetWindowOrigin().Round().x, 0);
}

TEST_F(PopupMenuTest, ASubMenuOpensOnlyAfterMoreThanTheHoverDelayOnTheLeftWhenTheRightHasNoRoom)
{
    ASSERT_TRUE(ShowOwner({0, 0, kWidth, kHeight}));
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    // The menu starts 180 before the window's right edge and is 140 wide. It fits without being
    // moved, but leaves only 40 on its right, too little for a sub-menu of the same width.
    RCPtr<LPopupMenu> menu = RightClickOwner(input, {kWidth - int(kMenuWidth) - 40, 10});
    ASSERT_TRUE(menu);
    RCPtr<LMenuListBoxItem> entry = menu->GetMenuItemControl(2);
    // The input finds a control by its path of names, so the row's name is asked of the row
    // control instead of being written out here.
    ASSERT_TRUE(input.Move("owner/contextMenu/" + Narrow(entry->GetName()), {20, 10}));
    PumpMessages();
    EXPECT_EQ(menu->GetCaretIndex(), 2);
    // The pointer alone has moved the caret to the entry and started the hover delay. Nothing was
    // clicked.
    ASSERT_TRUE(menu->IsHoverTimerArmed());
    AdvanceClock(250, 10);
    EXPECT_FALSE(menu->GetOpenSubMenu()) << "not at exactly 250 ms";
    // The delay is compared with "greater than": at 250 ms the sub-menu is still closed, and the
    // 251st opens it.
    AdvanceClock(1);
    RCPtr<LPopupMenu> sub = menu->GetOpenSubMenu();
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->IsDisplayed(1));
    EXPECT_EQ(Labels(sub), (Names{"Deep", "Deeper", "Third", "Fourth", "Fifth"}));
    // The sub-menu's right edge meets the menu's left one: its x is the menu's x less 140.
    EXPECT_EQ(sub->GetWindowOrigin().Round().x, menu->GetWindowOrigin().Round().x - int32_t(kMenuWidth))
        << "no room on the right";
    // The sub-menu's top is level with the entry that opened it, not with the top of the menu.
    EXPECT_EQ(sub->GetWindowOrigin().Round().y, InWindow(entry, {0, 0}).y);

    // Releasing on an entry without a command keeps the menus open and reports nothing.
    EXPECT_EQ(menu->ActivateItem(2), S_OK);
    PumpMessages();
    EXPECT_TRUE(menu->IsDisplayed(1));
    EXPECT_TRUE(listener->TakeNames().empty());
}

TEST_F(PopupMenuTest, AReleaseOrReturnOnASubMenuEntryBeforeTheHoverDelayOpensItAndReportsNothing)
{
    constexpr int kReturn = 0x0D;
    // Both ways of activating the entry must end alike, so each runs the same checks on a window
    // and menu of its own.
    for (bool byKey : {false, true})
    {
        SCOPED_TRACE(byKey ? "Return" : "release");
        ASSERT_TRUE(ShowOwner({0, 0, kWidth, kHeight}));
        ControlInput input(window->m_hWnd, top, InputRoute::XTest);
        RCPtr<LPopupMenu> menu = RightClickOwner(input, {10, 10});
        ASSERT_TRUE(menu);
        // This second listener hears the menu's own activation notice. The fixture's `listener` is
        // the menu receiver and hears the commands, so the two are checked separately.
        RCPtr<Listener> activations(new Listener);
        activations->Listen(menu, {u"NID_ITEM_ACTIVATED"});
        std::string entry = "owner/contextMenu/" + Narrow(menu->GetMenuItemControl(2)->GetName());
        ASSERT_TRUE(input.Move(entry, {20, 10}));
        // These three checks fix the starting point: the caret is on the entry and the delay is
        // running, but the sub-menu is closed. What opens it next can then only be the release or
        // the key.
        ASSERT_EQ(menu->GetCaretIndex(), 2);
        ASSERT_TRUE(menu->IsHoverTimerArmed());
        ASSERT_FALSE(menu->GetOpenSubMenu());

        // No virtual time passes: the hover delay has not opened the sub-menu.
        if (byKey)
            ASSERT_TRUE(input.Key(kReturn, true) && input.Key(kReturn, false));
        else
            ASSERT_TRUE(input.Click(entry, 1, {20, 10}));
        PumpMessages();
        RCPtr<LPopupMenu> sub = menu->GetOpenSubMenu();
        ASSERT_TRUE(sub);
        // Opened by activation, the sub-menu has its caret on the first item, ready for the
        // keyboard.
        EXPECT_EQ(sub->GetCaretIndex(), 0);
        EXPECT_TRUE(menu->IsDisplayed(1));
        EXPECT_TRUE(sub->IsDisplayed(1));
        EXPECT_FALSE(menu->IsClosing());
        // 300 ms is past the 250 ms delay that the pointer started. Were it still to act on the
        // entry, it could replace the sub-menu, so the same object is expected afterwards.
        AdvanceClock(300, 10);
        EXPECT_EQ(menu->GetOpenSubMenu(), sub) << "the hover delay leaves the open sub-menu";
        EXPECT_TRUE(Popup() && sub->IsDisplayed(1));
        EXPECT_TRUE(listener->TakeNames().empty()) << "no command";
        EXPECT_TRUE(activations->TakeNames().empty());
        activations->UnregisterAll();
        // The window is destroyed and the pointer cleared so that the next pass can show a fresh
        // one.
        window->DestroyWindow();
        window = nullptr;
        PumpMessages();
    }
}

TEST_F(PopupMenuTest, TheStatusBarShowsARowsHelpTextWhileThePointerIsOnIt)
{
    ASSERT_TRUE(ShowOwner({0, 0, kWidth, kHeight}));
    app->statusBar = new TestSupport::Gui::RecordingStatusBar;
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    RCPtr<LPopupMenu> menu = RightClickOwner(input, {10, 10});
    ASSERT_TRUE(menu);
    auto row = [&](int32_t index) { return "owner/contextMenu/" + Narrow(menu->GetMenuItemControl(index)->GetName()); };
    // What was posted while the menu opened is dropped, so that the comparison sees the calls of
    // the next move alone.
    app->statusBar->calls.clear();
    ASSERT_TRUE(input.Move(row(0), {20, 10}));
    EXPECT_EQ(app->statusBar->calls, Names{"post Saves the skin"}) << "entering a row with a help text";
    app->statusBar->calls.clear();
    ASSERT_TRUE(input.Move(row(2), {20, 10}));
    EXPECT_EQ(app->statusBar->calls, Names{"post Ready"}) << "leaving it resets; an entry without help adds nothing";
    app->statusBar->calls.clear();
    ASSERT_TRUE(input.Move(row(0), {20, 10}));
    // The reset comes before the new help text, even though the row just left had no help. In the
    // other order "Ready" would overwrite the text of the row entered.
    EXPECT_EQ(app->statusBar->calls, (Names{"post Ready", "post Saves the skin"}));
}

TEST_F(PopupMenuTest, ASubMenuPastTheWindowsBottomMovesUpButNeverAboveItsTop)
{
    struct Case
    {
        int windowHeight;
        int32_t subTop;
    };
    // A sub-menu 100 high in a window of 130 can start at 30 at the lowest. In a window of 90 the
    // same sum gives -10, which is held at 0.
    for (const Case& c : {Case{130, 30}, Case{90, 0}})
    {
        SCOPED_TRACE(c.windowHeight);
        ASSERT_TRUE(ShowOwner({0, 0, kWidth, double(c.windowHeight)}, {kWidth, c.windowHeight}));
        ControlInput input(window->m_hWnd, top, InputRoute::XTest);
        // The click is 5 above the bottom edge, so the menu itself has to move up before its
        // sub-menu is placed.
        RCPtr<LPopupMenu> menu = RightClickOwner(input, {10, c.windowHeight - 5});
        ASSERT_TRUE(menu);
        menu->SetSelection(2, -1, true);
        // The sub-menu is opened by a direct call, so neither the pointer nor the hover delay
        // plays a part in its position.
        ASSERT_EQ(menu->OpenSubMenu(2), S_OK);
        ASSERT_TRUE(menu->GetOpenSubMenu());
        EXPECT_EQ(menu->GetOpenSubMenu()->GetWindowOrigin().Round().y, c.subTop);
        window->DestroyWindow();
        window = nullptr;
        PumpMessages();
    }
}

TEST_F(PopupMenuTest, ActivationSendsTheCommandWithMenuAndIndexAndTheTopMenuReportsIt)
{
    ASSERT_TRUE(ShowOwner({20, 20, 100, 60}));
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    RCPtr<LPopupMenu> menu = RightClickOwner(input, {10, 10});
    ASSERT_TRUE(menu);
    RCPtr<Listener> activations(new Listener);
    activations->Listen(menu, {u"NID_ITEM_ACTIVATED"});

    // Right opens the caret's sub-menu with its first item the caret; Left closes it again.
    menu->SetSelection(2, -1, true);
    RCPtr<LKeyParam> right(new LKeyParam(KeyCode::FromString(u"VKEY_RIGHT")));
    EXPECT_EQ(menu->OnKeyDown(right), 0);
    RCPtr<LPopupMenu> sub = menu->GetOpenSubMenu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetCaretIndex(), 0);
    EXPECT_EQ(menu->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromString(u"VKEY_LEFT")))), 0)
        << "Left in a top menu";
    // Left given to the top menu itself is taken, with the result 0, but its sub-menu stays open.
    EXPECT_EQ(menu->GetOpenSubMenu(), sub);

    sub->SetSelection(1, -1, true);
    EXPECT_EQ(sub->ActivateItem(1), S_OK);
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].name, "NID_DEEPER");
    // The cast gives null when the command carries another kind of payload, so it is checked
    // before its fields are read.
    auto* param = dynamic_cast<LMenuActivationParam*>(listener->heard[0].payload.Get());
    ASSERT_TRUE(param);
    EXPECT_EQ(param->index, 1);
    // The menu sent along is the sub-menu's, and the index counts within it. Item 1 of the top
    // menu would be the separator, so the label tells the two apart.
    EXPECT_EQ(Narrow(param->menu->GetItem(1)->label), "Deeper");
    // `activations` listens to the top menu only, yet the item was activated in the sub-menu: the
    // notice is passed up and comes once.
    EXPECT_EQ(activations->TakeNames(), Names{"NID_ITEM_ACTIVATED"});
    // Closing takes two steps. The menu is marked as closing at once but stays attached to the
    // owner until the clock and messages move on, which the last check waits for.
    EXPECT_TRUE(menu->IsClosing());
    EXPECT_EQ(menu->CloseMenu(), S_OK) << "closing again does no harm";
    AdvanceClock(20, 10);
    EXPECT_FALSE(Popup()) << "detached at the next idle step";
    activations->UnregisterAll();
}

TEST_F(PopupMenuTest, AShortcutTextComesFromTheOwnersKeysThenTheWindowsThenTheApplications)
{
    // The keys that bind each command (null: none there), added to a menu after its five items,
    // and the text shown when the owner control receives the commands, and when a menu receiver
    // of no window does (the application's keys alone).
    struct Case
    {
        const char16_t* command;
        const char16_t *owner, *window, *application;
        const char *shown, *shownWithReceiver;
    };
    // NID_ALL is bound at all three levels and shows the owner's F2. With a receiver of no window,
    // the owner's and the window's keys are passed over and it shows the application's F4.
    const Case cases[] = {
        {u"NID_ALL", u"VKEY_F2", u"VKEY_F3", u"VKEY_F4", "F2", "F4"},
        {u"NID_WINDOW_APP", nullptr, u"VKEY_F5", u"VKEY_F6", "F5", "F6"},
        {u"NID_APP", nullptr, nullptr, u"VKEY_F7", "F7", "F7"},
        {u"NID_NONE", nullptr, nullptr, nullptr, "", ""},
    };
    std::map<std::u16string, std::u16string> strings;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        std::u16string command = cases[i].command;
        // The position is a single digit made from '5' + i, so the four cases get 5 to 8, as in
        // "CONTEXT_MENU.5.NID_ALL". A sixth case would run past '9'.
        strings[u"CONTEXT_MENU." + std::u16string(1, char16_t(u'5' + i)) + u"." + command] = command;
        // An entry "LHK." with the command's name in the owner's string table gives the owner a
        // key of its own, such as "LHK.NID_ALL" with F2.
        if (cases[i].owner)
            strings[u"LHK." + command] = cases[i].owner;
    }
    ASSERT_TRUE(ShowOwner({20, 20, 100, 60}, {kWidth, kHeight}, strings));
    for (const Case& c : cases)
    {
        if (c.window)
            window->GetRootWindow()->GetHotKeys()->hotKeyMap.AddBinding(KeyCode::FromString(c.window), c.command);
        if (c.application)
            app->GetHotKeyManager()->hotKeyMap.AddBinding(KeyCode::FromString(c.application), c.command);
    }
    for (bool withReceiver : {false, true})
    {
        SCOPED_TRACE(withReceiver ? "a menu receiver" : "the owner control");
        owner->SetMenuReceiver(withReceiver ? RCPtr<LNotificationReceiver>(listener) : nullptr);
        // The menu is opened anew in each pass, after the receiver was set, because the shortcut
        // texts depend on who receives the commands.
        owner->ShowContextMenu(owner->GetContextMenu());
        RCPtr<LPopupMenu> menu = Popup();
        ASSERT_TRUE(menu);
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            // The menu's own five items come first, so case i is item 5 + i.
            RCPtr<LMenuItemDescriptor> item = menu->GetMenuDescriptor()->GetItem(uint32_t(5 + i));
            ASSERT_TRUE(item);
            EXPECT_EQ(Narrow(item->shortcutText), withReceiver ? cases[i].shownWithReceiver : cases[i].shown)
                << Narrow(item->commandId);
        }
    }
}

TEST_F(PopupMenuTest, ItemStatesAndOwnersFollowTheirRules)
{
    ASSERT_TRUE(ShowOwner({20, 20, 100, 60}));
    owner->ShowContextMenu(owner->GetContextMenu());
    RCPtr<LPopupMenu> menu = Popup();
    ASSERT_TRUE(menu);
    MenuItemState same;
    menu->GetMenuDescriptor()->GetItemInfo(0, same);
    // Setting the state that the item has already changes nothing and says so with S_FALSE, while
    // an index past the items is refused.
    EXPECT_EQ(menu->SetItemState(0, same), S_FALSE);
    EXPECT_EQ(menu->SetItemState(9, same), E_INVALIDARG);
    MenuItemState renamed = same;
    renamed.label = u"Save everything at once";
    // The width is taken before the rename, so the later check shows that the longer label was
    // measured again. The shortcut in the row survives the new label.
    int32_t before = menu->GetWidestItemWidth();
    EXPECT_EQ(menu->SetItemState(0, renamed), S_OK);
    EXPECT_EQ(Labels(menu)[0], "Save everything at once [Ctrl+S]");
    EXPECT_GT(menu->GetWidestItemWidth(), before);

    RCPtr<LRootWindow> root = window->GetRootWindow();
    EXPECT_EQ(menu->SetOwner(nullptr), E_INVALIDARG);
    EXPECT_EQ(menu->SetOwner(root), E_FAIL) << "the menu receiver is its owner already";
    EXPECT_EQ(menu->GetOwner().Get(), static_cast<LNotificationReceiver*>(listener.Get()));
    EXPECT_EQ(menu->SetMenuDescriptor(nullptr), E_INVALIDARG);
    EXPECT_EQ(menu->SwapItems(0, 1), E_NOTIMPL);
    // Item 0 is a plain command without a sub-menu, so there is nothing to open.
    EXPECT_EQ(menu->OpenSubMenu(0), E_INVALIDARG);

    RCPtr<LPopupMenu> loose(new LPopupMenu(nullptr, u"loose"));
    EXPECT_EQ(loose->CloseMenu(), S_OK) << "a top menu without parent has nothing to leave";
    EXPECT_TRUE(loose->IsClosing());
}

TEST_F(PopupMenuTest, ATextBoxsEditMenuCopiesItsSelectionToTheRealClipboardAndAReadOnlyBoxRefusesCutAndPaste)
{
    // No owner is used here. The text box brings its own edit menu, and the skin supplies only the
    // menu's look and rows.
    ASSERT_TRUE(Show({DescribeTextBox(u"box", {20, 20, 200, 24})}, {kWidth, kHeight}, {DescribeMenu()}));
    ASSERT_EQ(app->GetClipboard()->Initialize(), S_OK);
    RCPtr<LTextBox> box = Child<LTextBox>(u"box");
    ASSERT_TRUE(box && box->GetContextMenu());
    box->SetNotFocusable(false);
    box->SetText(u"hello world");
    ASSERT_EQ(box->SetFocus(true), S_OK);
    PumpMessages();

    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    // The text is selected again on each opening, so Cut, Copy and Delete have something to work
    // on. The result is null when the click fails.
    auto open = [&]() -> RCPtr<LPopupMenu> {
        box->SetFocus(true);
        box->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromString(u"Ctrl+VKEY_A"))));
        if (!input.Click("box", 4, {150, 12}))
            return nullptr;
        PumpMessages();
        return box->GetPart<LPopupMenu>(u"contextMenu");
    };
    RCPtr<LPopupMenu> menu = open();
    ASSERT_TRUE(menu);
    // The edit menu has four items but shows five rows, the last one empty. That is why the flags
    // below have four characters, in the order Cut, Copy, Paste, Delete.
    EXPECT_EQ(Labels(menu), (Names{"Cut", "Copy", "Paste", "Delete", ""}));
    // The right click has left the selection as it was, which the copy below needs.
    ASSERT_EQ(box->GetSelectedText(), StringW(u"hello world"));
    EXPECT_EQ(EnabledFlags(menu), "1101") << "nothing to paste yet";

    ASSERT_TRUE(input.Click("box/contextMenu/" + Narrow(menu->GetMenuItemControl(1)->GetName())));
    PumpMessages();
    // The text is read back through another clipboard client, so it must really have left the
    // application.
    TestSupport::Gui::ForeignClipboard other;
    std::string read;
    ASSERT_TRUE(other.Read("UTF8_STRING", read));
    EXPECT_EQ(read, "hello world");

    box->SetReadOnly(true);
    menu = open();
    ASSERT_TRUE(menu);
    // The clipboard holds text by now, so Paste is off because the box is read-only and not for
    // lack of something to paste.
    EXPECT_EQ(EnabledFlags(menu), "0100") << "a read-only box copies only";
    EXPECT_FALSE(menu->IsItemSelectable(0));
    EXPECT_FALSE(menu->IsItemSelectable(2));
}
}
