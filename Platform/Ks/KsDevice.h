#pragma once
// The kernel-streaming device: the driver's device descriptor with its Plug and Play and power
// dispatch, the device object the library creates for each device, and its device mutex.
#include "Platform/Ks/KsObjectBag.h"

struct KSDEVICE;
struct KSFILTER_DESCRIPTOR;
struct KSFILTERFACTORY;
using PKSDEVICE = KSDEVICE*;
using PKSFILTERFACTORY = KSFILTERFACTORY*;

// Called by the library at PASSIVE_LEVEL, one at a time per device, in the order Plug and
// Play asks for them. Any entry may be null.
struct KSDEVICE_DISPATCH
{
    // The formatter takes the all-capitals result types for macros.
    // clang-format off
    NTSTATUS (*Add)
    (PKSDEVICE device);
    NTSTATUS (*Start)
    (PKSDEVICE device, PIRP irp, PCM_RESOURCE_LIST translated, PCM_RESOURCE_LIST untranslated);
    NTSTATUS (*PostStart)
    (PKSDEVICE device);
    NTSTATUS (*QueryStop)
    (PKSDEVICE device, PIRP irp);
    void (*CancelStop)(PKSDEVICE device, PIRP irp);
    void (*Stop)(PKSDEVICE device, PIRP irp);
    NTSTATUS (*QueryRemove)
    (PKSDEVICE device, PIRP irp);
    void (*CancelRemove)(PKSDEVICE device, PIRP irp);
    void (*Remove)(PKSDEVICE device, PIRP irp);
    NTSTATUS (*QueryCapabilities)
    (PKSDEVICE device, PIRP irp, PDEVICE_CAPABILITIES capabilities);
    void (*SurpriseRemoval)(PKSDEVICE device, PIRP irp);
    NTSTATUS (*QueryPower)
    (PKSDEVICE device, PIRP irp, DEVICE_POWER_STATE deviceTo, DEVICE_POWER_STATE deviceFrom,
     SYSTEM_POWER_STATE systemTo, SYSTEM_POWER_STATE systemFrom, POWER_ACTION action);
    void (*SetPower)(PKSDEVICE device, PIRP irp, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from);
    NTSTATUS (*QueryInterface)
    (PKSDEVICE device, PIRP irp);
    // clang-format on
};

constexpr ULONG KSDEVICE_DESCRIPTOR_VERSION = 0x100;

struct KSDEVICE_DESCRIPTOR
{
    const KSDEVICE_DISPATCH* Dispatch;
    ULONG FilterDescriptorsCount;
    const KSFILTER_DESCRIPTOR* const* FilterDescriptors; // static filters, one factory each
    ULONG Version;
    ULONG Flags;
};

struct KSDEVICE
{
    const KSDEVICE_DESCRIPTOR* Descriptor;
    KSOBJECT_BAG Bag;
    PVOID Context;
    PDEVICE_OBJECT FunctionalDeviceObject;
    PDEVICE_OBJECT PhysicalDeviceObject;
    PDEVICE_OBJECT NextDeviceObject;
    BOOLEAN Started; // set once Start succeeded, cleared by Stop
    SYSTEM_POWER_STATE SystemPowerState;
    DEVICE_POWER_STATE DevicePowerState;
    PVOID KsPrivate; // the library's own state
};

// Registers the driver with the library: Plug and Play adds go to the library, which creates a
// KSDEVICE per device and calls the descriptor's dispatch. Installs the library's unload
// routine in the driver object.
NTSTATUS KsInitializeDriver(PDRIVER_OBJECT driver, PCUNICODE_STRING registryPath,
                            const KSDEVICE_DESCRIPTOR* descriptor);

// The device mutex guards the device's list of filter factories. PASSIVE_LEVEL; recursive.
void KsAcquireDevice(PKSDEVICE device);
void KsReleaseDevice(PKSDEVICE device);

// The device's filter factories, newest last. Walk them under the device mutex.
PKSFILTERFACTORY KsDeviceGetFirstChildFilterFactory(PKSDEVICE device);
// The KSDEVICE whose functional device object this is (null for any other device object).
PKSDEVICE KsGetDeviceForDeviceObject(PDEVICE_OBJECT functionalDeviceObject);
