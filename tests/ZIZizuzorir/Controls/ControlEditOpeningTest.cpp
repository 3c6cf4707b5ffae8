// The control edit dialog opened as the editor opens it, on the fixture's live controls and
// their descriptors: one dialog per identity, each in a window of its own and brought to the
// front when asked for again; closing the unchanged dialogs; the Go To menu's walks to the owner
// and to the descendants, and the child list's go to child.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ChildControlList.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/WindowGeometry.h"
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"

namespace
{
using namespace EditorTests;
using namespace TestSupport::Gui;

std::vector<std::string> Texts(const StringArrayT& names)
{
    // A plain vector lets one EXPECT_EQ compare a whole path, order included, and print it on
    // failure.
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        texts.push_back(Narrow(*names.GetAt(i)));
    return texts;
}

HWND WindowOf(const RCPtr<LControl>& control)
{
    RCPtr<LRootWindow> root = LRootWindow::Of(*control);
    // Null when the control has no root window or the root has no window services any more; the
    // closing tests take null as the sign that the window ended.
    return root && root->GetWindowServices() ? root->GetWindowServices()->GetNativeHandle() : nullptr;
}

// The window on top at the point where every dialog window is placed.
HWND TopWindow()
{
    // Waiting messages are handled first so that a pending change of activation or order has taken
    // effect. The hit may be a child window, hence the step up to the top-level one.
    PumpMessages();
    return GetAncestor(WindowFromPoint({200, 200}), GA_ROOT);
}

void PlaceOver(const RCPtr<LControl>& dialog)
{
    // The rectangle spans 100 to 500 across and 100 to 400 down, so it covers TopWindow's point
    // (200, 200). SWP_NOZORDER keeps the stacking as it was: placing a window must not decide
    // which one is in front.
    ASSERT_TRUE(SetWindowPos(WindowOf(dialog), nullptr, 100, 100, 400, 300, SWP_NOZORDER));
}

// The menu command as the dialog's menu bar sends it: into its window's queue, delivered on the
// window's idle pass.
void Choose(const RCPtr<LControlEditDlg>& dialog, const RCPtr<LMenuDescriptor>& menu, uint32_t index)
{
    RCPtr<LMenuItemDescriptor> item = menu->GetItem(index);
    ASSERT_TRUE(item);
    RCPtr<LRootWindow> root = LRootWindow::Of(*dialog);
    ASSERT_TRUE(root);
    // The notification is named by the item's command and carries the menu with the index, which
    // tells apart sub-items that share one command. The menu need not come from this dialog's bar;
    // tests also pass one made by hand.
    root->Post(LNotification::Create(item->commandId.GetString(), LMenuActivationParam::Create(menu, int32_t(index))));
    root->OnIdle(false);
}

// The item of the menu whose label is the name.
int32_t IndexOf(const RCPtr<LMenuDescriptor>& menu, const char16_t* label)
{
    // The first match wins, and a null menu or an unknown label gives -1. Check for that before
    // casting to uint32_t, where -1 would become a huge index.
    for (uint32_t i = 0; menu && i < menu->GetItemCount(); ++i)
        if (menu->GetItem(i)->label == StringW(label))
            return int32_t(i);
    return -1;
}

// The item of the menu of that command.
int32_t IndexOfCommand(const RCPtr<LMenuDescriptor>& menu, const char16_t* command)
{
    for (uint32_t i = 0; menu && i < menu->GetItemCount(); ++i)
        if (menu->GetItem(i)->commandId == StringW(command))
            return int32_t(i);
    return -1;
}

RCPtr<LControlEditDlg> LastOpened()
{
    const RCPtrArray<LControlEditDlg>& open = LControlEditDlg::GetOpenDialogs();
    // Relies on new dialogs being added at the end of the open list. When a command opened
    // nothing, this returns the dialog that was last before, so tests also compare the count or
    // check that the result is a different dialog.
    return open.GetCount() ? *open.GetAt(open.GetCount() - 1) : nullptr;
}

// Needs no application, since the descriptors are built by hand. It keeps apart the identity,
// which decides whether two dialogs are the same, and the identifier text, which can be equal for
// different identities.
TEST(ControlEditIdentity, ComparesSkinClassSkinAndControlOneByOne)
{
    struct Case
    {
        const char* what;
        std::array<const char16_t*, 3> first; // skin class, skin, control
        std::array<const char16_t*, 3> second;
        bool same;
        const char* firstText;
    };
    // "Foo" with "Bar" and "Fo" with "oBar" both run together to "FooBar", and "A" with "B|C" and
    // "A|B" with "C" both give "A|B|C|d", yet each pair must differ as identities. An empty skin
    // class is written as ROOT, so the text alone cannot tell it from a class of that name.
    const Case cases[] = {
        {"the same three", {u"Foo", u"Bar", u"x"}, {u"Foo", u"Bar", u"x"}, true, "Foo|Bar|x"},
        {"joined class and skin alike", {u"Foo", u"Bar", u"x"}, {u"Fo", u"oBar", u"x"}, false, "Foo|Bar|x"},
        {"a separator inside a name", {u"A", u"B|C", u"d"}, {u"A|B", u"C", u"d"}, false, "A|B|C|d"},
        {"an application skin and a class named ROOT",
         {u"", u"Main", u"c"},
         {u"ROOT", u"Main", u"c"},
         false,
         "ROOT|Main|c"},
        {"another control", {u"Foo", u"Bar", u"x"}, {u"Foo", u"Bar", u"y"}, false, "Foo|Bar|x"},
    };
    auto make = [](const std::array<const char16_t*, 3>& parts) {
        // The constructor takes the control name before skin class and skin, so the parts go in as
        // 2, 0, 1.
        return RCPtr<LControlDescriptor>(new LControlDescriptor(StringW(u"Framework.Label"), StringW(parts[2]),
                                                                StringW(parts[0]), StringW(parts[1])));
    };
    for (const Case& c : cases)
    {
        RCPtr<LControlDescriptor> first = make(c.first), second = make(c.second);
        EXPECT_EQ(LControlEditDlg::GetIdentity(first) == LControlEditDlg::GetIdentity(second), c.same) << c.what;
        EXPECT_EQ(Narrow(LControlEditDlg::GetIdentifierText(first)), c.firstText) << c.what;
    }
    EXPECT_EQ(Narrow(LControlEditDlg::GetIdentifierText(nullptr)), "");
}

TEST_F(ControlEditDialogs, OpeningAControlOrItsIdentityAgainBringsTheSameDialogToTheFront)
{
    // A null control or descriptor gives no dialog.
    EXPECT_FALSE(LControlEditDlg::OpenForControl(nullptr));
    EXPECT_FALSE(LControlEditDlg::OpenForDescriptor(nullptr, StringArrayT()));
    RCPtr<LControl> caption = Live("caption");
    RCPtr<LControlEditDlg> dialog = OpenForControl(caption);
    ASSERT_TRUE(dialog);
    HWND window = WindowOf(dialog);
    ASSERT_TRUE(window);
    EXPECT_NE(window, main->m_hWnd) << "a window of its own";
    EXPECT_TRUE(IsWindowVisible(window));
    // The name is the identifier text: the skin class and skin that hold the label, then the
    // label's own name.
    EXPECT_EQ(Narrow(dialog->GetName()), "Framework.Panel|CeMain|caption");
    EXPECT_EQ(LControlEditDlg::FindOpenDialog(caption), dialog);
    EXPECT_EQ(dialog->GetEditedControl(), caption);

    RCPtr<LControlEditDlg> other = OpenForControl(Live("inner/button"));
    ASSERT_TRUE(other);
    EXPECT_NE(other, dialog);
    // Both windows get the same rectangle, so from here on only the stacking order decides what
    // TopWindow returns.
    PlaceOver(dialog);
    PlaceOver(other);
    EXPECT_EQ(TopWindow(), WindowOf(other));

    // Must return the same object and also raise its window, which lay beneath the other one until
    // now.
    EXPECT_EQ(OpenForControl(caption), dialog);
    EXPECT_EQ(TopWindow(), window);
    EXPECT_EQ(LControlEditDlg::OpenForControl(Live("inner/button")), other);
    EXPECT_EQ(TopWindow(), WindowOf(other));

    // Another run-time label of the same skin: the same identity, the same dialog.
    RCPtr<LControl> twin = app->CreateControl(u"mainControl", nullptr);
    ASSERT_TRUE(twin);
    RCPtr<LControl> twinCaption = twin->GetChildControl(u"caption");
    ASSERT_TRUE(twinCaption);
    // The twin's label is a different object, so finding the same dialog for it below can only
    // come from the identity.
    ASSERT_NE(twinCaption, caption);
    EXPECT_EQ(LControlEditDlg::OpenForControl(twinCaption), dialog);
    EXPECT_EQ(TopWindow(), window);
    // By descriptor: the same again, shown and brought to the front.
    PlaceOver(other);
    // The other window is raised first; otherwise the caption's dialog would still be on top from
    // the step before and the check after opening by descriptor would prove nothing.
    SetWindowPos(WindowOf(other), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_EQ(TopWindow(), WindowOf(other));
    EXPECT_EQ(LControlEditDlg::OpenForDescriptor(Stored(caption), Names({u"Main", u"mainControl"})), dialog);
    EXPECT_EQ(TopWindow(), window);
    // Every repeated opening reused one of the two dialogs.
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 2u);
    // The fixture knows only mainControl, so the second tree is closed and released here.
    twin->Close();
    twin->ReleaseInternalReferences();
}

// Identities whose joined texts would be equal open dialogs of their own; descriptors without a
// stored definition open inert dialogs.
TEST_F(ControlEditDialogs, IdentitiesAlikeWhenJoinedOpenDialogsOfTheirOwn)
{
    RCPtr<LControlDescriptor> first(
        new LControlDescriptor(StringW(u"Framework.Label"), StringW(u"x"), StringW(u"Foo"), StringW(u"Bar")));
    RCPtr<LControlDescriptor> second(
        new LControlDescriptor(StringW(u"Framework.Label"), StringW(u"x"), StringW(u"Fo"), StringW(u"oBar")));
    // Opened directly and so not in mDialogs; TearDown finds both in the open list.
    RCPtr<LControlEditDlg> firstDialog = LControlEditDlg::OpenForDescriptor(first, StringArrayT());
    RCPtr<LControlEditDlg> secondDialog = LControlEditDlg::OpenForDescriptor(second, StringArrayT());
    ASSERT_TRUE(firstDialog && secondDialog);
    EXPECT_NE(firstDialog, secondDialog);
    EXPECT_FALSE(firstDialog->GetWorkingDescriptor()) << "no stored definition: shown, inert";
    EXPECT_FALSE(firstDialog->IsChanged());
    // A dialog without a working descriptor is still found by its identity.
    EXPECT_EQ(LControlEditDlg::OpenForDescriptor(first, StringArrayT()), firstDialog);
    EXPECT_FALSE(firstDialog->OpenChildEditDlg(StringW(u"any")));

    // Inert with a run-time control: its Go To menu opens nothing either.
    firstDialog->SetEditedControl(Live("inner/button"));
    RCPtr<LMainMenu> bar = firstDialog->GetPart<LMainMenu>(u"mainMenu");
    ASSERT_TRUE(bar);
    const int32_t parent = IndexOfCommand(bar->GetMenuDescriptor(1), u"NID_MENU_GOTO_PARENT");
    ASSERT_GE(parent, 0);
    Choose(firstDialog, bar->GetMenuDescriptor(1), uint32_t(parent));
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 2u);
}

