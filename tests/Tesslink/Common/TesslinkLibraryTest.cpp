// libTesslink.so as a program uses it: loaded at run time, its fourteen exports bound by name,
// a device instance found in the registry, and the real server started by the library itself
// when the device is connected.
#include "Platform/Processes/Modules.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WinError.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Mdns/FakeMdnsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace TestSupport;

struct Exports
{
    decltype(&ZVDK_ConnectDevice) ConnectDevice;
    decltype(&ZVDK_DisconnectDevice) DisconnectDevice;
    decltype(&ZVDK_FindDevices) FindDevices;
    decltype(&ZVDK_FindRemoteDevices) FindRemoteDevices;
    decltype(&ZVDK_GetDeviceInfo) GetDeviceInfo;
    decltype(&ZVDK_GetParamRanges) GetParamRanges;
    decltype(&ZVDK_GetParamValue) GetParamValue;
    decltype(&ZVDK_GetParamValues) GetParamValues;
    decltype(&ZVDK_IsDeviceConnected) IsDeviceConnected;
    decltype(&ZVDK_ReleaseAll) ReleaseAll;
    decltype(&ZVDK_RequestParamRanges) RequestParamRanges;
    decltype(&ZVDK_RequestParamValues) RequestParamValues;
    decltype(&ZVDK_SetParamValue) SetParamValue;
    decltype(&ZVDK_SetParamValues) SetParamValues;
};

template <class F>
void Bind(HMODULE library, const char* name, F& function)
{
    function = reinterpret_cast<F>(GetProcAddress(library, name));
    EXPECT_NE(function, nullptr) << name;
}

Exports BindAll(HMODULE library)
{
    Exports e{};
    Bind(library, "ZVDK_ConnectDevice", e.ConnectDevice);
    Bind(library, "ZVDK_DisconnectDevice", e.DisconnectDevice);
    Bind(library, "ZVDK_FindDevices", e.FindDevices);
    Bind(library, "ZVDK_FindRemoteDevices", e.FindRemoteDevices);
    Bind(library, "ZVDK_GetDeviceInfo", e.GetDeviceInfo);
    Bind(library, "ZVDK_GetParamRanges", e.GetParamRanges);
    Bind(library, "ZVDK_GetParamValue", e.GetParamValue);
    Bind(library, "ZVDK_GetParamValues", e.GetParamValues);
    Bind(library, "ZVDK_IsDeviceConnected", e.IsDeviceConnected);
    Bind(library, "ZVDK_ReleaseAll", e.ReleaseAll);
    Bind(library, "ZVDK_RequestParamRanges", e.RequestParamRanges);
    Bind(library, "ZVDK_RequestParamValues", e.RequestParamValues);
    Bind(library, "ZVDK_SetParamValue", e.SetParamValue);
    Bind(library, "ZVDK_SetParamValues", e.SetParamValues);
    return e;
}

// The names a shared library's dynamic symbol table defines with default or protected
// visibility, global or weak: what a program can bind by name.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&](size_t index) {
        Elf64_Shdr entry{};
        size_t at = header.e_shoff + index * sizeof(Elf64_Shdr);
        if (at + sizeof entry <= image.size())
            std::memcpy(&entry, image.data() + at, sizeof entry);
        return entry;
    };
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym))
            continue;
        Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t at = symbols.sh_offset + sizeof(Elf64_Sym);
             at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size && at + sizeof(Elf64_Sym) <= image.size();
             at += sizeof(Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + at, sizeof symbol);
            int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                ELF64_ST_VISIBILITY(symbol.st_other) == STV_HIDDEN ||
                strings.sh_offset + symbol.st_name >= image.size())
                continue;
            names.emplace_back(image.data() + strings.sh_offset + symbol.st_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool HoldsValue(const std::vector<Item>& items, int32_t id, int32_t value)
{
    for (const Item& item : items)
        if (item.id == id && item.value.GetInt32() == value)
            return true;
    return false;
}

class TesslinkLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = LoadLibraryW(VX::StringW(BuiltFile("libTesslink.so").c_str()).GetString());
        ASSERT_NE(library, nullptr);
        zvdk = BindAll(library);
    }
    // Nothing delivers to the log once the test is over. The library stays loaded to the end
    // of the process, as a program keeps it: the framework's process-wide singletons inside it
    // are reachable only while it is mapped.
    void TearDown() override
    {
        if (zvdk.ReleaseAll)
            zvdk.ReleaseAll();
    }

    HMODULE library = nullptr;
    Exports zvdk{};
    CallbackLog log;
};

