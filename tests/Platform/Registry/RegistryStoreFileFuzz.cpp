// Fuzzing the registry store's opening of its database file: each input is the file the store
// finds in its folder. Opening must give the store or an error, in bounded time; a file it
// refuses is refused again (the failed open made nothing half of which a second open would
// take for a store); and in a store it opens, a write either holds whole once it is reopened
// or, when the write failed, is not there at all.
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Registry/RegistryStore.h"
#include "tests/support/FuzzRequire.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
using Platform::RegistryKeyId;
using Platform::RegistryStore;
using Platform::RegistryStoreKind;
using Platform::RegistryValue;
using TestSupport::Require;

const std::u16string kKey = u"HKEY_LOCAL_MACHINE\\Software\\Fuzzed";
const std::u16string kValue = u"Written";
const std::string kData(300, 'w');

// A folder of this process's own for the store, its file and its side files gone: the processes
// of a forked run share one machine root.
std::string EmptyStoreFolder()
{
    static const std::string folder = Platform::MachineRoot() + "/fuzzed-store-" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Reads what a store holds under the machine root's first keys: every call ends, with a value or
// an error.
void ReadAround(RegistryStore& store)
{
    RegistryKeyId root = 0;
    if (store.FindRoot(u"HKEY_LOCAL_MACHINE", &root) != ERROR_SUCCESS)
        return;
    std::u16string name;
    for (uint32_t index = 0; index < 16 && store.EnumKey(root, index, &name) == ERROR_SUCCESS; ++index)
    {
        RegistryKeyId key = 0;
        if (store.FindKey(u"HKEY_LOCAL_MACHINE\\" + name, &key) != ERROR_SUCCESS)
            continue;
        Platform::RegistryKeyInfo info;
        store.QueryInfo(key, &info);
        RegistryValue value;
        for (uint32_t at = 0; at < 16 && store.EnumValue(key, at, &value) == ERROR_SUCCESS; ++at)
            ;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = EmptyStoreFolder();
    if (FILE* file = std::fopen((folder + "/registry.db").c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    uint32_t error = ERROR_SUCCESS;
    std::shared_ptr<RegistryStore> store = RegistryStore::OpenFolder(RegistryStoreKind::Machine, folder, &error);
    if (!store)
    {
        Require(error != ERROR_SUCCESS);
        uint32_t again = ERROR_SUCCESS;
        Require(!RegistryStore::OpenFolder(RegistryStoreKind::Machine, folder, &again) && again == error);
        return 0;
    }
    ReadAround(*store);
    RegistryKeyId key = 0;
    RegistryValue before;
    const bool had =
        store->FindKey(kKey, &key) == ERROR_SUCCESS && store->QueryValue(key, kValue, &before) == ERROR_SUCCESS;
    bool created = false;
    bool written = store->CreateKey(kKey, &key, &created) == ERROR_SUCCESS &&
                   store->SetValue(key, kValue, 3 /*REG_BINARY*/, kData) == ERROR_SUCCESS;
    store.reset();

    store = RegistryStore::OpenFolder(RegistryStoreKind::Machine, folder, &error);
    Require(store != nullptr || !written);
    if (!store)
        return 0;
    RegistryValue value;
    bool found = store->FindKey(kKey, &key) == ERROR_SUCCESS && store->QueryValue(key, kValue, &value) == ERROR_SUCCESS;
    if (written)
        Require(found && value.Type == 3 && value.Data == kData);
    else
        Require(found == had && (!found || value.Data == before.Data));
    return 0;
}
