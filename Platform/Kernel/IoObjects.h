#pragma once
// The I/O manager's objects as far as the driver and its host use them: driver and device
// objects, counted strings, requests and device capabilities. The host creates them; the
// driver only reads the fields it was given.
#include "Platform/Base/WinDef.h"
#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/UnicodeString.h"

// Points `target` at `source` (not copied); a null source gives an empty string.
void RtlInitUnicodeString(PUNICODE_STRING target, PCWSTR source);

struct DRIVER_OBJECT;
using PDRIVER_OBJECT = DRIVER_OBJECT*;

using PDRIVER_UNLOAD = void (*)(PDRIVER_OBJECT driver);
using PDRIVER_ADD_DEVICE = NTSTATUS (*)(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice);
using PDRIVER_INITIALIZE = NTSTATUS (*)(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

struct DRIVER_EXTENSION
{
    PDRIVER_OBJECT DriverObject;
    PDRIVER_ADD_DEVICE AddDevice;
};

struct DRIVER_OBJECT
{
    PDEVICE_OBJECT DeviceObject; // first device object the driver created
    DRIVER_EXTENSION* DriverExtension;
    UNICODE_STRING DriverName;
    PDRIVER_UNLOAD DriverUnload;
    PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1]; // null: not handled
};

struct DEVICE_OBJECT
{
    PDRIVER_OBJECT DriverObject;
    PDEVICE_OBJECT NextDevice;     // next device object of the same driver
    PDEVICE_OBJECT AttachedDevice; // the device object stacked above this one
    PVOID DeviceExtension;
    ULONG Flags;
    CHAR StackSize; // stack locations a request sent to this device needs
};

// An open handle of a device, as the I/O manager keeps it: requests through the handle carry
// it in their stack location. The library that opened it keeps what the handle opened in
// FsContext (a kernel-streaming filter, for instance).
struct FILE_OBJECT
{
    PDEVICE_OBJECT DeviceObject;
    PVOID FsContext;
    PVOID FsContext2;
};

// Hardware resources handed to Start; the devices served here have none.
struct CM_RESOURCE_LIST
{
    ULONG Count;
};
using PCM_RESOURCE_LIST = CM_RESOURCE_LIST*;

struct DEVICE_CAPABILITIES
{
    USHORT Size;
    USHORT Version;
    ULONG DeviceD1 : 1;
    ULONG DeviceD2 : 1;
    ULONG LockSupported : 1;
    ULONG EjectSupported : 1;
    ULONG Removable : 1;
    ULONG DockDevice : 1;
    ULONG UniqueID : 1;
    ULONG SilentInstall : 1;
    ULONG RawDeviceOK : 1;
    ULONG SurpriseRemovalOK : 1;
    ULONG Reserved : 22;
};
using PDEVICE_CAPABILITIES = DEVICE_CAPABILITIES*;

enum DEVICE_POWER_STATE
{
    PowerDeviceUnspecified = 0,
    PowerDeviceD0,
    PowerDeviceD1,
    PowerDeviceD2,
    PowerDeviceD3,
};

enum SYSTEM_POWER_STATE
{
    PowerSystemUnspecified = 0,
    PowerSystemWorking,
    PowerSystemSleeping1,
    PowerSystemSleeping2,
    PowerSystemSleeping3,
    PowerSystemHibernate,
    PowerSystemShutdown,
};

enum POWER_ACTION
{
    PowerActionNone = 0,
    PowerActionSleep = 2,
    PowerActionHibernate = 3,
    PowerActionShutdown = 4,
};
