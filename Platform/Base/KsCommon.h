#pragma once
// What user mode and the kernel-streaming library share: the identifier at the head of every
// property and event request, the event data that names the user's event, and the three
// control codes. These layouts cross the process boundary between a program and the device
// host; handle-sized fields are 64 bits wide, as a native 64-bit build has them.
#include "Platform/Base/WinDef.h"

using HANDLE = void*;

// Control codes of DeviceIoControl on a device interface opened with CreateFileW.
// IOCTL_KS_PROPERTY: input the property (a KSPROPERTY, possibly followed by more), output the
// property's data (read by a GET, written by a SET).
constexpr ULONG IOCTL_KS_PROPERTY = 0x002F0003;
// Input a KSEVENT, output the KSEVENTDATA naming the event to signal.
constexpr ULONG IOCTL_KS_ENABLE_EVENT = 0x002F0007;
// Input the KSEVENTDATA buffer an event was enabled with (the same buffer: it is found by its
// address); no input disables every event of the handle.
constexpr ULONG IOCTL_KS_DISABLE_EVENT = 0x002F000B;
// On a pin: output one KSSTREAM_HEADER (KsMedia.h) whose Data the program allocated with
// VirtualAlloc; the request completes when its frame does, with the header as the driver left it.
constexpr ULONG IOCTL_KS_WRITE_STREAM = 0x002F8013; // data into the pin
constexpr ULONG IOCTL_KS_READ_STREAM = 0x002F4017;  // data out of the pin
// On a pin: input a KSRESET; KSRESET_BEGIN flushes the pin's queue.
constexpr ULONG IOCTL_KS_RESET_STATE = 0x002F001B;
enum KSRESET : ULONG
{
    KSRESET_BEGIN = 0,
    KSRESET_END = 1,
};

// A property set or event set and an item of it.
struct KSIDENTIFIER
{
    GUID Set;
    ULONG Id;
    ULONG Flags; // KSPROPERTY_TYPE_* or KSEVENT_TYPE_*
};
using KSPROPERTY = KSIDENTIFIER;
using KSEVENT = KSIDENTIFIER;
using PKSIDENTIFIER = KSIDENTIFIER*;
using PKSPROPERTY = KSPROPERTY*;
using PKSEVENT = KSEVENT*;
static_assert(sizeof(KSIDENTIFIER) == 24);
static_assert(offsetof(KSIDENTIFIER, Id) == 16 && offsetof(KSIDENTIFIER, Flags) == 20);

constexpr ULONG KSPROPERTY_TYPE_GET = 0x00000001;
constexpr ULONG KSPROPERTY_TYPE_SET = 0x00000002;
constexpr ULONG KSEVENT_TYPE_ENABLE = 0x00000001;

// How an enabled event is signalled. A user's request can only name an event by handle.
constexpr ULONG KSEVENTF_EVENT_HANDLE = 0x00000001;
constexpr ULONG KSEVENTF_EVENT_OBJECT = 0x00000004;

struct KSEVENTDATA
{
    ULONG NotificationType; // KSEVENTF_EVENT_HANDLE
    ULONG Reserved0;
    struct
    {
        HANDLE Event; // a Win32 event of the requesting process
        ULONG_PTR Reserved[2];
    } EventHandle;
};
using PKSEVENTDATA = KSEVENTDATA*;
static_assert(sizeof(void*) == 8 && sizeof(ULONG_PTR) == 8, "handle-sized fields are 64-bit in this build");
static_assert(sizeof(KSEVENTDATA) == 32);
static_assert(offsetof(KSEVENTDATA, Reserved0) == 4 && offsetof(KSEVENTDATA, EventHandle.Event) == 8 &&
              offsetof(KSEVENTDATA, EventHandle.Reserved) == 16);

// Who made a filter and which product it belongs to, as KSPROPERTY_GENERAL_COMPONENTID answers.
struct KSCOMPONENTID
{
    GUID Manufacturer;
    GUID Product;
    GUID Component;
    GUID Name;
    ULONG Version;
    ULONG Revision;
};
static_assert(sizeof(KSCOMPONENTID) == 72);
static_assert(offsetof(KSCOMPONENTID, Version) == 64 && offsetof(KSCOMPONENTID, Revision) == 68);

// With GET or SET: the property is one of the node named by the KSNODEPROPERTY.
constexpr ULONG KSPROPERTY_TYPE_TOPOLOGY = 0x10000000;

struct KSNODEPROPERTY
{
    KSPROPERTY Property;
    ULONG NodeId;
    ULONG Reserved;
};
static_assert(sizeof(KSNODEPROPERTY) == 32 && offsetof(KSNODEPROPERTY, NodeId) == 24);
