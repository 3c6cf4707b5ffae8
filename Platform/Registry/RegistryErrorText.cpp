// Registry results in words, naming the store's file where the store itself failed.
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryStore.h"

namespace Platform
{
// Picks a sentence for a registry result, after asking RegistryStore which of its files, if any,
// failed with that code. The file's name goes into the texts about the store, and for a missing
// path or denied access it also decides which of two sentences is used.
std::string RegistryErrorText(LSTATUS status)
{
    const auto code = static_cast<uint32_t>(status);
    const std::string file = RegistryStore::FailedStoreFile(code);
    const std::string store = file.empty() ? "the registry store" : "the registry store " + file;
    switch (code)
    {
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_PATH_NOT_FOUND:
        return file.empty() ? "the registry store's folder is missing" : "the folder of " + store + " is missing";
    // CheckRegistryAccess gives this code too, for a handle opened without the needed right; only
    // a named file puts the blame on the store.
    case ERROR_ACCESS_DENIED:
        return file.empty() ? "access denied" : "access to " + store + " is denied";
    case ERROR_WRITE_PROTECT:
        return store + " lies on a read-only file system";
    case ERROR_BAD_PATHNAME:
        return "bad key path";
    case ERROR_KEY_DELETED:
        return "the key was deleted";
    case ERROR_DISK_FULL:
        return store + " is full: there is no room left for it to grow";
    case ERROR_REGISTRY_CORRUPT:
        return store + " is damaged";
    case ERROR_REGISTRY_IO_FAILED:
        return store + " cannot be read or written";
    case ERROR_LOCK_VIOLATION:
        return store + " is busy";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    default:
        // Uses the signed `status`, so -1 reads "registry error -1".
        return "registry error " + std::to_string(status);
    }
}
}
