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

#include <gtest/gtest.h>

#include <cstring>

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
        library = LoadLibraryW(VX::StringW(TESSLINK_LIBRARY).GetString());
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
    EXPECT_EQ(GetProcAddress(library, "_ZN13LDeviceManager10ReleaseAllEv"), nullptr) << "internals stay hidden";
    EXPECT_EQ(zvdk.FindDevices(nullptr, 0, nullptr), E_INVALIDARG);
    VX::Variant list;
    EXPECT_EQ(zvdk.FindDevices(nullptr, 1, &list), E_INVALIDARG);
    VX::DeviceIdentifier unknown = LocalIdentifier(3);
    EXPECT_EQ(zvdk.GetDeviceInfo(&unknown, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(zvdk.IsDeviceConnected(&unknown, 1, 500), ZVDK_NOT_HELD);
    EXPECT_EQ(zvdk.FindRemoteDevices(nullptr, 0, &list, 0, 0, 0, 0, 0, 0), ZVDK_NO_NETWORK_SEARCH);
    EXPECT_EQ(zvdk.ReleaseAll(), 0);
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
