#pragma once
// Filter factories and filters at the level the device needs them: a factory per filter
// descriptor, its device interfaces switched on and off, and the filters opened from it, each
// with its control mutex and its list of enabled events.
#include "Platform/Ks/KsDevice.h"

struct KSFILTER;
using PKSFILTER = KSFILTER*;

// Described by the filter's own layers (pins, automation, topology); pointers only here.
struct KSAUTOMATION_TABLE;
struct KSPIN_DESCRIPTOR_EX;
struct KSNODE_DESCRIPTOR;
struct KSTOPOLOGY_CONNECTION;
struct KSCOMPONENTID;

struct KSFILTER_DISPATCH
{
    // The formatter takes the all-capitals result types for macros.
    // clang-format off
    NTSTATUS (*Create)
    (PKSFILTER filter, PIRP irp);
    NTSTATUS (*Close)
    (PKSFILTER filter, PIRP irp);
    NTSTATUS (*Process)
    (PKSFILTER filter, PVOID indices);
    NTSTATUS (*Reset)
    (PKSFILTER filter);
    // clang-format on
};

constexpr ULONG KSFILTER_DESCRIPTOR_VERSION = 0xFFFFFFFF;

struct KSFILTER_DESCRIPTOR
{
    const KSFILTER_DISPATCH* Dispatch;
    const KSAUTOMATION_TABLE* AutomationTable;
    ULONG Version;
    ULONG Flags;
    const GUID* ReferenceGuid; // the reference string of the factory's device interfaces
    ULONG PinDescriptorsCount;
    ULONG PinDescriptorSize;
    const KSPIN_DESCRIPTOR_EX* PinDescriptors;
    ULONG CategoriesCount;
    const GUID* Categories; // one device interface per category
    ULONG NodeDescriptorsCount;
    ULONG NodeDescriptorSize;
    const KSNODE_DESCRIPTOR* NodeDescriptors;
    ULONG ConnectionsCount;
    const KSTOPOLOGY_CONNECTION* Connections;
    const KSCOMPONENTID* ComponentId;
};

struct KSFILTERFACTORY
{
    const KSFILTER_DESCRIPTOR* FilterDescriptor;
    KSOBJECT_BAG Bag;
    PVOID Context;
    PVOID KsPrivate;
};

struct KSFILTER
{
    const KSFILTER_DESCRIPTOR* Descriptor;
    KSOBJECT_BAG Bag;
    PVOID Context;
    PVOID KsPrivate;
};

// Creates a factory for `descriptor` on the device whose functional device object is given,
// linked last in the device's factory list, with its device interfaces switched on (they
// arrive when the device is started). `referenceString` overrides the descriptor's reference
// GUID. PASSIVE_LEVEL, under the device mutex.
NTSTATUS KsCreateFilterFactory(PDEVICE_OBJECT deviceObject, const KSFILTER_DESCRIPTOR* descriptor,
                               PCWSTR referenceString, PVOID securityDescriptor, ULONG createItemFlags,
                               PVOID sleepCallback, PVOID wakeCallback, PKSFILTERFACTORY* factory);
// Frees the factory and its bag; refused (STATUS_UNSUCCESSFUL) while filters of it are open.
NTSTATUS KsDeleteFilterFactory(PKSFILTERFACTORY factory);
// Switches the factory's device interfaces on (arrival) or off (removal).
NTSTATUS KsFilterFactorySetDeviceClassesState(PKSFILTERFACTORY factory, BOOLEAN newState);
BOOLEAN KsFilterFactoryGetDeviceClassesState(PKSFILTERFACTORY factory);
PKSFILTERFACTORY KsFilterFactoryGetNextSiblingFilterFactory(PKSFILTERFACTORY factory);
PKSDEVICE KsFilterFactoryGetParentDevice(PKSFILTERFACTORY factory);
PKSFILTER KsFilterFactoryGetFirstChildFilter(PKSFILTERFACTORY factory);
PKSFILTER KsFilterGetNextSiblingFilter(PKSFILTER filter);
PKSFILTERFACTORY KsFilterGetParentFilterFactory(PKSFILTER filter);
PKSDEVICE KsFilterGetDevice(PKSFILTER filter);

// The control mutex of a filter: the library holds it around the filter's Create and Close
// and around each request on it. PASSIVE_LEVEL; recursive.
void KsFilterAcquireControl(PKSFILTER filter);
void KsFilterReleaseControl(PKSFILTER filter);
