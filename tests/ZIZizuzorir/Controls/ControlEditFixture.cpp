#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/MessagePump.h"

#include <algorithm>

namespace EditorTests
{
std::filesystem::path ControlEditDialogs::ApplicationFolder() const
{
    return TestSupport::SourcePath("tests/ZIZizuzorir/Controls/ControlEditFixture");
}

void ControlEditDialogs::SetUp()
{
    EditorSkinFixture::SetUp();
    if (HasFatalFailure())
        return;
    main = app->MainWindow();
    ASSERT_TRUE(main);
    // Texts are measured with the main window's renderer, as the program sets it.
    SetMainRenderer(main->GetRootWindow()->GetRenderer());
    mainControl = app->CreateControl(u"mainControl", main->GetRootWindow());
    ASSERT_TRUE(mainControl);
    main->SetRootControl(mainControl);
    TestSupport::Gui::PumpMessages();
}

void ControlEditDialogs::TearDown()
{
    for (const RCPtr<LControlEditDlg>& dialog : std::vector<RCPtr<LControlEditDlg>>(mDialogs))
        Destroy(dialog);
    mainControl = nullptr;
    SetMainRenderer(nullptr);
    EditorSkinFixture::TearDown();
}

RCPtr<LControlEditDlg> ControlEditDialogs::Show()
{
    RCPtr<LControlEditDlg> dialog(dynamic_cast<LControlEditDlg*>(CreateEditorControl(u"dialogControlEditor").Get()));
    if (!dialog)
        return nullptr;
    mDialogs.push_back(dialog);
    EXPECT_GE(app->ShowPopup(RCPtr<LControl>(dialog.Get()), true, false, false), 0);
    return dialog;
}

RCPtr<LControlEditDlg> ControlEditDialogs::OpenForControl(const RCPtr<LControl>& control)
{
    RCPtr<LControlEditDlg> dialog = Show();
    if (!dialog)
        return nullptr;
    EXPECT_EQ(
        dialog->Open(StringW(u"dialog of ") + control->GetName(), control, control->GetDescriptor(), StringArrayT()),
        S_OK);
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
    auto found = std::find(mDialogs.begin(), mDialogs.end(), dialog);
    if (found == mDialogs.end())
        return;
    mDialogs.erase(found);
    dialog->Close();
    dialog->ReleaseInternalReferences();
}
}
