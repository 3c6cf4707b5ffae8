/*
 * Offers the rename command as a one-item menu, recognises its activation and asks for the new
 * name in a modal dialog. The command id ties MakeRenameMenu to IsRenameCommand, and the
 * anonymous-name test is shared by AskNewName and SelectRegistryName.
 */
#include "ZIZizuzorir/Controls/RenameCommand.h"

#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"

namespace VX
{
const WCHAR kRenameCommand[] = u"NID_RENAME_COMPONENT";

RCPtr<LMenuDescriptor> MakeRenameMenu(const StringW& label)
{
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    menu->InsertNewItem(0, label, kRenameCommand, /*enabled*/ true, /*checked*/ false);
    return menu;
}

bool IsRenameCommand(const RCPtr<LNotification>& notification)
{
    // Compares the command id, not the label, so the item may be worded freely.
    RCPtr<LMenuItemDescriptor> item = GetActivatedMenuItem(notification);
    return item && item->commandId == StringW(kRenameCommand);
}

bool AskNewName(const StringW& kind, const StringW& current, const StringArrayT& namesInUse, StringW& newName)
{
    EditorDialog<LRenameSkinDlg> dialog(u"dialogRenameSkin");
    bool confirmed = false;
    if (dialog)
    {
        // The names have to be handed over before the dialog runs, since it checks typed text
        // against them.
        dialog->SetCurrentSkin(kind, current, namesInUse);
        if (dialog->DoModal() == 1)
        {
            // The dialog keeps its OK closed for a name in use; a result of 1 reached otherwise
            // must not take one either.
            StringW name;
            // GetNewSkinName writes its argument even when it fails, so a local takes it and
            // newName changes on success alone.
            confirmed = dialog->GetNewSkinName(name) >= 0 && !name.IsEmpty() && !IsAnonymousName(name);
            if (confirmed)
                newName = name;
        }
    }
    return confirmed;
}

bool IsAnonymousName(const StringW& name)
{
    // "*12" is anonymous, "a*" is not; nor is an empty name, which AskNewName tests separately.
    return name.StartsWith(StringW(u"*"));
}

void SelectRegistryName(LComboBox& box, const StringW& name)
{
    if (IsAnonymousName(name))
    {
        box.SetSelectedIndex(-1);
        box.SetText(name);
        return;
    }
    // Without a list box nothing is selected.
    box.SetSelectedIndex(box.GetListBox() ? box.GetListBox()->SelectString(name, -1, /*caseSensitive*/ true) : -1);
}
}
