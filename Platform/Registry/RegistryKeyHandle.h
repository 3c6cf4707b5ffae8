#pragma once
// What an HKEY stands for inside the registry substitute: a key of a store, reached through
// the predefined roots or an open key handle, with the access rights it was opened with.
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryStore.h"

#include <memory>
#include <string>

namespace Platform
{
struct RegistryKeyTarget
{
    std::shared_ptr<RegistryStore> Store;
    RegistryKeyId Id = 0;
    REGSAM Access = 0;
    const void* Handle = nullptr; // the open key object; null for a predefined root
};

// ERROR_INVALID_HANDLE for a value that is neither a predefined root nor an open key; the
// store's error when its store cannot be opened.
uint32_t ResolveRegistryKey(HKEY key, RegistryKeyTarget* target);
// ERROR_ACCESS_DENIED unless the key was opened with every right in `needed`.
uint32_t CheckRegistryAccess(const RegistryKeyTarget& target, REGSAM needed);
// The full path of `subKey` below the key, in the registry view that `desired` selects; a null
// or empty sub-key is the key itself, whatever `desired` says. ERROR_BAD_PATHNAME for a
// malformed sub-key.
uint32_t RegistrySubKeyPath(const RegistryKeyTarget& base, LPCWSTR subKey, REGSAM desired, std::u16string* path);
// A new handle to the key; null when the handle table is full.
HKEY InsertRegistryKey(const std::shared_ptr<RegistryStore>& store, RegistryKeyId id, REGSAM access);
// Closes an open key handle (not a predefined root) and releases its watches.
uint32_t CloseRegistryKey(HKEY key);
// Generic rights (GENERIC_READ, ...) turned into the key rights they stand for.
REGSAM NormalizeRegistryAccess(REGSAM desired);

// The UTF-16 text of a name argument; empty for null.
std::u16string RegistryText(LPCWSTR text);
}