TEST_F(ControlEditDialogs, GoToChildOpensTheRunTimeDescendantElseTheDescriptorWithItsOwnersPath)
{
    RCPtr<LControlDescriptor> mainDescriptor = Stored(mainControl);
    // Opened by descriptor and without a run-time control, so the walk below has to go through the
    // descriptors.
    RCPtr<LControlEditDlg> top = LControlEditDlg::OpenForDescriptor(mainDescriptor, Names({u"Main"}));
    ASSERT_TRUE(top);
    RCPtr<LMenuItemDescriptor> gotoChild = GotoChildItem(top);
    ASSERT_TRUE(gotoChild);
    // The sub-items nest as the controls do: "inner" is an item of Go To Child and "button" an
    // item of "inner".
    const int32_t inner = IndexOf(gotoChild, u"inner");
    ASSERT_GE(inner, 0);
    RCPtr<LMenuItemDescriptor> innerItem = gotoChild->GetItem(uint32_t(inner));
    const int32_t button = IndexOf(innerItem, u"button");
    ASSERT_GE(button, 0);

    Choose(top, innerItem, uint32_t(button));
    ASSERT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 2u);
    RCPtr<LControlEditDlg> opened = LastOpened();
    ASSERT_TRUE(opened->GetWorkingDescriptor());
    EXPECT_EQ(Narrow(opened->GetWorkingDescriptor()->GetControlName()), "button");
    EXPECT_FALSE(opened->GetEditedControl());
    // The path starts as the top dialog's own, "Main", and gains that dialog's control and each
    // owner passed on the way down; the opened control itself is not part of it.
    EXPECT_EQ(Texts(opened->GetPath()), (std::vector<std::string>{"Main", "mainControl", "inner"}));
    EXPECT_EQ(Narrow(opened->GetName()), "Framework.Panel|CeInner|button");

    // A label missing from the descriptors: nothing opens.
    RCPtr<LMenuDescriptor> bar(new LMenuDescriptor);
    bar->InsertNewItem(0, StringW(u"Go To Child"), StringW(u"NID_MENU_GOTO_CHILD"), true, false);
    RCPtr<LMenuItemDescriptor> fake = bar->GetItem(0);
    fake->InsertNewItem(0, StringW(u"inner"), StringW(u"NID_MENU_GOTO_CHILD"), true, false);
    fake->GetItem(0)->InsertNewItem(0, StringW(u"nothing"), StringW(u"NID_MENU_GOTO_CHILD"), true, false);
    fake->InsertNewItem(1, StringW(u"nothing"), StringW(u"NID_MENU_GOTO_CHILD"), true, false);
    Choose(top, fake->GetItem(0), 0);
    Choose(top, fake, 1);
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 2u);

    // From the live main control: the live button.
    top->Close();
    top->ReleaseInternalReferences();
    RCPtr<LControlEditDlg> live = OpenForControl(mainControl);
    ASSERT_TRUE(live && live != top);
    gotoChild = GotoChildItem(live);
    innerItem = gotoChild->GetItem(uint32_t(IndexOf(gotoChild, u"inner")));
    // Closed for the same reason: the descriptor-only dialog of the button would otherwise be
    // found again and the edited control would stay null.
    opened->Close();
    opened->ReleaseInternalReferences();
    Choose(live, innerItem, uint32_t(IndexOf(innerItem, u"button")));
    EXPECT_EQ(LastOpened()->GetEditedControl(), Live("inner/button"));
    // The menu made by hand belongs to no dialog, so nobody else releases it.
    bar->ReleaseInternalReferences();
}

