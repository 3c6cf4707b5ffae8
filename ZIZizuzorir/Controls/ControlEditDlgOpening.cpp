// The control edit dialog's opening and navigation: at most one open dialog per identity, each
// in a window of its own; closing the unchanged ones; the Go To menu's walks to the owner of
// the edited control and to its descendants, by run-time control where there is one, else by
// descriptor with the path of its owners.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/DialogWindow.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"

namespace VX
{
namespace
{
const WCHAR kLoading[] = u"Loading Control Edit Dialog...";
const WCHAR kGotoParentCommand[] = u"NID_MENU_GOTO_PARENT";
const WCHAR kExportCommand[] = u"NID_MENU_FILE_EXPORT";

IDialogWindow* DialogWindowOf(const RCPtr<IControlWindow>& window)
{
    return dynamic_cast<IDialogWindow*>(window.Get());
}

}

const WCHAR LControlEditDlg::kGotoChildCommand[] = u"NID_MENU_GOTO_CHILD";
const WCHAR LControlEditDlg::kDescriptorUpdated[] = u"NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED";

bool LControlEditDlg::Identity::operator==(const Identity& other) const
{
    return skinClass == other.skinClass && skin == other.skin && control == other.control;
}

LControlEditDlg::Identity LControlEditDlg::GetIdentity(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor)
        return {};
    return {descriptor->GetSkinClassName(), descriptor->GetSkinName(), descriptor->GetControlName()};
}

StringW LControlEditDlg::GetIdentifierText(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor)
        return StringW();
    const Identity identity = GetIdentity(descriptor);
    const StringW separator(u"|");
    return (identity.skinClass.IsEmpty() ? StringW(u"ROOT") : identity.skinClass) + separator + identity.skin +
           separator + identity.control;
}

RCPtr<LControlEditDlg> LControlEditDlg::FindOpen(const Identity& identity)
{
    const RCPtrArray<LControlEditDlg>& dialogs = GetOpenDialogs();
    for (uint32_t i = 0; i < dialogs.GetCount(); ++i)
        if ((*dialogs.GetAt(i))->mIdentity == identity)
            return *dialogs.GetAt(i);
    return nullptr;
}

RCPtr<LControlEditDlg> LControlEditDlg::FindOpenDialog(const RCPtr<LControl>& control)
{
    return control ? FindOpen(GetIdentity(control->GetDescriptor())) : nullptr;
}

RCPtr<LControlEditDlg> LControlEditDlg::MakeShown()
{
    RCPtr<LControl> made = MakeEditorControl(u"dialogControlEditor");
    // A skin lacking one of the dialog's parts makes none.
    RCPtr<LControlEditDlg> dialog(dynamic_cast<LControlEditDlg*>(made.Get()));
    if (made && (!dialog || GetControlEnvironment().ShowPopup(made, true, true, false) < 0))
    {
        DiscardUnopened(made);
        return nullptr;
    }
    if (dialog)
        BringWindowToFront(*dialog, true);
    return dialog;
}

RCPtr<LControlEditDlg> LControlEditDlg::OpenForControl(const RCPtr<LControl>& control)
{
    LBusyScope busy{StringW(kLoading)};
    if (RCPtr<LControlEditDlg> open = FindOpenDialog(control))
    {
        BringWindowToFront(*open, false);
        return open;
    }
    if (!control)
        return nullptr;
    LBusyScope showing{StringW(kLoading)};
    RCPtr<LControlEditDlg> dialog = MakeShown();
    if (dialog)
        dialog->Open(GetIdentifierText(control->GetDescriptor()), control, control->GetDescriptor(), StringArrayT());
    return dialog;
}

RCPtr<LControlEditDlg> LControlEditDlg::OpenForDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                                          const StringArrayT& path)
{
    if (!descriptor)
        return nullptr;
    if (RCPtr<LControlEditDlg> open = FindOpen(GetIdentity(descriptor)))
    {
        BringWindowToFront(*open, true);
        return open;
    }
    LBusyScope busy{StringW(kLoading)};
    RCPtr<LControlEditDlg> dialog = MakeShown();
    if (dialog)
        dialog->Open(GetIdentifierText(descriptor), nullptr, descriptor, path);
    return dialog;
}

bool LControlEditDlg::CloseAll()
{
    const RCPtrArray<LControlEditDlg>& dialogs = GetOpenDialogs();
    for (uint32_t i = dialogs.GetCount(); i-- > 0;)
    {
        // A closing may take more than itself off the list.
        if (i >= dialogs.GetCount())
            continue;
        RCPtr<LControlEditDlg> dialog = *dialogs.GetAt(i);
        // Held: the closing lets the dialog go of its window.
        RCPtr<IControlWindow> held = dialog->GetControlWindow();
        IDialogWindow* window = DialogWindowOf(held);
        if (RCPtr<IControlWindow> modal = window ? window->GetModalWindow() : nullptr)
        {
            if (IDialogWindow* front = DialogWindowOf(modal))
                front->BringToFront(false);
            return false;
        }
        // The dialog's own change test: the descriptors' comparison misses edits of overrides
        // and children.
        if (dialog->IsChanged() || !dialog->Close(0))
            return false;
        // The closing ends the window on its idle pass, before the next dialog is looked at.
        if (window)
            window->OnIdle(false);
    }
    return true;
}