TEST_F(TesslinkLibrary, ExportsOnlyItsFourteenFunctionsAndChecksTheirArguments)
{
    EXPECT_EQ(DefinedDynamicSymbols(BuiltFile("libTesslink.so")),
              (std::vector<std::string>{"ZVDK_ConnectDevice", "ZVDK_DisconnectDevice", "ZVDK_FindDevices",
                                        "ZVDK_FindRemoteDevices", "ZVDK_GetDeviceInfo", "ZVDK_GetParamRanges",
                                        "ZVDK_GetParamValue", "ZVDK_GetParamValues", "ZVDK_IsDeviceConnected",
                                        "ZVDK_ReleaseAll", "ZVDK_RequestParamRanges", "ZVDK_RequestParamValues",
                                        "ZVDK_SetParamValue", "ZVDK_SetParamValues"}));
    EXPECT_EQ(zvdk.FindDevices(nullptr, 0, nullptr), E_INVALIDARG);
    VX::Variant list;
    EXPECT_EQ(zvdk.FindDevices(nullptr, 1, &list), E_INVALIDARG);
    VX::DeviceIdentifier unknown = LocalIdentifier(3);
    EXPECT_EQ(zvdk.GetDeviceInfo(&unknown, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(zvdk.IsDeviceConnected(&unknown, 1, 500), ZVDK_NOT_HELD);
    EXPECT_EQ(zvdk.FindRemoteDevices(nullptr, 0, &list, 0, 0, 0, 0, 0, 0), ZVDK_NO_NETWORK_SEARCH);
    EXPECT_EQ(zvdk.FindRemoteDevices(nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0), ZVDK_NO_NETWORK_SEARCH) << "no list";
    EXPECT_EQ(zvdk.ReleaseAll(), 0);
}

// The discovery client exists, but no export makes one: a remote search still answers that
// none is available, and the process's multicast-DNS engine is never started.
TEST_F(TesslinkLibrary, FindingRemoteDevicesStartsNoDiscovery)
{
    Tolvar::Test::FakeMdnsEngine engine;
    Platform::Mdns::SetProcessEngine(&engine);
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::Variant list;
    EXPECT_EQ(zvdk.FindRemoteDevices(&product, 1, &list, 0, 0, 0, 0, 0, 0), ZVDK_NO_NETWORK_SEARCH);
    Platform::Mdns::SetProcessEngine(nullptr);
    EXPECT_EQ(engine.Counts().Inits, 0);
    EXPECT_EQ(engine.Counts().BrowsesStarted, 0);
}

TEST_F(TesslinkLibrary, ConnectsToTheServerItStartsAndDeliversTheDevicesChanges)
{
    // The instance as the device monitor service records it; detached, so the server ends on
    // its own once the library has let go.
    WriteInstance({InstanceKeyName(1), false, 0, 10});

    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    GUID other = Tesslink::ProductKey(1, 2);
    VX::Variant list;
    ASSERT_EQ(zvdk.FindDevices(&product, 1, &list), 0);
    ASSERT_EQ(list.GetArraySize(), 1u);
    VX::Variant none;
    ASSERT_EQ(zvdk.FindDevices(&other, 1, &none), 0);
    EXPECT_EQ(none.GetArraySize(), 0u);
    VX::Variant device;
    list.GetArrayElement(0, device);
    EXPECT_TRUE(device == LocalIdentifier(1));

    // A detached instance's claim is refused: connected, announced with state 0.
    EXPECT_EQ(zvdk.ConnectDevice(&device, &CallbackLog::Callback, &log), 1);
    auto deliveries = log.WaitFor(1);
    ASSERT_GE(deliveries.size(), 1u);
    EXPECT_TRUE(HoldsValue(deliveries[0], -2, 0));
    EXPECT_EQ(zvdk.IsDeviceConnected(&device, 1, 500), 0);
    EXPECT_EQ(zvdk.ConnectDevice(&device, &CallbackLog::Callback, &log), ZVDK_ALREADY_CONNECTED);

    ZVDK_DeviceInfo info{};
    EXPECT_EQ(zvdk.GetDeviceInfo(&device, &info, 0), 0);
    EXPECT_STREQ(info.ManufacturerName, "Varneth");
    EXPECT_STREQ(info.ProductName, "Tolvar X");

    // The hardware setting is kept by the server without the device: set, then pushed back.
    VX::ParamDescriptor setting{11, VX::Variant()};
    VX::Variant five(5);
    EXPECT_EQ(zvdk.SetParamValue(&device, &setting, &five), 0);
    EXPECT_TRUE(Eventually([&] {
        for (const auto& delivery : log.WaitFor(0, 0))
            if (HoldsValue(delivery, 11, 5))
                return true;
        return false;
    }));
    VX::Variant value;
    EXPECT_GT(zvdk.GetParamValue(&device, &setting, &value), 0);
    EXPECT_EQ(value.GetInt32(), 5);

    EXPECT_EQ(zvdk.ReleaseAll(), 0);
    EXPECT_EQ(zvdk.IsDeviceConnected(&device, 1, 500), ZVDK_NOT_HELD);
    // The server ends once its last client has gone (its pipes go with it).
    VX::StringW requestPipe = RequestPipeName(LocalIdentifier(1).ToIdString());
    EXPECT_TRUE(Eventually(
        [&] { return !WaitNamedPipeW(requestPipe.GetString(), 0) && GetLastError() == ERROR_FILE_NOT_FOUND; }, 30000));
}
}