TEST_F(ControlEditDialogs, GoToParentOpensTheRunTimeParentElseTheSkinsOwnerWithTheShorterPath)
{
    RCPtr<LControlEditDlg> button = OpenForControl(Live("inner/button"));
    ASSERT_TRUE(button);
    RCPtr<LMainMenu> bar = button->GetPart<LMainMenu>(u"mainMenu");
    RCPtr<LMenuDescriptor> menu = bar->GetMenuDescriptor(1);
    const int32_t parent = IndexOfCommand(menu, u"NID_MENU_GOTO_PARENT");
    ASSERT_GE(parent, 0);
    Choose(button, menu, uint32_t(parent));
    RCPtr<LControlEditDlg> inner = LastOpened();
    EXPECT_EQ(inner->GetEditedControl(), Live("inner"));
    // The button's dialog was recorded by the fixture, but the walk opened the one for "inner", so
    // that one is closed by hand. Both have to be gone before the descriptor half, which uses the
    // same identities.
    Destroy(button);
    inner->Close();
    inner->ReleaseInternalReferences();

    RCPtr<LControlEditDlg> stored =
        LControlEditDlg::OpenForDescriptor(Stored(Live("inner/button")), Names({u"Main", u"mainControl", u"inner"}));
    ASSERT_TRUE(stored);
    // The menu is still the one from the closed dialog, kept alive by its handle; the command goes
    // to the window of the dialog passed here.
    Choose(stored, menu, uint32_t(parent));
    RCPtr<LControlEditDlg> owner = LastOpened();
    // Had nothing opened, LastOpened would have returned the stored dialog itself.
    ASSERT_NE(owner, stored);
    ASSERT_TRUE(owner->GetWorkingDescriptor());
    EXPECT_EQ(Narrow(owner->GetWorkingDescriptor()->GetControlName()), "inner");
    // The last name of {"Main", "mainControl", "inner"} is the owner that was opened, so its own
    // path is the two names before it.
    EXPECT_EQ(Texts(owner->GetPath()), (std::vector<std::string>{"Main", "mainControl"}));
}