void LControlEditDlg::RegisterNotifications()
{
    RCPtr<IControlWindow> window = GetParent() ? nullptr : GetControlWindow();
    if (RCPtr<LNotificationDistributor> root = window && mNotificationHandler ? window->GetDistributor() : nullptr)
    {
        for (const WCHAR* id : {kGotoParentCommand, kGotoChildCommand})
            mNotificationHandler->RegisterHandler(&LControlEditDlg::OnGotoMenu, 0, root, id, 0);
        mNotificationHandler->RegisterHandler(&LControlEditDlg::OnExportMenu, 0, root, kExportCommand, 0);
    }
    LHandlingControl::RegisterNotifications();
}

int32_t LControlEditDlg::OnGotoMenu(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                    int32_t)
{
    // An inert dialog (nothing loaded) does nothing, though it may know its run-time control.
    if (!mWorking)
        return 0;
    RCPtr<LMenuItemDescriptor> item = GetActivatedMenuItem(notification);
    if (!item)
        return 0;
    if (item->commandId == StringW(kGotoChildCommand))
        GotoChild(item);
    else if (item->commandId == StringW(kGotoParentCommand))
        GotoParent();
    return 0;
}

void LControlEditDlg::GotoParent()
{
    if (mEditedControl && mEditedControl->GetParent())
    {
        OpenForControl(mEditedControl->GetParent());
        return;
    }
    if (!mWorking)
        return;
    // A top-level control of an application skin has the application editor above it.
    if (mWorking->GetSkinClassName().IsEmpty())
    {
        LAppEditDlg::OpenAppEditor();
        return;
    }
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    RCPtr<LControlDescriptor> owner = application ? mWorking->FindSkinDefinition(*application) : nullptr;
    if (!owner)
        return;
    StringArrayT path = mPath;
    StringW last;
    if (path.GetCount() > 0)
        path.RemoveLast(last);
    OpenForDescriptor(owner, path);
}

void LControlEditDlg::GotoChild(const RCPtr<LMenuItemDescriptor>& item)
{
    // The labels from the direct child down to the chosen item; the top item of the chain is
    // the Go To Child item itself, whose menu is no item.
    StringArrayT names;
    for (LMenuItemDescriptor* at = item.Get(); at;)
    {
        auto* parent = dynamic_cast<LMenuItemDescriptor*>(at->GetParent());
        if (!parent)
            break;
        names.InsertAt(0, at->label);
        at = parent;
    }
    if (names.GetCount() == 0)
        return;
    if (mEditedControl)
    {
        RCPtr<LControl> descendant = mEditedControl;
        for (uint32_t i = 0; descendant && i < names.GetCount(); ++i)
            descendant = descendant->GetChildControl(*names.GetAt(i));
        if (descendant)
        {
            OpenForControl(descendant);
            return;
        }
        BuildControlPath();
    }
    OpenDescendant(names);
}

RCPtr<LControlEditDlg> LControlEditDlg::OpenChildEditDlg(const StringW& name)
{
    if (mEditedControl)
    {
        if (RCPtr<LControl> child = mEditedControl->GetChildControl(name))
            return OpenForControl(child);
        BuildControlPath();
    }
    StringArrayT names;
    names.AddString(name);
    return OpenDescendant(names);
}

RCPtr<LControlEditDlg> LControlEditDlg::OpenDescendant(const StringArrayT& names)
{
    if (!mWorking)
        return nullptr;
    StringArrayT path = mPath;
    path.AddString(mWorking->GetControlName());
    RCPtr<LControlDescriptor> descendant = mWorking;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
    {
        RCPtr<LSkinDescriptor> skin = descendant ? descendant->GetSkinDescriptor() : nullptr;
        const int32_t index = skin ? skin->FindSubControlIndex(*names.GetAt(i)) : -1;
        // A name not among the sub-controls: the chain leads nowhere.
        if (index < 0)
            return nullptr;
        if (i > 0)
            path.AddString(descendant->GetControlName());
        descendant = *skin->GetSubControls()->GetAt(uint32_t(index));
    }
    return descendant ? OpenForDescriptor(descendant, path) : nullptr;
}

void LControlEditDlg::BuildControlPath()
{
    mPath = StringArrayT();
    if (!mEditedControl)
        return;
    RCPtr<LControl> top = mEditedControl;
    for (RCPtr<LControl> ancestor = top->GetParent(); ancestor; ancestor = ancestor->GetParent())
    {
        mPath.InsertAt(0, ancestor->GetName());
        top = ancestor;
    }
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    const RCPtr<LControlDescriptor>& descriptor = top->GetDescriptor();
    if (RCPtr<LAppSkin> skin = application && descriptor ? descriptor->FindAppSkin(*application) : nullptr)
        mPath.InsertAt(0, skin->GetName().GetFullName());
}
}
