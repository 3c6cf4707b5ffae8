#pragma once
// Device installation's enumeration calls (SetupAPI), over the device host: a device
// information set is a snapshot of the host's answer, taken when the set is made; what a
// device's properties say is asked of the host when they are read, so a device that has gone
// since fails then with ERROR_NO_SUCH_DEVINST. Results are Win32's: FALSE (or
// INVALID_HANDLE_VALUE) with the thread's last error set.
#include "Platform/Base/FileTime.h"
#include "Platform/Base/WinDef.h"
#include "Platform/Core/Handles.h"
#include "Platform/Core/ThreadMessages.h" // HWND
#include "Platform/Files/FileSystem.h"    // MAX_PATH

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

// Driver selection. A device of a set has install parameters, a list of the drivers that serve
// it (built from driver manifests, this platform's INF files) and the one selected of them; a
// set has a selected device. Installing the selected driver is newdev's (NewDev.h).

// SP_DEVINSTALL_PARAMS_W.Flags that this platform reads; the other flags are kept as given.
constexpr DWORD DI_ENUMSINGLEINF = 0x00010000; // the driver path names the one manifest to read
constexpr DWORD DI_NOFILECOPY = 0x01000000;    // a manifest brings no files here anyway

struct SP_DEVINSTALL_PARAMS_W
{
    DWORD cbSize;
    DWORD Flags;
    DWORD FlagsEx;
    HWND hwndParent;
    PVOID InstallMsgHandler; // never called: nothing is copied
    PVOID InstallMsgHandlerContext;
    PVOID FileQueue;
    ULONG_PTR ClassInstallReserved;
    DWORD Reserved;
    WCHAR DriverPath[MAX_PATH]; // zero-terminated
};
using PSP_DEVINSTALL_PARAMS_W = SP_DEVINSTALL_PARAMS_W*;
static_assert(sizeof(SP_DEVINSTALL_PARAMS_W) == 584);

// Driver list types: only compatible drivers (those that serve one of the device's hardware
// ids) are listed here.
constexpr DWORD SPDIT_NODRIVER = 0;
constexpr DWORD SPDIT_CLASSDRIVER = 1;
constexpr DWORD SPDIT_COMPATDRIVER = 2;

constexpr DWORD LINE_LEN = 256;

// A driver of a device's list: its description is the driver's service; maker, provider, date
// and version are not known here (empty, zero).
struct SP_DRVINFO_DATA_V1_W
{
    DWORD cbSize;
    DWORD DriverType;
    ULONG_PTR Reserved; // names the driver in its device's list
    WCHAR Description[LINE_LEN];
    WCHAR MfgName[LINE_LEN];
    WCHAR ProviderName[LINE_LEN];
};
static_assert(sizeof(SP_DRVINFO_DATA_V1_W) == 1552);

// Version 2 adds the date and version after the same fields.
struct SP_DRVINFO_DATA_V2_W : SP_DRVINFO_DATA_V1_W
{
    FILETIME DriverDate;
    ULONGLONG DriverVersion;
};
static_assert(sizeof(SP_DRVINFO_DATA_V2_W) == 1568);
using SP_DRVINFO_DATA_W = SP_DRVINFO_DATA_V2_W;
using PSP_DRVINFO_DATA_W = SP_DRVINFO_DATA_W*;

using DI_FUNCTION = UINT;
constexpr DI_FUNCTION DIF_SELECTBESTCOMPATDRV = 0x00000017;

// Makes `device` the set's selected device.
BOOL SetupDiSetSelectedDevice(HDEVINFO set, PSP_DEVINFO_DATA device);
// A device's install parameters (a device is required: the set has none of its own here); a
// new device's are all zero. cbSize must be sizeof the structure (ERROR_INVALID_USER_BUFFER);
// a driver path without its terminator is refused (ERROR_INVALID_PARAMETER).
BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params);
BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params);
// Builds the device's list of compatible drivers (SPDIT_COMPATDRIVER only), replacing the one
// it had: with DI_ENUMSINGLEINF, the driver of the manifest the driver path names when it
// serves one of the device's hardware ids (asked of the host); without it, no driver (no
// manifests are searched here). A manifest that cannot be opened gives the file's error
// (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...), one that is no manifest
// ERROR_GENERAL_SYNTAX.
BOOL SetupDiBuildDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType);
// DIF_SELECTBESTCOMPATDRV only (else ERROR_NOT_SUPPORTED): selects the driver of the device's
// list that serves the earliest of the device's hardware ids (most specific first);
// ERROR_NO_COMPAT_DRIVERS when the list holds none.
BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA device);
// The device's selected driver, into a version-1 or version-2 record (by cbSize);
// ERROR_NO_DRIVER_SELECTED when there is none.
BOOL SetupDiGetSelectedDriverW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver);