TEST_F(ControlEditDialogs, TheChildListsGoToChildOpensTheChildsDialog)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(mainControl);
    ASSERT_TRUE(dialog);
    RCPtr<LControlEditStringPropertyPanel> panel =
        PartAt<LControlEditStringPropertyPanel>(dialog, "tabControl/pageHolder/class/panelViewChildren");
    ASSERT_TRUE(panel && panel->GetContextMenu());
    RCPtr<LMultiColumnListBox> list = panel->GetPart<LMultiColumnListBox>(u"childViewMultiColumnListBox");
    ASSERT_TRUE(list);
    int32_t row = 0;
    // Column 1 holds the child names. Without a match row ends equal to the row count, which the
    // assertion below catches.
    while (row < list->GetRowCount() && !(list->GetItemText(1, row) == StringW(u"inner")))
        ++row;
    ASSERT_LT(row, list->GetRowCount());
    // The row is selected before the command is sent, because the command carries only the menu
    // and item 0 and so the child has to come from the selection.
    list->SetSelection(row, row, true);
    panel->ReceiveNotification(
        nullptr,
        LNotification::Create(u"NID_MENU_GOTO_CHILD",
                              RCPtr<LRefCountedObject>(LMenuActivationParam::Create(panel->GetContextMenu(), 0))));
    EXPECT_EQ(LastOpened()->GetEditedControl(), Live("inner"));
}

