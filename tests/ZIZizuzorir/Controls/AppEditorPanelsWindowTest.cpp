// The application editor's skins panel and children panel made from the shipped editor skin, each
// the root control of a window on the test's Xvfb beside the application's main window, which
// shows the current skin of the fixture folder's description. Outside their texts they look as
// their reviewed reference images; real input (XTest) picks rows and presses the buttons, the
// modal dialogs are driven through the modal-dialog driver and message boxes answered by the
// test: removing a skin before the current one lowers the saved "CurrentSkinIndex", an added
// skin under a name in use is refused by the dialog and changes nothing, a load switches the
// main window to the loaded skin, a load of a skin naming a class the program cannot create is
// shown and taken back, an edited child keeps its place and is reported once, and a
// right click on a child's row selects it and shows the context menu with both commands.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MenuListBoxItem.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/Gui/TestWindow.h"

#include <optional>

// A namespace of its own: the test files of one program are compiled together.
namespace AppEditorPanelScreenTests
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using ScrollingTests::NotificationCounter;

// The panels' size in the editor's skin; their window lies below the main window (as large as
// the "Large" skin makes it) and the modal dialogs' windows.
constexpr RECT kPanelWindow{40, 640, 440, 776};

std::string Screen(const std::string& name)
{
    return TestSupport::SourcePath("tests/ZIZizuzorir/Controls/AppEditorPanelScreens/" + name);
}

// The window's picture, outside the texts of its root control's tree, equals the reference
// image of that name.
void ExpectLooksAsItsReference(HWND window, const RCPtr<LControl>& root, const std::string& name)
{
    ExpectLooksAsReference(window, root, Screen(name), /*blankRoot*/ true);
}

// The path of names from the root down to the control ("" for the root itself).
std::string PathBelow(const RCPtr<LControl>& root, RCPtr<LControl> control)
{
    std::string path;
    for (; control && control != root; control = control->GetParent())
        path = Narrow(control->GetName()) + (path.empty() ? "" : "/" + path);
    return control ? path : std::string();
}

class AppEditorPanelsOnScreen : public AppEditorPanels
{
protected:
    void TearDown() override
    {
        if (reports)
            reports->UnregisterAll();
        if (window)
            window->DestroyWindow();
        PumpMessages();
        SetMainRenderer(nullptr);
        input.reset();
        top = nullptr;
        AppEditorPanels::TearDown();
    }

    // The editor skin's record as the root control of a window of the panels' size.
    template <class T>
    RCPtr<T> Show(const char16_t* record)
    {
        window = TestWindow::Create(kPanelWindow, u"application editor panel", WS_POPUP | WS_VISIBLE, nullptr);
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        SetMainRenderer(window->GetRootWindow()->GetRenderer());
        top = CreateEditorControl(record);
        if (!top || top->SetControlWindow(window->GetRootWindow()) < 0)
            return nullptr;
        window->SetRootControl(top);
        input.emplace(window->m_hWnd, top, InputRoute::XTest);
        input->Step(50); // the window's redraw timer
        reports = NotificationCounter::Listen(top, u"NID_VALUE_CHANGE");
        list = PartAt<LMultiColumnListBox>(top, "multiColumnListBox");
        EXPECT_TRUE(list);
        return RCPtr<T>(dynamic_cast<T*>(top.Get()));
    }

    // The path of the control that shows the row's first cell, once the list shows it.
    std::string RowPath(int32_t row)
    {
        RCPtr<LListBox> column = list->GetColumn(0);
        if (!column)
            return std::string();
        column->EnsureVisible(row);
        PumpMessages();
        int32_t visible = -1;
        column->GetVisibleRow(row, visible);
        RCPtr<LControl> control = visible < 0 ? nullptr : RCPtr<LControl>(column->GetItemControl(visible).Get());
        return control ? PathBelow(top, control) : std::string();
    }

    // A real click of the button on the row's first cell.
    bool ClickRow(int32_t row, uint32_t button = 1)
    {
        const std::string path = RowPath(row);
        if (path.empty() || !input->Click(path, button))
            return false;
        input->Step(50);
        return true;
    }

    bool ClickButton(const char* name)
    {
        if (!input->Click(name))
            return false;
        input->Step(50);
        return true;
    }

