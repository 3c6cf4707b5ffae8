#include "Platform/Ks/KsInternal.h"

void KsAddEvent(PVOID object, PKSEVENT_ENTRY entry)
{
    KsFilterState* state = StateOf(static_cast<PKSFILTER>(object));
    KIRQL old;
    KeAcquireSpinLock(&state->EventLock, &old);
    entry->Next = state->Events;
    state->Events = entry;
    KeReleaseSpinLock(&state->EventLock, old);
}

void KsRemoveEvent(PVOID object, PKSEVENT_ENTRY entry)
{
    KsFilterState* state = StateOf(static_cast<PKSFILTER>(object));
    KIRQL old;
    KeAcquireSpinLock(&state->EventLock, &old);
    for (PKSEVENT_ENTRY* link = &state->Events; *link; link = &(*link)->Next)
        if (*link == entry)
        {
            *link = entry->Next;
            break;
        }
    entry->Next = nullptr;
    KeReleaseSpinLock(&state->EventLock, old);
}

void KsGenerateEvents(PVOID object, const GUID* eventSet, ULONG eventId, ULONG, PVOID,
                      PFNKSGENERATEEVENTCALLBACK callBack, PVOID callBackContext)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "KsGenerateEvents");
    KsFilterState* state = StateOf(static_cast<PKSFILTER>(object));
    KIRQL old;
    KeAcquireSpinLock(&state->EventLock, &old);
    for (PKSEVENT_ENTRY entry = state->Events; entry; entry = entry->Next)
    {
        if ((eventSet && !(entry->Set == *eventSet)) || entry->EventId != eventId)
            continue;
        if (callBack && !callBack(callBackContext, entry))
            continue;
        if (entry->Event &&
            (entry->NotificationType == KSEVENTF_EVENT_HANDLE || entry->NotificationType == KSEVENTF_EVENT_OBJECT))
            KeSetEvent(entry->Event, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&state->EventLock, old);
}