// The three dialogs are opened in the order caption, inner, button, so the walk reaches the button
// first and the caption last.
TEST_F(ControlEditDialogs, CloseAllWalksFromTheLastAndStopsAtAChangeOrAModalWindow)
{
    RCPtr<LControlEditDlg> caption = OpenForControl(Live("caption"));
    RCPtr<LControlEditDlg> inner = OpenForControl(Live("inner"));
    RCPtr<LControlEditDlg> button = OpenForControl(Live("inner/button"));
    ASSERT_TRUE(caption && inner && button);
    MoveX(inner, 7);
    ASSERT_TRUE(inner->IsChanged());
    // The button's dialog closes, the changed one for "inner" refuses, and the walk ends there:
    // the caption's dialog stays open although it is unchanged.
    EXPECT_FALSE(LControlEditDlg::CloseAll());
    // A reference to the live list, so the later counts show the state at that moment.
    const RCPtrArray<LControlEditDlg>& open = LControlEditDlg::GetOpenDialogs();
    ASSERT_EQ(open.GetCount(), 2u);
    EXPECT_EQ(*open.GetAt(0), caption);
    EXPECT_EQ(*open.GetAt(1), inner);
    EXPECT_FALSE(WindowOf(button)) << "its window ended";

    // A modal dialog running over the window of the dialog now last: the walk stops there and
    // brings the modal window to the front.
    inner->TakeSnapshot();
    ASSERT_TRUE(SetForegroundWindow(WindowOf(inner)));
    PumpMessages();
    bool closedAll = true;
    HWND modal = nullptr, top = nullptr;
    ModalDriver driver;
    driver
        .Then([&](const RCPtr<LDialog>& dialog) {
            modal = WindowOf(dialog);
            // Both windows share one rectangle and "inner" is raised above the modal one, so the
            // modal window is on top afterwards only if CloseAll brought it there.
            PlaceOver(dialog);
            PlaceOver(inner);
            SetWindowPos(WindowOf(inner), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            // The link the application records while its modal loop runs over the window.
            RCPtr<LRootWindow> owner = LRootWindow::Of(*inner);
            owner->SetModalChild(LRootWindow::Of(*dialog));
            closedAll = LControlEditDlg::CloseAll();
            top = TopWindow();
            // The link is taken back before the modal loop ends, or the last CloseAll would stop
            // at it again.
            owner->SetModalChild(nullptr);
            return true;
        })
        .EndWith(2)
        .Start();
    {
        EditorDialog<LRenameSkinDlg> rename(u"dialogRenameSkin");
        ASSERT_TRUE(rename);
        rename->DoModal();
    }
    EXPECT_TRUE(driver.Failures().empty());
    EXPECT_FALSE(closedAll);
    EXPECT_EQ(top, modal);
    // The walk met the blocked dialog first, so the caption's was not reached and both remain.
    EXPECT_EQ(open.GetCount(), 2u);

    // With neither a change nor a modal child left, the same call closes everything.
    EXPECT_TRUE(LControlEditDlg::CloseAll());
    EXPECT_EQ(open.GetCount(), 0u);
}

// Closing dialogs, by CloseAll or by their window, leaves no dialog object alive once the last
// outside handle goes: nothing here releases them by hand (the leak check of the sanitizer
// build judges).
TEST_F(ControlEditDialogs, ClosedDialogsGoWithTheirLastHandle)
{
    {
        // Opened through the class and not the fixture, whose mDialogs would hold another handle
        // and have TearDown release the dialog by hand, which would hide a leak.
        RCPtr<LControlEditDlg> byCloseAll = LControlEditDlg::OpenForControl(Live("caption"));
        RCPtr<LControlEditDlg> byWindow = LControlEditDlg::OpenForControl(Live("inner"));
        ASSERT_TRUE(byCloseAll && byWindow);
        // The title bar's close.
        SendMessageW(WindowOf(byWindow), WM_SYSCOMMAND, SC_CLOSE, 0);
        // Lets whatever the closing left in the message queue run before the list is counted.
        PumpMessages();
        const RCPtrArray<LControlEditDlg>& open = LControlEditDlg::GetOpenDialogs();
        ASSERT_EQ(open.GetCount(), 1u);
        EXPECT_EQ(*open.GetAt(0), byCloseAll);
        EXPECT_TRUE(LControlEditDlg::CloseAll());
        EXPECT_EQ(open.GetCount(), 0u);
        EXPECT_FALSE(WindowOf(byCloseAll));
    }
    // The handles went with the block above; messages still waiting are handled before the fixture
    // is taken down.
    PumpMessages();
}

// A run-time control whose child is missing at run time: the child opens by descriptor with the
// path rebuilt from the control's ancestors and the application skin.
TEST_F(ControlEditDialogs, AChildMissingAtRunTimeOpensByDescriptorWithTheRebuiltPath)
{
    RCPtr<LControl> inner = Live("inner");
    RCPtr<LControlEditDlg> dialog = OpenForControl(inner);
    ASSERT_TRUE(dialog);
    // Only the run-time child gets the new name; the stored description still says "button". The
    // lookup by that name therefore fails among the live children and succeeds among the
    // descriptors.
    ASSERT_EQ(inner->GetChildren().RenameChild(Live("inner/button"), StringW(u"elsewhere")), S_OK);
    RCPtr<LControlEditDlg> child = dialog->OpenChildEditDlg(StringW(u"button"));
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->GetEditedControl());
    EXPECT_EQ(Narrow(child->GetWorkingDescriptor()->GetControlName()), "button");
    // The dialog was opened for a live control, so no path was passed in: "Main" comes from the
    // application skin, and "mainControl" and "inner" from the run-time tree.
    EXPECT_EQ(Texts(child->GetPath()), (std::vector<std::string>{"Main", "mainControl", "inner"}));
    EXPECT_EQ(Texts(dialog->GetPath()), (std::vector<std::string>{"Main", "mainControl"}));
    // Closed so that the menu walk below has to open the child anew and cannot just find this
    // dialog.
    child->Close();
    child->ReleaseInternalReferences();

    // Go To Child the same way.
    RCPtr<LMenuItemDescriptor> gotoChild = GotoChildItem(dialog);
    ASSERT_TRUE(gotoChild);
    const int32_t button = IndexOf(gotoChild, u"button");
    ASSERT_GE(button, 0);
    Choose(dialog, gotoChild, uint32_t(button));
    RCPtr<LControlEditDlg> chosen = LastOpened();
    // Guards against a command that opened nothing, where LastOpened would return the starting
    // dialog.
    ASSERT_NE(chosen, dialog);
    EXPECT_FALSE(chosen->GetEditedControl());
    EXPECT_EQ(Narrow(chosen->GetWorkingDescriptor()->GetControlName()), "button");
    EXPECT_EQ(Texts(chosen->GetPath()), (std::vector<std::string>{"Main", "mainControl", "inner"}));
}