    // A click on the button that opens a modal dialog, which the driver then drives. The click
    // is posted, and the driver started between press and release: its first step, which looks
    // for the dialog again and again until one is shown, would use up its waits while the press
    // is pumped, and would go before real input.
    bool ClickButtonOpening(const char* name, ModalDriver& driver)
    {
        ControlInput posted(window->m_hWnd, top, InputRoute::Posted);
        if (!posted.Press(name))
            return false;
        driver.Start();
        if (!posted.Release(name))
            return false;
        input->Step(50);
        return true;
    }

    void ExpectPanelLooksAsItsReference(const std::string& name)
    {
        input->Step(50);
        ExpectLooksAsItsReference(window->m_hWnd, top, name);
    }

    std::vector<bool> Enabled(std::initializer_list<const char*> buttons)
    {
        std::vector<bool> enabled;
        for (const char* name : buttons)
            enabled.push_back(PartAt<LButton>(top, name)->IsEnabled(false));
        return enabled;
    }

    TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LControl> top;
    RCPtr<LMultiColumnListBox> list;
    std::optional<ControlInput> input;
    RCPtr<NotificationCounter> reports;
};

// The skins panel on the fixture's description ("Standard", "Large" and the editor's own skin),
// "Large" current, with the application's main window showing the current skin's main control.
class SkinsPanelOnScreen : public AppEditorPanelsOnScreen
{
protected:
    void SetUp() override
    {
        AppEditorPanelsOnScreen::SetUp();
        // The control panel's own classes, which this program does not have, stand in as plain
        // panels: the main window shows each skin's layout and looks.
        for (const char16_t* type :
             {u"ControlPanel.MainControl", u"ControlPanel.View.Device", u"ControlPanel.Panel.DriverStandardProperties",
              u"ControlPanel.Panel.SampleRate", u"ControlPanel.Panel.BufferSize"})
            app->factory->RegisterControlCreateFunction(StringW(type), &LControl::Create<LPanel>);
        ASSERT_EQ(app->SetSkin(1), S_OK);
        main = app->MainWindow();
        ASSERT_TRUE(main);
        mainControl = app->CreateControl(u"mainControl", main->GetRootWindow());
        ASSERT_TRUE(mainControl);
        main->SetRootControl(mainControl);
        panel = Show<LAppSkinsPanel>(kSkinsPanelRecord);
        ASSERT_TRUE(panel);
        panel->SetSkinSwitch(app.Get());
        panel->SetApplicationDescriptor(app->factory->GetApplicationDescriptor());
        input->Step(50);
        app->settings.SetInt(1, u"CurrentSkinIndex", -100);
    }

    void ExpectMainWindowLooksAsItsReference(const std::string& name)
    {
        AdvanceClock(50, 10);
        ExpectLooksAsItsReference(main->m_hWnd, main->GetRootWindow()->GetRootControl(), name);
    }

    // Which rows are in the alternate look of the current skin.
    std::vector<bool> Marked()
    {
        std::vector<bool> marked;
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            marked.push_back(list->GetColumn(0)->GetItemAltLook(row));
        return marked;
    }

    std::vector<std::string> SkinNames()
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < SkinCount(); ++i)
            names.push_back(Narrow(Description().GetSkins().GetAt(i)->Get()->GetName().GetFullName()));
        return names;
    }

    TestWindow* main = nullptr;
    RCPtr<LControl> mainControl;
    RCPtr<LAppSkinsPanel> panel;
};

TEST_F(SkinsPanelOnScreen, RemovingTheSkinBeforeTheCurrentOneLowersTheSavedIndex)
{
    ExpectPanelLooksAsItsReference("skins-panel.png");
    EXPECT_EQ((std::vector<bool>{false, false, true}),
              Enabled({"buttonEditSkin", "buttonRemoveSkin", "buttonLoadSelectedSkin"}))
        << "the current skin selected";

    ASSERT_TRUE(ClickRow(0));
    EXPECT_EQ(panel->GetSelectedIndex(), 0);
    EXPECT_EQ((std::vector<bool>{true, true, true}),
              Enabled({"buttonEditSkin", "buttonRemoveSkin", "buttonLoadSelectedSkin"}));
    MessageBoxAnswers yes(IDYES);
    ASSERT_TRUE(ClickButton("buttonRemoveSkin"));
    ASSERT_EQ(yes.asked.size(), 1u);
    EXPECT_EQ(yes.asked[0].first, "Are you sure you want to remove Skin: Standard");
    EXPECT_EQ((std::vector<std::string>{"Large", "Framework.Skinning"}), SkinNames());
    EXPECT_EQ(SavedSkinIndex(), 0);
    EXPECT_EQ(StoredCurrent(), 0) << "Large stays current";
    EXPECT_EQ(reports->count, 1);
    // The current skin's row, alone in the alternate look, selected: edit and remove disabled.
    EXPECT_EQ(panel->GetSelectedIndex(), 0);
    EXPECT_EQ((std::vector<bool>{false, false, true}),
              Enabled({"buttonEditSkin", "buttonRemoveSkin", "buttonLoadSelectedSkin"}));
    ExpectPanelLooksAsItsReference("skins-panel-removed.png");
}

