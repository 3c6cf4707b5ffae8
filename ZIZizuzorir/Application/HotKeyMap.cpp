/*
 * Binds key codes to notification names and searches the bindings both ways: a name by its text, a
 * key by trying it against the bound keys. Loading from a string table passes its entries one by
 * one to AddBinding, which asks FindNotification first, so a key taken earlier keeps its name.
 */
#include "ZIZizuzorir/Application/HotKeyMap.h"

#include "ZIZizuzorir/Application/StringTable.h"

namespace VX
{
const Array<KeyCode>* HotKeyMap::Find(const WCHAR* name) const
{
    // Compared by text rather than interned, so that asking about a name never adds it to the
    // process's table of names.
    StringW text(name);
    if (text.IsEmpty())
        return nullptr;
    for (const auto& [id, keys] : mBindings)
        if (id == name || text == id)
            return &keys;
    return nullptr;
}

Array<KeyCode> HotKeyMap::GetKeyCodes(const WCHAR* name) const
{
    const Array<KeyCode>* keys = Find(name);
    return keys ? *keys : Array<KeyCode>();
}

NotificationID HotKeyMap::FindNotification(KeyCode key) const
{
    for (const auto& [id, keys] : mBindings)
        for (uint32_t i = keys.GetCount(); i-- > 0;)
            if (KeyCode::Matches(*keys.GetAt(i), key))
                return id;
    return u"";
}

bool HotKeyMap::Contains(const WCHAR* name) const
{
    return Find(name) != nullptr;
}

HRESULT HotKeyMap::LoadFromStringTable(const RCPtr<LStringTable>& table, const StringW& prefix)
{
    if (!table)
        return E_INVALIDARG;
    StringW start = prefix + StringW(u".");
    LStringTable::StringPairs strings;
    table->GetStringsWithPrefix(start, strings);
    for (const auto& [id, text] : strings)
    {
        KeyCode key = KeyCode::FromString(text);
        // In "GHK.NID_APP_EXIT_REQ" the last dot is at 3, so the name starts at 4. A refusal by
        // AddBinding does not stop the loading.
        if (!key.IsNoKey())
            AddBinding(key, id.Mid(id.ReverseFind(u'.') + 1).GetString());
    }
    return S_OK;
}

HRESULT HotKeyMap::AddBinding(KeyCode key, const WCHAR* name)
{
    if (*FindNotification(key) != 0)
        return E_INVALIDARG;
    NotificationID id = InternNotificationID(name);
    if (!id)
        return E_INVALIDARG;
    // The list is created only after both checks, so a refused key leaves no empty list behind.
    mBindings[id].Add(key);
    return S_OK;
}
}
