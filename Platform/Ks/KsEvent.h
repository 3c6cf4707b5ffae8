#pragma once
// Enabled events of a kernel-streaming object and their generation.
#include "Platform/Ks/KsFilter.h"

constexpr ULONG KSEVENTF_EVENT_HANDLE = 0x00000001;
constexpr ULONG KSEVENTF_EVENT_OBJECT = 0x00000004;

// One enabled event: which event of which set, and the kernel event to signal.
struct KSEVENT_ENTRY
{
    KSEVENT_ENTRY* Next;
    GUID Set;
    ULONG EventId;
    ULONG NotificationType; // KSEVENTF_EVENT_HANDLE or KSEVENTF_EVENT_OBJECT
    PKEVENT Event;
};
using PKSEVENT_ENTRY = KSEVENT_ENTRY*;

using PFNKSGENERATEEVENTCALLBACK = BOOLEAN (*)(PVOID context, PKSEVENT_ENTRY entry);

// Adds an enabled event to a filter's list; the entry stays the caller's.
void KsAddEvent(PVOID object, PKSEVENT_ENTRY entry);
// Takes an entry off the filter's list again.
void KsRemoveEvent(PVOID object, PKSEVENT_ENTRY entry);
// Signals every enabled event of the filter that matches the set (any set when null) and id,
// and that `callBack` (when given) accepts. Callable at or below DISPATCH_LEVEL.
void KsGenerateEvents(PVOID object, const GUID* eventSet, ULONG eventId, ULONG dataSize, PVOID data,
                      PFNKSGENERATEEVENTCALLBACK callBack, PVOID callBackContext);
