#pragma once
// The rename command of the editor's name boxes: a context menu of one item whose command is
// "NID_RENAME_COMPONENT", and the rename dialog of the editor's skin that asks for the new name.
// Registry objects are renamed only by name; anonymous ones ("*" and their key) are never a
// rename's target name.
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/Notification/Notification.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LComboBox;

extern const WCHAR kRenameCommand[];

// A menu of one enabled item of the label and the rename command.
RCPtr<LMenuDescriptor> MakeRenameMenu(const StringW& label);
// Whether the notification is the rename command activated on an item of the menu.
bool IsRenameCommand(const RCPtr<LNotification>& notification);
// Runs the rename dialog modally with the kind word, the current name and every name in use;
// true with the new name when the user confirmed one that is neither empty, anonymous nor in use.
bool AskNewName(const StringW& kind, const StringW& current, const StringArrayT& namesInUse, StringW& newName);
// Runs the rename dialog for the current name of an entry of the registry R (the kind word for
// its title; every name of R, the anonymous ones too, in use) and renames the entry in R. `shown`
// is the name it then has: the new one, or the current one when R refuses the new one. False
// when the user confirmed no name.
template <class R>
bool RenameRegistryEntry(const StringW& kind, const StringW& current, StringW& shown)
{
    StringArrayT names;
    R::GetNames(names, /*includeAnonymous*/ true);
    StringW newName;
    if (!AskNewName(kind, current, names, newName))
        return false;
    shown = R::Rename(current, newName) < 0 ? current : newName;
    return true;
}
// Whether the name is that of an anonymous registry object.
bool IsAnonymousName(const StringW& name);
// Selects the name box's item of exactly that name; an anonymous name, which is no item, is
// shown as the text with nothing selected.
void SelectRegistryName(LComboBox& box, const StringW& name);
}
