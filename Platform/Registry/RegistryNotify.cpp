// Change notification of keys: RegNotifyChangeKeyValue over the store's watcher.
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryKeyHandle.h"
#include "Platform/Registry/RegistryWatcher.h"
#include "Platform/Core/WinError.h"

using namespace Platform;

LSTATUS RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous)
{
    constexpr DWORD kKnownFilters =
        REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;
    // At least one known change kind must be set and no unknown bit; REG_NOTIFY_THREAD_AGNOSTIC is
    // accepted but is not enough alone.
    if (!(filter & kKnownFilters) || (filter & ~(kKnownFilters | REG_NOTIFY_THREAD_AGNOSTIC)) || !event)
        return ERROR_INVALID_PARAMETER;
    if (!asynchronous)
        return ERROR_NOT_SUPPORTED; // nothing here waits inside the call
    RegistryKeyTarget target;
    if (uint32_t error = ResolveRegistryKey(key, &target))
        return error;
    if (uint32_t error = CheckRegistryAccess(target, KEY_NOTIFY))
        return error;
    // The watch is tied to the handle object as well as to the key, so that closing the handle can
    // release it; for a predefined root that object is null.
    return target.Store->Watcher().Arm(target.Handle, target.Id, watchSubtree != FALSE, event);
}
