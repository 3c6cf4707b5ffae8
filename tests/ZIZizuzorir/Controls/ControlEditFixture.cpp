/*
 * Builds the live application the dialog tests run on and takes it down again. SetUp puts the main
 * control into the application's main window, tests open dialogs on that control's tree, and
 * TearDown closes them before the base fixture ends. Dialogs opened through the fixture are kept
 * in mDialogs, while those a menu walk opened are found only in the dialog class's own open list,
 * so TearDown empties both. The free functions move a dialog's x position, reach its Go To Child
 * item and add German texts to a description file.
 */
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/MessagePump.h"

#include <algorithm>
#include <fstream>

namespace EditorTests
{
void MoveX(const RCPtr<LControlEditDlg>& dialog, double x)
{
    // The whole position is read first so that only absOffset differs when it is set again. A
    // failed assertion leaves just this helper, so the caller still runs on.
    RCPtr<LSizeOrPositionPanel> panel = PartAt<LSizeOrPositionPanel>(dialog, "tabControl/pageHolder/layout/xPosition");
    ASSERT_TRUE(panel);
    LayoutPosition position;
    ASSERT_EQ(panel->GetPosition(&position), S_OK);
    position.absOffset = x;
    ASSERT_EQ(panel->SetPosition(&position, StringArrayT(), false), S_OK);
    dialog->RequestUpdate(false);
}

RCPtr<LMenuItemDescriptor> GotoChildItem(const RCPtr<LControlEditDlg>& dialog)
{
    RCPtr<LMainMenu> bar = dialog->GetPart<LMainMenu>(u"mainMenu");
    // Menu and item are found by their place in the bar, so reordering the skin's menus breaks
    // this. A missing step gives null, which callers assert on.
    RCPtr<LMenuDescriptor> menu = bar ? bar->GetMenuDescriptor(1) : nullptr;
    return menu ? menu->GetItem(1) : nullptr;
}

void OfferGerman(const std::filesystem::path& description)
{
    using Json = JsonSkin::Json;
    // The temporary stream closes at the end of this statement, before the same file is opened for
    // writing below.
    Json application = Json::parse(std::ifstream(description));
    application["locales"] = Json::array({9, 7});
    // Every "LABEL" of the caption's text, wherever a record holds it.
    std::vector<Json*> open{&application};
    // Depth-first walk with pointers into the tree. A record's "strings" array grows before its
    // elements are pushed, so no pointer on the stack is left dangling.
    while (!open.empty())
    {
        Json& value = *open.back();
        open.pop_back();
        if (value.is_object() && value.value("id", "") == "LABEL" && value.contains("strings") &&
            value["strings"].size() == 1 && value["strings"][0].value("text", "") == "Caption")
            value["strings"].push_back({{"lcid", 7}, {"text", "Beschriftung"}});
        if (value.is_structured())
            for (Json& inner : value)
                open.push_back(&inner);
    }
    // Replaces the whole string table a skin may have had; at() throws when the description has no
    // "skins".
    for (Json& skin : application.at("skins"))
        skin["stringTable"] = Json::parse(R"([{"id": "STATUS_READY", "help": "", "strings": [
            {"lcid": 9, "text": "Ready"}, {"lcid": 7, "text": "Bereit"}]}])");
    std::ofstream(description) << application.dump(1, '\t');
}

std::filesystem::path ControlEditDialogs::ApplicationFolder() const
{
    return TestSupport::SourcePath("tests/ZIZizuzorir/Controls/ControlEditFixture");
}

void ControlEditDialogs::SetUp()
{
    EditorSkinFixture::SetUp();
    // An assertion that failed in the base SetUp only returned from there, so it has to be checked
    // before app is used.
    if (HasFatalFailure())
        return;
    main = app->MainWindow();
    ASSERT_TRUE(main);
    mainControl = app->CreateControl(u"mainControl", main->GetRootWindow());
    ASSERT_TRUE(mainControl);
    main->SetRootControl(mainControl);
    TestSupport::Gui::PumpMessages();
}

void ControlEditDialogs::TearDown()
{
    // Runs on a copy because Destroy erases from mDialogs.
    for (const RCPtr<LControlEditDlg>& dialog : std::vector<RCPtr<LControlEditDlg>>(mDialogs))
        Destroy(dialog);
    // The dialogs the test's own walks opened.
    const RCPtrArray<LControlEditDlg>& open = LControlEditDlg::GetOpenDialogs();
    // The reference follows the live list, so the loop ends only because Close takes the dialog
    // off it. The local handle keeps the object alive until its references are released.
    while (open.GetCount() > 0)
    {
        RCPtr<LControlEditDlg> dialog = *open.GetAt(open.GetCount() - 1);
        dialog->Close();
        dialog->ReleaseInternalReferences();
    }
    // The application editor a walk opened.
    if (RCPtr<LAppEditDlg> editor = LAppEditDlg::GetOpenEditor())
    {
        editor->Close();
        editor->ReleaseInternalReferences();
    }
    mainControl = nullptr;
    EditorSkinFixture::TearDown();
}

RCPtr<LControlEditDlg> ControlEditDialogs::Show()
{
    RCPtr<LControlEditDlg> dialog(dynamic_cast<LControlEditDlg*>(CreateEditorControl(u"dialogControlEditor").Get()));
    if (!dialog)
        return nullptr;
    // Recorded before it is shown, so TearDown closes it even when the popup fails.
    mDialogs.push_back(dialog);
    EXPECT_GE(app->ShowPopup(RCPtr<LControl>(dialog.Get()), true, false, false), 0);
    return dialog;
}

RCPtr<LControlEditDlg> ControlEditDialogs::OpenForControl(const RCPtr<LControl>& control)
{
    RCPtr<LControlEditDlg> dialog = LControlEditDlg::OpenForControl(control);
    // Asking again for an open identity returns the same dialog, which must be recorded once for
    // Destroy's single erase to be enough.
    if (dialog && std::find(mDialogs.begin(), mDialogs.end(), dialog) == mDialogs.end())
        mDialogs.push_back(dialog);
    return dialog;
}

RCPtr<LControlEditDlg> ControlEditDialogs::OpenForDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                                             const StringArrayT& path)
{
    RCPtr<LControlEditDlg> dialog = Show();
    if (!dialog)
        return nullptr;
    EXPECT_EQ(dialog->Open(StringW(u"dialog of descriptor ") + descriptor->GetControlName(), nullptr, descriptor, path),
              S_OK);
    return dialog;
}

RCPtr<LControlDescriptor> ControlEditDialogs::Stored(const RCPtr<LControl>& control) const
{
    return control->GetDescriptor()->FindDefinition(*app->factory->GetApplicationDescriptor());
}

void ControlEditDialogs::Deliver()
{
    LNotificationCenterManager::GetInstance()->ProcessNotifications(false);
}

void ControlEditDialogs::Destroy(const RCPtr<LControlEditDlg>& dialog)
{
    // A dialog that was not recorded is left alone, so a test closes its directly opened ones
    // itself or leaves them to TearDown. Pass a handle of your own, not an element of mDialogs,
    // since the erase comes before the last uses.
    auto found = std::find(mDialogs.begin(), mDialogs.end(), dialog);
    if (found == mDialogs.end())
        return;
    mDialogs.erase(found);
    dialog->Close();
    dialog->ReleaseInternalReferences();
}
}
