#pragma once
// Enabled events of a kernel-streaming object and their generation. A program enables an
// event with IOCTL_KS_ENABLE_EVENT: the library references the program's Win32 event
// (ObReferenceObjectByHandle), makes an entry for it and adds it to the filter's list (or lets
// the item's AddHandler do so); IOCTL_KS_DISABLE_EVENT with the same KSEVENTDATA buffer, or
// the handle's close, takes it off again and releases the event.
#include "Platform/Ks/KsAutomation.h"

// One enabled event: which event of which set, and the kernel event to signal.
struct KSEVENT_ENTRY
{
    KSEVENT_ENTRY* Next;
    GUID Set;
    ULONG EventId;
    ULONG NotificationType; // KSEVENTF_EVENT_HANDLE or KSEVENTF_EVENT_OBJECT
    PKEVENT Event;
    // Filled by the library for an event a program enabled.
    PVOID Object = nullptr;            // the filter
    PFILE_OBJECT FileObject = nullptr; // the handle it was enabled through
    const KSEVENT_ITEM* EventItem = nullptr;
    ULONG64 UserEventData = 0; // the address of the program's KSEVENTDATA, which disabling names
    // The item's ExtraEntryData bytes follow the entry.
};

// The events one handle may have enabled at once: each holds a descriptor of the host's for as
// long as it stays, so a program that enables without end is refused past this
// (STATUS_INSUFFICIENT_RESOURCES), as it is past its account's share.
constexpr size_t kMostEventsPerHandle = 64;

using PFNKSGENERATEEVENTCALLBACK = BOOLEAN (*)(PVOID context, PKSEVENT_ENTRY entry);

// Adds an enabled event to a filter's list; the entry stays the caller's.
void KsAddEvent(PVOID object, PKSEVENT_ENTRY entry);
// Takes an entry off the filter's list again.
void KsRemoveEvent(PVOID object, PKSEVENT_ENTRY entry);
// Signals every enabled event of the filter that matches the set (any set when null) and id,
// and that `callBack` (when given) accepts. Callable at or below DISPATCH_LEVEL.
void KsGenerateEvents(PVOID object, const GUID* eventSet, ULONG eventId, ULONG dataSize, PVOID data,
                      PFNKSGENERATEEVENTCALLBACK callBack, PVOID callBackContext);
