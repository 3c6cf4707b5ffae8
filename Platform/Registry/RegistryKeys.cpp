// Opening, creating, deleting and closing keys, and their protection.
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryKeyHandle.h"
#include "Platform/Core/WinError.h"

using namespace Platform;

namespace
{
// The store of `key` and the path of `subKey` below it as the view in `desired` sees it.
uint32_t ResolveSubKeyPath(HKEY key, LPCWSTR subKey, REGSAM desired, RegistryKeyTarget* base, std::u16string* path)
{
    if (uint32_t error = ResolveRegistryKey(key, base))
        return error;
    return RegistrySubKeyPath(*base, subKey, desired, path);
}

// The key `subKey` below `key` as the view in `desired` sees it.
uint32_t FindSubKey(HKEY key, LPCWSTR subKey, REGSAM desired, RegistryKeyTarget* base, RegistryKeyId* id)
{
    std::u16string path;
    if (uint32_t error = ResolveSubKeyPath(key, subKey, desired, base, &path))
        return error;
    return base->Store->FindKey(path, id);
}

// Deletes by path, not through a handle to the key itself: `key` serves only to find the store and
// the start of the path. The store refuses with ERROR_ACCESS_DENIED when the path names a root, a
// protected key or a key that still has sub-keys.
LSTATUS DeleteKey(HKEY key, LPCWSTR subKey, REGSAM desired)
{
    // RegistrySubKeyPath takes a null sub-key for the key itself, so without this check a null
    // would ask the store to delete `key`.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    RegistryKeyTarget base;
    std::u16string path;
    if (uint32_t error = ResolveSubKeyPath(key, subKey, desired, &base, &path))
        return error;
    return base.Store->DeleteKey(path);
}
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    RegistryKeyTarget base;
    RegistryKeyId id;
    if (uint32_t error = FindSubKey(key, subKey, desired, &base, &id))
        return error;
    // The new handle carries the rights asked for here, with generic ones already turned into key
    // rights, because CheckRegistryAccess later compares against what the handle holds.
    HKEY opened = InsertRegistryKey(base.Store, id, NormalizeRegistryAccess(desired));
    if (!opened)
        return ERROR_NOT_ENOUGH_MEMORY;
    *result = opened;
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    RegistryKeyTarget base;
    std::u16string path;
    if (uint32_t error = ResolveSubKeyPath(key, subKey, desired, &base, &path))
        return error;
    RegistryKeyId id;
    bool created = false;
    // Looking first lets an existing key be opened through a handle that lacks KEY_CREATE_SUB_KEY;
    // the right is asked for only when something has to be made.
    uint32_t error = base.Store->FindKey(path, &id);
    if (error == ERROR_FILE_NOT_FOUND)
    {
        // Making a sub-key is a right of the handle it is made under.
        if ((error = CheckRegistryAccess(base, KEY_CREATE_SUB_KEY)))
            return error;
        // The store makes missing parents too. It looks again inside its own lock, so if another
        // process made the key since the lookup above, `created` comes back false and the caller
        // gets REG_OPENED_EXISTING_KEY.
        error = base.Store->CreateKey(path, &id, &created);
    }
    if (error != ERROR_SUCCESS)
        return error;
    HKEY opened = InsertRegistryKey(base.Store, id, NormalizeRegistryAccess(desired));
    if (!opened)
        return ERROR_NOT_ENOUGH_MEMORY;
    *result = opened;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    return DeleteKey(key, subKey, 0);
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD)
{
    return DeleteKey(key, subKey, desired);
}

LSTATUS RegCloseKey(HKEY key)
{
    // Predefined roots are constants, not entries of the handle table, so closing one succeeds
    // without doing anything and the root stays usable.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS)
        return ERROR_SUCCESS;
    return CloseRegistryKey(key);
}

namespace Platform
{
// Protection is a flag on the key's row that makes DeleteKey refuse the key. Setting it goes
// through the store's ChangeKey, so it also raises the key's change counts.
LSTATUS RegSetKeyProtection(HKEY key, LPCWSTR subKey, BOOL protect)
{
    RegistryKeyTarget base;
    RegistryKeyId id;
    if (uint32_t error = FindSubKey(key, subKey, 0, &base, &id))
        return error;
    return base.Store->SetProtected(id, protect != FALSE);
}

LSTATUS RegQueryKeyProtection(HKEY key, LPCWSTR subKey, BOOL* protect)
{
    if (!protect)
        return ERROR_INVALID_PARAMETER;
    RegistryKeyTarget base;
    RegistryKeyId id;
    if (uint32_t error = FindSubKey(key, subKey, 0, &base, &id))
        return error;
    bool isProtected = false;
    // The lookup and this read take the store's lock separately; a key deleted between them gives
    // ERROR_KEY_DELETED, and `*protect` is left untouched.
    if (uint32_t error = base.Store->IsProtected(id, &isProtected))
        return error;
    *protect = isProtected;
    return ERROR_SUCCESS;
}
}