TEST_F(ControlEditDialogs, GoToParentOfATopLevelControlOfAnApplicationSkinOpensTheApplicationEditor)
{
    // The path holds only the skin's name, so there is no owning control above this one to open.
    RCPtr<LControlEditDlg> top = LControlEditDlg::OpenForDescriptor(Stored(mainControl), Names({u"Main"}));
    ASSERT_TRUE(top && top->GetWorkingDescriptor());
    RCPtr<LMenuDescriptor> menu = top->GetPart<LMainMenu>(u"mainMenu")->GetMenuDescriptor(1);
    const int32_t parent = IndexOfCommand(menu, u"NID_MENU_GOTO_PARENT");
    ASSERT_GE(parent, 0);
    Choose(top, menu, uint32_t(parent));
    // No second control dialog appears, since the parent is the application itself. TearDown
    // closes the editor that opened instead.
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 1u);
    EXPECT_TRUE(LAppEditDlg::GetOpenEditor());
}

TEST_F(ControlEditDialogs, CloseAllKeepsADialogWhoseOnlyEditIsAnOverride)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("caption"));
    ASSERT_TRUE(dialog);
    const RCPtr<LookDescriptorList>& looks = dialog->GetWorkingDescriptor()->GetSkinDescriptor()->GetLookDescriptors();
    // The look is cloned and the clone changed and put in its slot, so the original look object
    // keeps its text descriptor.
    RCPtr<LLookDescriptor> look = (*looks->GetAt(0))->Clone(false);
    look->mTextDescriptor = LLookTextDescriptor::GetNoText();
    *looks->GetAt(0) = look;
    // The look was replaced behind the tab's back, so the tab is refreshed before the dialog is
    // asked to update.
    dialog->RefreshLooksTab();
    dialog->RequestUpdate(false);
    // Removing a look's text is the only edit here, and it has to count as a change as much as a
    // moved position does, so the dialog stays open.
    EXPECT_FALSE(LControlEditDlg::CloseAll());
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 1u);
}
}