TEST_F(SkinsPanelOnScreen, AnAddUnderANameAndSuffixesInUseIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(ClickRow(0));
    reports->count = 0;
    RCPtr<LDialog> refusing;
    ModalDriver driver;
    driver.SetText("textBoxSkinName", "Large")
        .SetText("textBoxSkinSuffixes", "")
        .Click("buttonOK")
        .Then([&](const RCPtr<LDialog>& dialog) {
            refusing = ModalDriver::ModalDialog();
            return refusing == dialog;
        })
        .EndWith(2);
    ASSERT_TRUE(ClickButtonOpening("buttonAddSkin", driver));
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_TRUE(refusing) << "OK left the dialog open";
    EXPECT_EQ((std::vector<std::string>{"Standard", "Large", "Framework.Skinning"}), SkinNames());
    EXPECT_EQ(reports->count, 0);
    EXPECT_EQ(SavedSkinIndex(), -100);
    // "Standard" still selected, the current "Large" in the alternate look.
    EXPECT_EQ(panel->GetSelectedIndex(), 0);
    ExpectPanelLooksAsItsReference("skins-panel-other-selected.png");
}

TEST_F(SkinsPanelOnScreen, LoadSwitchesTheMainWindowToTheSelectedSkin)
{
    ExpectMainWindowLooksAsItsReference("main-window-large.png");
    ASSERT_TRUE(ClickRow(0));
    ASSERT_TRUE(ClickButton("buttonLoadSelectedSkin"));
    EXPECT_EQ(StoredCurrent(), 0);
    EXPECT_EQ(SavedSkinIndex(), 0);
    EXPECT_EQ(reports->count, 1);
    ExpectMainWindowLooksAsItsReference("main-window-standard.png");
    // The loaded skin is the current one: its row alone in the alternate look, and it can be
    // neither edited nor removed.
    EXPECT_EQ((std::vector<bool>{false, false, true}),
              Enabled({"buttonEditSkin", "buttonRemoveSkin", "buttonLoadSelectedSkin"}));
    ExpectPanelLooksAsItsReference("skins-panel-loaded.png");
}

// A skin naming a class the program cannot create (one of the application's own, not built in
// yet): the load shows the error and takes the switch back, the main window on the skin it had.
TEST_F(SkinsPanelOnScreen, ALoadTheWindowsCannotTakeIsShownAndTakenBack)
{
    LAppSkin& standard = **Description().GetSkins().GetAt(0);
    const RCPtr<LControlDescriptor> standardMain =
        *standard.GetControlDescriptors().GetAt(uint32_t(standard.FindChildIndex(u"mainControl")));
    RCPtr<LControlDescriptor> gauge;
    ASSERT_EQ(LControlDescriptor::Create(u"Ce.NewGauge", u"gauge", standardMain.Get(), gauge), S_OK);
    gauge->mLayout = new LLayoutDescriptor;
    ASSERT_GE(standardMain->AddSubControl(gauge.Get()), 0);
    // What the switch to "Large" wrote.
    app->settings.SetInt(1, u"CurrentSkinIndex", 1);
    ASSERT_TRUE(ClickRow(0));
    reports->count = 0;

    MessageBoxAnswers errors(IDOK);
    ASSERT_TRUE(ClickButton("buttonLoadSelectedSkin"));
    ASSERT_EQ(errors.asked.size(), 1u);
    EXPECT_EQ(errors.asked[0].second, "Runtime Error");
    EXPECT_NE(errors.asked[0].first.find("\"Ce.NewGauge\""), std::string::npos) << errors.asked[0].first;
    EXPECT_EQ(StoredCurrent(), 1) << "Large stays current";
    EXPECT_EQ(SavedSkinIndex(), 1);
    EXPECT_EQ(reports->count, 0);
    ExpectMainWindowLooksAsItsReference("main-window-large.png");
    // "Standard" still selected, which can be edited and removed, the mark on "Large".
    EXPECT_EQ(panel->GetSelectedIndex(), 0);
    EXPECT_EQ((std::vector<bool>{true, true, true}),
              Enabled({"buttonEditSkin", "buttonRemoveSkin", "buttonLoadSelectedSkin"}));
    EXPECT_EQ((std::vector<bool>{false, true, false}), Marked());
}

