/*
 * Answers device enumeration calls from sets kept in this process and from questions to the device
 * host. A set's interfaces are copied from one host answer when it is made, while a device's
 * properties are asked for again at each read. Handles are resolved under `SetupLock()`, and the
 * host is asked with the lock released, so a set must be looked up again after such a question.
 * Records given to the caller refer back to the set by position, so they mean something only
 * together with that set's handle.
 */
#include "Platform/Setup/SetupApi.h"

#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceHost/DeviceHostClient.h"
#include "Platform/DeviceHost/DeviceHostProtocol.h"
#include "Platform/Registry/Registry.h" // REG_SZ, REG_MULTI_SZ
#include "Platform/Setup/DeviceInfoSet.h"
#include "Platform/Text/TextConversion.h"

#include <cstddef>
#include <cstring>

using namespace Platform::Setup;
namespace Host = Platform::DeviceHost;

namespace
{
// Property codes past the last one the system defines.
constexpr DWORD kPropertyCodes = 0x25;

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// The set's device named by `data`, with the lock held; false with the last error set.
bool LookUp(HDEVINFO handle, const SP_DEVINFO_DATA* data, std::string* instanceId)
{
    // The id is copied out, so callers can go on without the lock and hold no pointer into a set
    // that another thread may destroy.
    std::lock_guard<std::mutex> guard(SetupLock());
    SetDevice* device = FindSetDevice(handle, data);
    if (!device)
        return false;
    *instanceId = device->InstanceId;
    return true;
}

std::u16string Wide(const std::string& text)
{
    return Platform::Utf8ToUtf16(text.data(), text.size());
}
}

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND, DWORD flags)
{
    if (!classGuid || enumerator)
        return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    // The first test demands both flags and the second refuses any other, which leaves 0x12 as the
    // only accepted value.
    if ((flags & (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE) ||
        (flags & ~(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) != 0)
        return SetLastError(ERROR_INVALID_FLAGS), INVALID_HANDLE_VALUE;
    std::vector<Host::PresentInterface> present;
    std::string answer;
    switch (Host::AskDeviceHost("interfaces " + Host::GuidText(*classGuid), &answer))
    {
    case Host::AskResult::Answered:
        if (!Host::ParseInterfaces(answer, &present))
            return SetLastError(ERROR_GEN_FAILURE), INVALID_HANDLE_VALUE;
        break;
    // `present` stays empty, so the caller gets a valid handle to an empty set rather than an
    // error.
    case Host::AskResult::NoHost: // a machine without devices
        break;
    case Host::AskResult::Denied:
        return SetLastError(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    case Host::AskResult::NoAnswer:
        return SetLastError(ERROR_GEN_FAILURE), INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> guard(SetupLock());
    DeviceInfoSet set;
    // Each interface keeps its device's index in the set, which enumeration compares with the
    // device asked for.
    for (const Host::PresentInterface& interface : present)
        set.Interfaces.push_back({*classGuid, interface.Path, AddDevice(set, interface.InstanceId)});
    // Cleared on success too, so that an error left by an earlier call is not taken for this
    // one's.
    SetLastError(ERROR_SUCCESS);
    return AddSet(std::move(set));
}

HDEVINFO SetupDiCreateDeviceInfoList(const GUID*, HWND)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    SetLastError(ERROR_SUCCESS);
    return AddSet({});
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    return RemoveSet(set) ? TRUE : FALSE;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA device, const GUID* classGuid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA interfaceData)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    DeviceInfoSet* set = FindSet(handle);
    if (!set)
        return FALSE;
    if (!classGuid || !interfaceData)
        return Fail(ERROR_INVALID_PARAMETER);
    if (interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    // Stays 0 when no device is given; the loop then does not look at it.
    size_t only = 0;
    if (device && !FindDevice(*set, device, &only))
        return FALSE;
    DWORD seen = 0;
    for (size_t i = 0; i < set->Interfaces.size(); ++i)
    {
        const SetInterface& interface = set->Interfaces[i];
        // The order of the tests matters: `seen` counts only interfaces that passed the class and
        // device filters. With classes A, B, A and index 1 for A, the first raises `seen` to 1,
        // the second is skipped uncounted, and the third matches.
        if (!(interface.Class == *classGuid) || (device && interface.Device != only) || seen++ != index)
            continue;
        interfaceData->InterfaceClassGuid = interface.Class;
        interfaceData->Flags = SPINT_ACTIVE;
        // The position plus one, so that 0 marks a record this call has not filled.
        // `SetupDiGetDeviceInterfaceDetailW` turns it back into an index.
        interfaceData->Reserved = i + 1;
        return TRUE;
    }
    return Fail(ERROR_NO_MORE_ITEMS);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, DWORD* requiredSize,
                                      PSP_DEVINFO_DATA device)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    DeviceInfoSet* set = FindSet(handle);
    if (!set)
        return FALSE;
    // `Reserved` comes back from the caller, so it is checked against the set before it is used as
    // an index; valid values run from 1 to the number of interfaces.
    if (!interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || interfaceData->Reserved == 0 ||
        interfaceData->Reserved > set->Interfaces.size())
        return Fail(ERROR_INVALID_PARAMETER);
    const SetInterface& interface = set->Interfaces[interfaceData->Reserved - 1];
    std::u16string path = Wide(interface.Path);
    // Counted from the path's offset, not from the structure's size, which includes padding. A
    // path of 10 characters needs 4 + 11 * 2 = 26 bytes.
    DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
    // Written before the buffer is checked, so that a size query gets its answer although the call
    // returns FALSE.
    if (requiredSize)
        *requiredSize = needed;
    if (!detail)
        return Fail(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
    // The buffer must hold the whole fixed structure, 8 bytes, even where a very short path would
    // need less. The size is tested before `cbSize` is read from the buffer.
    if (detailSize < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ||
        detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (detailSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Checked before the copy, so a wrong device record leaves the path buffer unchanged.
    if (device && device->cbSize != sizeof(SP_DEVINFO_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    if (device)
        DescribeDevice(*set, interface.Device, device);
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, DWORD* valueType,
                                       BYTE* buffer, DWORD bufferSize, DWORD* requiredSize)
{
    std::string instanceId;
    if (!LookUp(set, device, &instanceId))
        return FALSE;
    // Codes below the limit pass here, but those other than service and hardware ids end in
    // ERROR_INVALID_DATA further down.
    if (property >= kPropertyCodes)
        return Fail(ERROR_INVALID_REG_PROPERTY);
    if (!buffer && bufferSize != 0)
        return Fail(ERROR_INVALID_USER_BUFFER);
    Host::DeviceProperties properties;
    if (!AskDevice(instanceId, &properties))
        return FALSE;
    std::u16string value;
    DWORD type;
    if (property == SPDRP_SERVICE && !properties.Service.empty())
    {
        value = Wide(properties.Service);
        value += u'\0';
        type = REG_SZ;
    }
    else if (property == SPDRP_HARDWAREID && !properties.HardwareIds.empty())
    {
        // Each id gets its own terminator and the list one more. Ids "A" and "BC" become 2 + 3 + 1
        // = 6 characters, so 12 bytes.
        for (const std::string& id : properties.HardwareIds)
            value += Wide(id) + u'\0';
        value += u'\0';
        type = REG_MULTI_SZ;
    }
    else
    {
        return Fail(ERROR_INVALID_DATA); // the device has no such property
    }
    DWORD needed = static_cast<DWORD>(value.size() * sizeof(WCHAR));
    if (requiredSize)
        *requiredSize = needed;
    if (valueType)
        *valueType = type;
    // `value` holds at least a terminator, so `needed` is never 0. A null buffer, allowed only
    // with size 0, therefore fails here and does not reach the copy.
    if (bufferSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, value.data(), needed);
    return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA device, LPWSTR buffer, DWORD bufferSize,
                                 DWORD* requiredSize)
{
    std::string instanceId;
    if (!LookUp(set, device, &instanceId))
        return FALSE;
    if (!buffer && bufferSize != 0)
        return Fail(ERROR_INVALID_USER_BUFFER);
    std::u16string id = Wide(instanceId);
    if (requiredSize)
        *requiredSize = static_cast<DWORD>(id.size() + 1);
    // Both sizes are in characters here, unlike the property call's bytes. The terminator makes
    // the need at least 1, which also stops a null buffer of size 0.
    if (bufferSize < id.size() + 1)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, id.c_str(), (id.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL SetupDiOpenDeviceInfoW(HDEVINFO handle, LPCWSTR instanceId, HWND, DWORD flags, PSP_DEVINFO_DATA device)
{
    {
        // A first look at the handle, so that a bad one is reported before other errors and
        // without asking the host. The lock is dropped again because the host's answer may take
        // time.
        std::lock_guard<std::mutex> guard(SetupLock());
        if (!FindSet(handle))
            return FALSE;
    }
    if (flags & ~(DIOD_INHERIT_CLASSDRVS | DIOD_CANCEL_REMOVE))
        return Fail(ERROR_INVALID_FLAGS);
    std::string id = Platform::Utf16ToUtf8(instanceId);
    if (!Host::ValidId(id))
        return Fail(ERROR_INVALID_DEVINST_NAME);
    // Tested before the device is added, so that a wrong record leaves the set as it was.
    if (device && device->cbSize != sizeof(SP_DEVINFO_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    Host::DeviceProperties properties;
    if (!AskDevice(id, &properties))
        return FALSE;
    std::lock_guard<std::mutex> guard(SetupLock());
    DeviceInfoSet* set = FindSet(handle); // it may have been destroyed meanwhile
    if (!set)
        return FALSE;
    // Adds the id as the host's answer spells it, not as the caller wrote it.
    size_t added = AddDevice(*set, properties.InstanceId);
    if (device)
        DescribeDevice(*set, added, device);
    return TRUE;
}
