// The text box's edit menu: its context menu of the four clipboard edits, each enabled as the
// clipboard can perform it at the moment the menu shows.
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/System/ClipBoard/Clipboard.h"

namespace VX
{
namespace
{
struct EditCommand
{
    const WCHAR* label; // the framework string's id
    const WCHAR* command;
    int32_t kind;
};
const EditCommand kEditCommands[] = {
    {u"EDIT_CUT", u"NID_EDIT_CUT_REQ", kEditCut},
    {u"EDIT_COPY", u"NID_EDIT_COPY_REQ", kEditCopy},
    {u"EDIT_PASTE", u"NID_EDIT_PASTE_REQ", kEditPaste},
    {u"EDIT_DELETE", u"NID_EDIT_DELETE_REQ", kEditDelete},
};
}

void LTextBox::RegisterNotifications()
{
    LScrollView::RegisterNotifications();
    const RCPtr<LStringTable>& strings = GetControlEnvironment().GetFrameworkStringTable();
    if (mContextMenu || !strings)
        return;
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    for (const EditCommand& edit : kEditCommands)
    {
        StringW label;
        strings->GetString(edit.label, label);
        menu->InsertNewItem(menu->GetItemCount(), label, edit.command, true, false);
    }
    SetContextMenu(menu);
    // The edits are the clipboard's requests, which it hears on the application's center; the
    // box itself only answers for the items' states.
    if (RCPtr<LNotificationCenter> center = GetApplicationNotificationCenter())
        SetMenuReceiver(center->GetPostingReceiver());
}

HRESULT LTextBox::GetMenuCommandState(const RCPtr<LMenuDescriptor>&, uint32_t, const StringW& commandId,
                                      MenuItemState& state)
{
    const RCPtr<LClipboard>& clipboard = GetControlEnvironment().GetClipboard();
    for (const EditCommand& edit : kEditCommands)
        if (commandId == edit.command)
        {
            state.enabled = clipboard && clipboard->CanPerformEdit(edit.kind);
            return S_OK;
        }
    return S_FALSE;
}
}
