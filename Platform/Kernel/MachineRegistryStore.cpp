/*
 * Serves the kernel's registry calls from the machine's registry store. Store turns a full kernel
 * path into a path under one of two root keys; calls that need an existing key go on through Find
 * to get its id, while CreateKey works on the path itself. The class holds no key or store between
 * calls, so each call resolves its path anew, and a failure reaches the caller as a plain false.
 */
#include "Platform/Kernel/MachineRegistryStore.h"

#include "Platform/Registry/RegistryNames.h"
#include "Platform/Registry/RegistryStore.h"

namespace
{
using Platform::RegistryKeyId;
using Platform::RegistryStore;

class MachineStore final : public KernelRegistryStore
{
public:
    bool KeyExists(const std::u16string& path) override
    {
        RegistryKeyId id;
        return Find(path, &id) != nullptr;
    }
    bool CreateKey(const std::u16string& path) override
    {
        std::u16string storePath;
        auto store = Store(path, &storePath);
        RegistryKeyId id;
        bool created;
        // The created flag is dropped: true means that the store call returned 0, not that the key
        // is new.
        return store && store->CreateKey(storePath, &id, &created) == 0;
    }
    bool QueryValue(const std::u16string& path, const std::u16string& name, ULONG* type, std::string* data) override
    {
        RegistryKeyId id;
        auto store = Find(path, &id);
        Platform::RegistryValue value;
        // Both outputs are written only after the query succeeds, so they keep their values on
        // false.
        if (!store || store->QueryValue(id, name, &value) != 0)
            return false;
        *type = value.Type;
        *data = std::move(value.Data);
        return true;
    }
    bool SetValue(const std::u16string& path, const std::u16string& name, ULONG type, const std::string& data) override
    {
        RegistryKeyId id;
        auto store = Find(path, &id);
        return store && store->SetValue(id, name, type, data) == 0;
    }
    bool DeleteValue(const std::u16string& path, const std::u16string& name) override
    {
        RegistryKeyId id;
        auto store = Find(path, &id);
        return store && store->DeleteValue(id, name) == 0;
    }

private:
    // The machine store and the path in it of a kernel path; null for a path outside it or a
    // store that cannot be opened.
    static std::shared_ptr<RegistryStore> Store(const std::u16string& path, std::u16string* storePath)
    {
        static const struct
        {
            const char16_t* Kernel;
            const char16_t* Root;
        } roots[] = {{u"\\Registry\\Machine", u"HKEY_LOCAL_MACHINE"}, {u"\\Registry\\User", u"HKEY_USERS"}};
        for (const auto& root : roots)
        {
            std::u16string prefix = root.Kernel;
            // The prefix must end at a whole path component: "\Registry\Machine\Software" becomes
            // "HKEY_LOCAL_MACHINE\Software" and the bare prefix becomes the root alone, but
            // "\Registry\MachineX" is refused because character 17 is not a backslash. The length
            // test comes first to keep that index in range.
            if (path.size() < prefix.size() || !Platform::RegistryNamesEqual(path.substr(0, prefix.size()), prefix) ||
                (path.size() > prefix.size() && path[prefix.size()] != u'\\'))
                continue;
            *storePath = root.Root + path.substr(prefix.size());
            uint32_t error;
            return RegistryStore::Get(Platform::RegistryStoreKind::Machine, &error);
        }
        return nullptr;
    }

    // The store holding the key, and the key's id; null when there is no such key.
    static std::shared_ptr<RegistryStore> Find(const std::u16string& path, RegistryKeyId* id)
    {
        std::u16string storePath;
        auto store = Store(path, &storePath);
        return store && store->FindKey(storePath, id) == 0 ? store : nullptr;
    }
};
}

KernelRegistryStore& KernelMachineRegistryStore()
{
    static MachineStore* store = new MachineStore; // the driver may still write while the host ends
    return *store;
}
