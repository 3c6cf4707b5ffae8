#pragma once
// Hot keys: bindings of key codes to notification names, read from string-table entries whose
// id is a prefix, a dot and the notification name and whose text is the key in its text form
// ("GHK.NID_APP_EXIT_REQ" = "Alt+VKEY_F4"). A key is bound at most once in a map (by the match
// rule of key codes), so a key event finds at most one name; bindings are never removed.
//
// Maps are used on the GUI thread; they take no locks.
#include "ZIZizuzorir/Application/KeyCode.h"
#include "ZIZizuzorir/Notification/Notification.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

#include <map>

namespace VX
{
class LStringTable;

class HotKeyMap
{
public:
    // The keys bound to the name, in binding order; empty for an empty or unbound name.
    Array<KeyCode> GetKeyCodes(const WCHAR* name) const;
    // The interned name a key matching `key` is bound to; the empty string when none is.
    NotificationID FindNotification(KeyCode key) const;
    // Whether the non-empty name has bindings.
    bool Contains(const WCHAR* name) const;
    bool IsEmpty() const { return mBindings.empty(); }
    // Binds the table's entries whose id begins with `prefix` and a dot, in id order, each to
    // the part of its id after the last dot, with the key its text (in the table's language)
    // makes; entries without a key and keys bound already are skipped, so earlier bindings
    // win. 0; E_INVALIDARG for a null table.
    HRESULT LoadFromStringTable(const RCPtr<LStringTable>& table, const StringW& prefix);
    // Binds one key: 0; E_INVALIDARG, changing nothing, when a bound key matches it (under any
    // name) or the name is empty.
    HRESULT AddBinding(KeyCode key, const WCHAR* name);

private:
    const Array<KeyCode>* Find(const WCHAR* name) const;

    // By the interned name's address; never an empty key list.
    std::map<NotificationID, Array<KeyCode>> mBindings;
};
}
