#pragma once
// Where the driver's registry keys are kept: the seam between the kernel's registry calls
// (Registry.h) and a store. By default the keys live in the machine's registry store
// (MachineRegistryStore.h); tests may put a store of their own in its place.
#include "Platform/Kernel/Registry.h"

#include <string>

// Paths are full kernel paths without a trailing separator.
class KernelRegistryStore
{
public:
    virtual ~KernelRegistryStore() = default;
    virtual bool KeyExists(const std::u16string& path) = 0;
    virtual bool CreateKey(const std::u16string& path) = 0; // with its missing parents
    virtual bool QueryValue(const std::u16string& path, const std::u16string& name, ULONG* type, std::string* data) = 0;
    virtual bool SetValue(const std::u16string& path, const std::u16string& name, ULONG type,
                          const std::string& data) = 0;
    virtual bool DeleteValue(const std::u16string& path, const std::u16string& name) = 0;
};
// Replaces the store (null restores the machine's registry store).
void KernelSetRegistryStore(KernelRegistryStore* store);
