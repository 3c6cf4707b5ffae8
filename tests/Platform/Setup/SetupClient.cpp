/*
 * Reads what SetupAPI reports about present devices and turns it into UTF-8 values that tests can
 * compare. ListInterfaces drives the rest: it opens a device set, walks it by index, and hands the
 * device record that the detail call fills to InstanceIdOf and ReadProperty, whose bytes Strings
 * then splits. Variable-length data is read in two calls, one for the size and one for the
 * content. Unexpected answers are recorded as non-fatal test failures.
 */
#include "tests/Platform/Setup/SetupClient.h"

#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <gtest/gtest.h>

namespace TestSupport
{
std::vector<BYTE> ReadProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type, DWORD* error)
{
    DWORD size = 0;
    *error = ERROR_SUCCESS;
    // Without a buffer the useful outcome is ERROR_INSUFFICIENT_BUFFER, which leaves the needed
    // byte count in size; other outcomes end the read.
    if (SetupDiGetDeviceRegistryPropertyW(set, device, property, type, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    {
        *error = GetLastError();
        return {};
    }
    std::vector<BYTE> value(size);
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, type, value.data(), size, &size))
    {
        *error = GetLastError();
        return {};
    }
    return value;
}

std::vector<std::string> Strings(const std::vector<BYTE>& value)
{
    std::vector<std::string> strings;
    const auto* text = reinterpret_cast<const WCHAR*>(value.data());
    size_t length = value.size() / sizeof(WCHAR);
    // An empty string ends a REG_MULTI_SZ and the length ends a REG_SZ. For "a", "bc" and the
    // closing null, 6 units, start goes 0, 2, 5 and stops at the null there.
    for (size_t start = 0; start < length && text[start];)
    {
        std::string one = Platform::Utf16ToUtf8(text + start);
        // The step is counted in UTF-16 units, not UTF-8 bytes, hence the conversion back; the 1
        // skips the terminator.
        start += Platform::Utf8ToUtf16(one.data(), one.size()).size() + 1;
        strings.push_back(one);
    }
    return strings;
}

std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA* device)
{
    DWORD size = 0;
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(set, device, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::u16string id(size, u'\0');
    if (!SetupDiGetDeviceInstanceIdW(set, device, id.data(), size, nullptr))
        return "";
    // The size includes the terminator, so the text is taken up to the null rather than by size.
    return Platform::Utf16ToUtf8(id.c_str());
}

std::vector<ListedInterface> ListInterfaces(const GUID& category)
{
    std::vector<ListedInterface> listed;
    HDEVINFO set = SetupDiGetClassDevsW(&category, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    if (set == INVALID_HANDLE_VALUE)
        return listed;
    for (DWORD index = 0;; ++index)
    {
        SP_DEVICE_INTERFACE_DATA interface {
            sizeof interface, {}, 0, 0
        };
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &category, index, &interface))
        {
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            break;
        }
        EXPECT_TRUE(interface.InterfaceClassGuid == category);
        DWORD size = 0;
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &interface, nullptr, 0, &size, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> block(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
        // SetupAPI wants the size of the fixed structure here, not that of the whole block.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{sizeof device, {}, 0, 0};
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &interface, detail, size, nullptr, &device));
        ListedInterface entry;
        entry.Path = Platform::Utf16ToUtf8(detail->DevicePath);
        entry.InstanceId = InstanceIdOf(set, &device);
        DWORD type = 0, error = 0;
        entry.HardwareIds = Strings(ReadProperty(set, &device, SPDRP_HARDWAREID, &type, &error));
        // A failed read leaves its code in ServiceError and gives no strings, so Service becomes
        // empty.
        std::vector<std::string> service =
            Strings(ReadProperty(set, &device, SPDRP_SERVICE, &type, &entry.ServiceError));
        entry.Service = service.empty() ? "" : service[0];
        listed.push_back(entry);
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return listed;
}
}
