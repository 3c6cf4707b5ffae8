/*
 * Connects HKEY values with keys in a registry store. ResolveRegistryKey turns a predefined root
 * or an inserted handle into a target of store, key id and granted access; CheckRegistryAccess
 * tests that access, and RegistrySubKeyPath builds the full path of a sub-key in the right view.
 * InsertRegistryKey wraps a found key in a new handle, and CloseRegistryKey ends it together with
 * its watches.
 */
#include "Platform/Registry/RegistryKeyHandle.h"

#include "Platform/Core/HandleTable.h"
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Registry/RegistryNames.h"
#include "Platform/Registry/RegistryWatcher.h"
#include "Platform/Core/WinError.h"

#include <vector>

namespace Platform
{
namespace
{
class RegistryKeyObject final : public HandleObject
{
public:
    RegistryKeyObject(std::shared_ptr<RegistryStore> store, RegistryKeyId id, REGSAM access)
        : Store(std::move(store)), Id(id), Access(access)
    {
    }

    // Shared ownership: the store lives at least as long as any handle to a key in it.
    const std::shared_ptr<RegistryStore> Store;
    const RegistryKeyId Id;
    const REGSAM Access;
};

struct PredefinedRoot
{
    HKEY Key;
    const char16_t* Name;
    RegistryStoreKind Kind;
};

const PredefinedRoot kRoots[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT", RegistryStoreKind::Machine},
    {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER", RegistryStoreKind::CurrentUser},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE", RegistryStoreKind::Machine},
    {HKEY_USERS, u"HKEY_USERS", RegistryStoreKind::Machine},
};

constexpr REGSAM GENERIC_READ = 0x80000000;
constexpr REGSAM GENERIC_WRITE = 0x40000000;
constexpr REGSAM GENERIC_ALL = 0x10000000;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
constexpr REGSAM kViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// HKEY_LOCAL_MACHINE\Software seen by a 32-bit view: Software\WOW6432Node. A path that names
// WOW6432Node already is left as it is.
void ApplyView(std::vector<std::u16string>* components, REGSAM desired)
{
    // An explicit view bit outweighs the program's bitness; with both bits set the 32-bit view
    // wins.
    bool bits32 = (desired & KEY_WOW64_32KEY) || (!(desired & KEY_WOW64_64KEY) && ProgramBits() == 32);
    if (!bits32 || components->size() < 2 || !RegistryNamesEqual((*components)[0], u"HKEY_LOCAL_MACHINE") ||
        !RegistryNamesEqual((*components)[1], u"Software"))
        return;
    if (components->size() >= 3 && RegistryNamesEqual((*components)[2], u"WOW6432Node"))
        return;
    // HKEY_LOCAL_MACHINE\Software\X becomes HKEY_LOCAL_MACHINE\Software\WOW6432Node\X, and
    // Software alone becomes Software\WOW6432Node.
    components->insert(components->begin() + 2, u"WOW6432Node");
}
}

std::u16string RegistryText(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}

REGSAM NormalizeRegistryAccess(REGSAM desired)
{
    // View bits are dropped because they choose a path and grant nothing: 0x80000100 (GENERIC_READ
    // with KEY_WOW64_64KEY) gives 0x20019, KEY_READ. RegistrySubKeyPath therefore needs the
    // caller's original `desired`, not this result.
    REGSAM access = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | kViewBits);
    if (desired & GENERIC_READ)
        access |= KEY_READ;
    if (desired & GENERIC_WRITE)
        access |= KEY_WRITE;
    if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED))
        access |= KEY_ALL_ACCESS;
    return access;
}

uint32_t ResolveRegistryKey(HKEY key, RegistryKeyTarget* target)
{
    // Every call starts here: a store's failure noted by an earlier call is not this one's.
    RegistryStore::ForgetFailure();
    for (const PredefinedRoot& root : kRoots)
    {
        if (key != root.Key)
            continue;
        uint32_t error;
        target->Store = RegistryStore::Get(root.Kind, &error);
        if (!target->Store)
            return error;
        target->Access = KEY_ALL_ACCESS;
        target->Handle = nullptr;
        return target->Store->FindRoot(root.Name, &target->Id);
    }
    // The cast yields null for a handle of another kind, such as a mutex, which is then refused
    // like an unknown one.
    auto object = std::dynamic_pointer_cast<RegistryKeyObject>(ReferenceHandle(reinterpret_cast<HANDLE>(key)));
    if (!object)
        return ERROR_INVALID_HANDLE;
    target->Store = object->Store;
    target->Id = object->Id;
    target->Access = object->Access;
    target->Handle = object.get();
    return ERROR_SUCCESS;
}

uint32_t CheckRegistryAccess(const RegistryKeyTarget& target, REGSAM needed)
{
    // Every needed bit must be there: a key opened with KEY_READ (0x20019) lacks KEY_SET_VALUE
    // (0x2) and is denied.
    return (target.Access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

uint32_t RegistrySubKeyPath(const RegistryKeyTarget& base, LPCWSTR subKey, REGSAM desired, std::u16string* path)
{
    std::u16string basePath;
    if (uint32_t error = base.Store->GetKeyPath(base.Id, &basePath))
        return error;
    std::vector<std::u16string> components, below;
    SplitRegistryPath(basePath, &components);
    if (!SplitRegistryPath(RegistryText(subKey), &below))
        return ERROR_BAD_PATHNAME;
    // The key itself is the one its handle was opened on, in whichever view that was: only a
    // path that goes below it is seen through a view.
    if (!below.empty())
    {
        // The view applies to the joined path, not to `subKey` alone: from a handle on the plain
        // HKEY_LOCAL_MACHINE\Software, a 32-bit program that opens "X" without a view bit still
        // gets WOW6432Node\X.
        components.insert(components.end(), below.begin(), below.end());
        ApplyView(&components, desired);
    }
    *path = JoinRegistryPath(components);
    return ERROR_SUCCESS;
}

HKEY InsertRegistryKey(const std::shared_ptr<RegistryStore>& store, RegistryKeyId id, REGSAM access)
{
    // `access` is kept as given and later compared bit by bit, so generic rights must already have
    // gone through NormalizeRegistryAccess.
    return reinterpret_cast<HKEY>(InsertHandle(std::make_shared<RegistryKeyObject>(store, id, access)));
}

uint32_t CloseRegistryKey(HKEY key)
{
    auto object = std::dynamic_pointer_cast<RegistryKeyObject>(ReferenceHandle(reinterpret_cast<HANDLE>(key)));
    if (!object)
        return ERROR_INVALID_HANDLE;
    // Watches are registered by the object's address. They are released while `object` still holds
    // a reference, so no other key's object can have that address yet.
    object->Store->Watcher().Release(object.get());
    return CloseHandle(reinterpret_cast<HANDLE>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
}
