#pragma once
// Device installation's enumeration calls (SetupAPI), over the device host: a device
// information set is a snapshot of the host's answer, taken when the set is made; what a
// device's properties say is asked of the host when they are read, so a device that has gone
// since fails then with ERROR_NO_SUCH_DEVINST. Results are Win32's: FALSE (or
// INVALID_HANDLE_VALUE) with the thread's last error set.
#include "Platform/Base/WinDef.h"
#include "Platform/Core/Handles.h"
#include "Platform/Core/ThreadMessages.h" // HWND

using HDEVINFO = void*;

// SetupDiGetClassDevsW flags: only present device interfaces are listed here.
constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

// SetupDiOpenDeviceInfoW flags.
constexpr DWORD DIOD_INHERIT_CLASSDRVS = 0x00000002;
constexpr DWORD DIOD_CANCEL_REMOVE = 0x00000004;

// SP_DEVICE_INTERFACE_DATA.Flags.
constexpr DWORD SPINT_ACTIVE = 0x00000001;
constexpr DWORD SPINT_DEFAULT = 0x00000002;
constexpr DWORD SPINT_REMOVED = 0x00000004;

// Device registry properties this platform knows.
constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
constexpr DWORD SPDRP_SERVICE = 0x00000004;

struct SP_DEVINFO_DATA
{
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst; // a device node of the configuration manager (CfgMgr32.h)
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;
static_assert(sizeof(SP_DEVINFO_DATA) == 32);

struct SP_DEVICE_INTERFACE_DATA
{
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);

// cbSize is sizeof the structure (8 in a 64-bit build); the path runs on past its end.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W
{
    DWORD cbSize;
    WCHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);

// Present device interfaces of `classGuid`: flags must hold DIGCF_PRESENT and
// DIGCF_DEVICEINTERFACE, and `enumerator` be null (ERROR_INVALID_FLAGS, ERROR_INVALID_PARAMETER).
// Without a device host the set is empty; a host that refuses this program gives
// ERROR_ACCESS_DENIED.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
// An empty set, to which SetupDiOpenDeviceInfoW adds devices.
HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND parent);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);
// The set's interfaces of `classGuid` (of `device`'s only, when given), by index;
// ERROR_NO_MORE_ITEMS past the last.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* classGuid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA interfaceData);
// With no detail and a size of 0: the size needed and ERROR_INSUFFICIENT_BUFFER. Else the path,
// and the interface's device when `device` is given.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, DWORD* requiredSize,
                                      PSP_DEVINFO_DATA device);
// SPDRP_SERVICE: the bound driver's service as REG_SZ (ERROR_INVALID_DATA when none is
// bound); SPDRP_HARDWAREID: REG_MULTI_SZ, most specific first. Sizes in bytes.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property, DWORD* valueType,
                                       BYTE* buffer, DWORD bufferSize, DWORD* requiredSize);
// The device's instance id as the set holds it; sizes in characters, the terminator included.
BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA device, LPWSTR buffer, DWORD bufferSize,
                                 DWORD* requiredSize);
// Adds the present device of this instance id to the set (once) and describes it in `device`.
BOOL SetupDiOpenDeviceInfoW(HDEVINFO set, LPCWSTR instanceId, HWND parent, DWORD flags, PSP_DEVINFO_DATA device);