// The children panel on a skin of three children.
class ChildrenPanelOnScreen : public AppEditorPanelsOnScreen
{
protected:
    void SetUp() override
    {
        AppEditorPanelsOnScreen::SetUp();
        LAppSkin::Create(skin, AppSkinName(StringW(u"Night"), StringArrayT()), nullptr, nullptr, {});
        Description().GetSkins().Add(skin);
        AddChild(*skin, u"Framework.Panel", u"first");
        AddChild(*skin, u"Framework.Button", u"second");
        AddChild(*skin, u"Framework.Label", u"third");
        panel = Show<LAppChildrenPanel>(kChildrenPanelRecord);
        ASSERT_TRUE(panel);
        ASSERT_EQ(panel->SetAppSkin(skin), S_OK);
        input->Step(50);
    }

    std::vector<std::string> Children()
    {
        std::vector<std::string> children;
        for (uint32_t i = 0; i < skin->GetControlDescriptors().GetCount(); ++i)
        {
            const LControlDescriptor& child = *skin->GetControlDescriptors().GetAt(i)->Get();
            children.push_back(Narrow(child.GetClassName()) + " " + Narrow(child.GetControlName()));
        }
        return children;
    }

    RCPtr<LAppSkin> skin;
    RCPtr<LAppChildrenPanel> panel;
};

TEST_F(ChildrenPanelOnScreen, AChildEditedInPlaceKeepsItsDrawOrderAndIsReportedOnce)
{
    ExpectPanelLooksAsItsReference("children-panel.png");
    const LControlDescriptor* edited = skin->GetControlDescriptors().GetAt(1)->Get();
    ASSERT_TRUE(ClickRow(1));
    ModalDriver driver;
    driver.SetText("textBoxControlName", "renamed").Click("buttonOK");
    ASSERT_TRUE(ClickButtonOpening("buttonEditChild", driver));
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ((std::vector<std::string>{"Framework.Panel first", "Framework.Button renamed", "Framework.Label third"}),
              Children());
    EXPECT_EQ(skin->GetControlDescriptors().GetAt(1)->Get(), edited) << "the same child, changed in place";
    EXPECT_EQ(reports->count, 1);
    EXPECT_EQ(list->GetSelectedRow(), 1);
    EXPECT_EQ(Narrow(list->GetItemText(1, 1)), "renamed");
    ExpectPanelLooksAsItsReference("children-panel-edited.png");
}

TEST_F(ChildrenPanelOnScreen, ARightClickOnARowSelectsItAndShowsBothCommands)
{
    ASSERT_EQ(list->GetSelectedRow(), 0);
    ASSERT_TRUE(ClickRow(2, 4));
    EXPECT_EQ(list->GetSelectedRow(), 2);
    RCPtr<LPopupMenu> menu = PartAt<LPopupMenu>(top, "contextMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->IsDisplayed(1));
    std::vector<std::string> commands;
    for (int32_t row = 0; row < menu->GetRowCount(); ++row)
        commands.push_back(Narrow(menu->GetMenuDescriptor()->GetItem(uint32_t(row))->commandId));
    EXPECT_EQ((std::vector<std::string>{"NID_MENU_GOTO_CHILD", "NID_MENU_GOTO_CONTROL"}), commands);
    for (int32_t row = 0; row < menu->GetRowCount(); ++row)
        EXPECT_TRUE(menu->GetMenuItemControl(row)->IsEnabled(false)) << row;
    ExpectPanelLooksAsItsReference("children-panel-menu.png");

    // Until the application editor takes the author to the child, a command changes nothing.
    ASSERT_TRUE(input->Click(PathBelow(top, RCPtr<LControl>(menu->GetMenuItemControl(0).Get()))));
    input->Step(50);
    EXPECT_EQ((std::vector<std::string>{"Framework.Panel first", "Framework.Button second", "Framework.Label third"}),
              Children());
    EXPECT_EQ(reports->count, 0);
    EXPECT_EQ(list->GetSelectedRow(), 2);
}
}
