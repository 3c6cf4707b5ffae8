// A control's tool tip, a child made from the current skin's description "toolTip", the menus
// of its string table, and the hot keys of its context menu's commands.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/MenuTargets.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"

#include <set>

namespace VX
{
namespace
{
// Whether a hot key of the control's window, else of the application, binds the command.
bool IsHotKeyCommand(const LControl& control, const StringW& commandId)
{
    // A control without a window, or whose window has no hot key map, falls through to the
    // application's manager.
    RCPtr<IControlWindow> window = control.GetControlWindow();
    if (window && window->GetHotKeys() && window->GetHotKeys()->hotKeyMap.Contains(commandId.GetString()))
        return true;
    const RCPtr<LGlobalHotKeyManager>& manager = GetControlEnvironment().GetHotKeyManager();
    return manager && manager->hotKeyMap.Contains(commandId.GetString());
}
}

// Hiding only deactivates the child and keeps it. Showing closes any earlier tool tip and makes a
// new one from the current skin's description. Every path returns S_OK, so the result does not
// tell whether a tool tip is up.
HRESULT LControl::CreateToolTip(bool show)
{
    if (!show)
    {
        // The cast gives null both for a missing child and for one of that name that is no tool
        // tip, and either is left alone.
        if (IToolTip* toolTip = dynamic_cast<IToolTip*>(GetChildControl(u"toolTip").Get()))
            toolTip->Deactivate();
        return S_OK;
    }
    StringW text = GetToolTipText();
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (text.IsEmpty() || !factory)
        return S_OK;
    const RCPtr<LControlDescriptor>& descriptor = factory->GetControlDescriptor(u"toolTip");
    if (!descriptor)
        return S_OK;
    // Closed only once the text, the creator and the descriptor are known: an earlier return
    // leaves the old tool tip as it was.
    CloseChildrenNamed(u"toolTip");
    RCPtr<LControl> child = factory->CreateChildControl(descriptor, RCPtr<LControl>(this));
    IToolTip* toolTip = dynamic_cast<IToolTip*>(child.Get());
    if (!toolTip)
        return S_OK;
    // The text goes in before activation, so the tool tip never starts out empty.
    child->SetText(text);
    toolTip->Activate();
    return S_OK;
}

// This default answers S_FALSE for any item and leaves the passed state untouched.
HRESULT LControl::GetMenuCommandState(const RCPtr<LMenuDescriptor>&, uint32_t, const StringW&, MenuItemState&)
{
    return S_FALSE;
}

HRESULT LControl::SetMenuReceiver(const RCPtr<LNotificationReceiver>& receiver)
{
    mMenuReceiver = receiver;
    return S_OK;
}

// The old menu's hot keys go before the new menu's come. Handlers are removed by command name
// alone, so in the other order a command found in both menus would lose the handler it had just
// been given.
HRESULT LControl::SetContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    if (menu == mContextMenu)
        return S_OK;
    if (mContextMenu)
        RegisterMenuHotKeys(mContextMenu, false);
    mContextMenu = menu;
    if (mContextMenu)
        RegisterMenuHotKeys(mContextMenu, true);
    return S_OK;
}

// Walks the menu depth first. An item with a submenu counts only as a container: its own command
// is not registered, only those below it.
HRESULT LControl::RegisterMenuHotKeys(const RCPtr<LMenuDescriptor>& menu, bool add)
{
    if (!menu)
        return E_INVALIDARG;
    for (uint32_t i = 0; i < menu->GetItemCount(); ++i)
    {
        RCPtr<LMenuItemDescriptor> item = menu->GetItem(i);
        if (!item)
            continue;
        if (item->HasItems())
        {
            RegisterMenuHotKeys(item, add);
            continue;
        }
        // A command that no hot key binds needs no handler here.
        if (item->commandId.IsEmpty() || !IsHotKeyCommand(*this, item->commandId))
            continue;
        if (!mHandlers)
            mHandlers = new LNotificationHandler<LControl>(this);
        // Global handlers belong to no sender, which is why the removal names a null one.
        if (add)
            mHandlers->RegisterGlobalHandler(&LControl::ForwardShortcutCommand, 0, item->commandId.GetString());
        else
            mHandlers->UnregisterHandler(nullptr, item->commandId.GetString());
    }
    return S_OK;
}

// Entries named "CONTEXT_MENU.x" make one menu and end the search. Only without them does each
// group, such as "CONTEXT_MENU_FILE.x", make a menu of its own. The result is S_FALSE in all
// cases, so what was found shows only in the array.
HRESULT LControl::BuildMenuDescriptor(RCPtrArray<LMenuDescriptor>& menus) const
{
    static const StringW kPrefix(u"CONTEXT_MENU");
    if (!mStringTable)
        return S_FALSE;
    LStringTable::StringPairs entries;
    mStringTable->GetStringsWithPrefix(kPrefix + StringW(u"."), entries);
    if (entries.GetCount() > 0)
    {
        // The prefix has 12 characters and the dot is one more: "CONTEXT_MENU.Open" is cut at 13
        // and leaves "Open".
        for (Pair<StringW, StringW>& entry : entries)
            entry.first = entry.first.Mid(kPrefix.GetLength() + 1);
        menus.Add(LMenuDescriptor::CreateFromStrings(entries));
        return S_FALSE;
    }
    mStringTable->GetStringsWithPrefix(kPrefix, entries);
    std::set<StringW> groups; // ascending by UTF-16 code units
    for (const Pair<StringW, StringW>& entry : entries)
    {
        // The group is the text before the first dot, and the set keeps it once however many
        // entries share it. An entry without a dot belongs to no menu.
        int32_t dot = entry.first.Find(StringW(u"."));
        if (dot >= 0)
            groups.insert(entry.first.Mid(0, dot));
    }
    for (const StringW& group : groups)
    {
        // A group's entries are those of its name and a dot: "CONTEXT_MENU_F" does not take
        // the entries of "CONTEXT_MENU_FILE".
        StringW prefix = group + StringW(u".");
        LStringTable::StringPairs groupEntries;
        for (const Pair<StringW, StringW>& entry : entries)
            if (entry.first.StartsWith(prefix))
                groupEntries.Add({entry.first.Mid(prefix.GetLength()), entry.second});
        menus.Add(LMenuDescriptor::CreateFromStrings(groupEntries));
    }
    return S_FALSE;
}

// Looks the name up again after each close, since closing changes the child list and several
// children may share the name.
void LControl::CloseChildrenNamed(const StringW& name)
{
    for (RCPtr<LControl> child = GetChildControl(name); child; child = GetChildControl(name))
    {
        // A removal still queued for this child is withdrawn first. The queue holds one idle
        // request while it has items, so emptying it must give that request back.
        int32_t queued = mDeferredRemovals.FindItem(child.Get());
        if (queued >= 0)
        {
            mDeferredRemovals.RemoveItems(static_cast<uint32_t>(queued), 1);
            if (mDeferredRemovals.GetCount() == 0)
                DisableIdleNotification();
        }
        child->Close();
        // A child still attached after Close would be found again by the next lookup, and the loop
        // would never end.
        if (child->GetParent().Get() == this)
            break;
    }
}
}
