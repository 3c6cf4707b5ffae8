// The application editor's opening and closing: at most one, held by the process-wide handle
// while it is open, in a window of its own; and the control edit dialogs it opens for the
// selected skin's top-level children.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/DialogWindow.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"

namespace VX
{
namespace
{
const WCHAR kUnexportedCaption[] = u"Edits Not Exported";
const WCHAR kUnexportedText[] = u"The skin editor holds edits that are not exported yet. Export them first "
                                u"(File > Export); then the editor and the control panel close.";

const WCHAR kUnreadCaption[] = u"Skin Files Not Read";

RCPtr<LAppEditDlg>& OpenEditor()
{
    static RCPtr<LAppEditDlg> editor;
    return editor;
}
}

RCPtr<LAppEditDlg> LAppEditDlg::GetOpenEditor()
{
    return OpenEditor();
}

RCPtr<LAppEditDlg> LAppEditDlg::OpenAppEditor()
{
    LBusyScope busy{StringW(u"Loading App Edit Dialog...")};
    if (RCPtr<LAppEditDlg> open = OpenEditor())
    {
        BringWindowToFront(*open, true);
        return open;
    }
    RCPtr<LControl> made = MakeEditorControl(u"dialogAppSkinEditor");
    RCPtr<LAppEditDlg> dialog(dynamic_cast<LAppEditDlg*>(made.Get()));
    if (made && (!dialog || GetControlEnvironment().ShowPopup(made, true, true, false) < 0))
    {
        DiscardUnopened(made);
        return nullptr;
    }
    if (!dialog)
        return nullptr;
    BringWindowToFront(*dialog, true);
    OpenEditor() = dialog;
    dialog->AddInternalReference();
    dialog->Load();
    return dialog;
}

void LAppEditDlg::Load()
{
    mEdited = LApplicationDescriptor::Clone(GetFactoryApplication());
    if (!mEdited)
        return;
    {
        UpdatingScope updating(mUpdating);
        mNameBox->SetText(mEdited->GetName());
        mSkinsPanel->SetApplicationDescriptor(mEdited);
    }
    // The current skin is shown and counts as selected until the author selects another; an
    // index outside the skins shows none and counts as not selected.
    const RCPtr<LAppSkin> current = CurrentSkin();
    mCurrentSkinSelected = bool(current);
    if (current)
        ShowSkin(current);
    MarkSaved();
    LearnExportedFiles();
    // The skin files the load could not read are shown what stands in for them: the author
    // learns which and why before editing what an export will not write over them.
    if (const LControlFactory* factory = GetFactory(); factory && !factory->GetPassedOverFiles().empty())
    {
        std::string text = "These skin files could not be read; the editor shows what stands in for them:";
        for (const std::string& file : factory->GetPassedOverFiles())
            text += "\n" + file;
        GetControlEnvironment().MessageBox(StringW(text.c_str()), StringW(kUnreadCaption), MB_OK | MB_ICONWARNING);
    }
}

void LAppEditDlg::LeaveOpenEditor()
{
    RCPtr<LAppEditDlg>& open = OpenEditor();
    if (open.Get() != this)
        return;
    // The caller holds the dialog: the handle is not the last one.
    open = nullptr;
    DropInternalReference();
}

void LAppEditDlg::OnDialogClosed()
{
    LeaveOpenEditor();
    LHandlingControl::OnDialogClosed();
}

HRESULT LAppEditDlg::ReleaseInternalReferences()
{
    LeaveOpenEditor();
    return LHandlingControl::ReleaseInternalReferences();
}

int32_t LAppEditDlg::OnDialogClosing(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                     int32_t)
{
    auto* closing = dynamic_cast<LCancelArgs*>(notification ? notification->GetParameter().Get() : nullptr);
    if (!closing)
        return 0;
    // Nothing may be lost: no control edit dialog with changes, nothing unexported.
    closing->mCancel = !LControlEditDlg::CloseAll() || IsChanged();
    // The author is told why; a dialog running over a control edit dialog, which keeps that one
    // open too, comes to the front instead.
    if (closing->mCancel && HoldsUnexportedEdits())
        GetControlEnvironment().MessageBox(StringW(kUnexportedText), StringW(kUnexportedCaption),
                                           MB_OK | MB_ICONWARNING);
    return 0;
}

bool LAppEditDlg::HoldsUnexportedEdits() const
{
    const RCPtrArray<LControlEditDlg>& dialogs = LControlEditDlg::GetOpenDialogs();
    for (uint32_t i = 0; i < dialogs.GetCount(); ++i)
        if ((*dialogs.GetAt(i))->IsChanged())
            return true;
    return IsChanged();
}

bool LAppEditDlg::CloseEditor()
{
    RCPtr<LAppEditDlg> self(this);
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!Close(0))
        return false;
    // The window ends on its idle pass.
    if (auto* dialogWindow = dynamic_cast<IDialogWindow*>(window.Get()))
        dialogWindow->OnIdle(false);
    return true;
}

RCPtr<LControlEditDlg> LAppEditDlg::OpenChildEditor(const StringW& name, bool openInNewWindow)
{
    const RCPtr<LAppSkin> skin = mSkinsPanel ? mSkinsPanel->GetSelectedSkin() : nullptr;
    const int32_t index = skin ? skin->FindChildIndex(name) : -1;
    if (index < 0)
        return nullptr;
    if (mCurrentSkinSelected)
    {
        // The live top-level control, the skin editor's own windows passed over.
        IControlEnvironment& environment = GetControlEnvironment();
        for (uint32_t i = 0; RCPtr<IControlWindow> window = environment.GetWindowAt(i); ++i)
        {
            const RCPtr<LControl>& root = window->GetRootControl();
            if (root && !dynamic_cast<const ISkinEditorWindow*>(root.Get()) && root->GetName() == name)
                return LControlEditDlg::OpenForControl(root);
        }
    }
    const RCPtr<LControlDescriptor> child = *skin->GetControlDescriptors().GetAt(uint32_t(index));
    StringArrayT path;
    path.AddString(skin->GetName().GetFullName());
    if (!openInNewWindow)
        return LControlEditDlg::OpenForDescriptor(child, path);
    LControlFactory* factory = GetFactory();
    RCPtr<LControl> control;
    // A class the program cannot create (one of the application's own, not built in yet) is
    // shown in the error box, and nothing opens.
    if (factory && !RunGuarded([&] { control = factory->LControlFactory::CreateControl(name, nullptr, skin); }))
        return nullptr;
    if (!control)
        return LControlEditDlg::OpenForDescriptor(child, path);
    if (GetControlEnvironment().ShowPopup(control, true, true, false) < 0)
    {
        DiscardUnopened(control);
        return LControlEditDlg::OpenForDescriptor(child, path);
    }
    BringWindowToFront(*control, true);
    return LControlEditDlg::OpenForControl(control);
}
}
