/*
 * Keeps each filter's enabled events in a linked list and signals the matching ones. An enable
 * request is checked, references the program's event and puts an entry on the list; a disable
 * request or the filter's close copies the matching entries out and discards them one by one. The
 * filter's control mutex is held around both adding and discarding, so another discard cannot free
 * a copied entry. The links have their own spin lock, which lets KsGenerateEvents run at
 * DISPATCH_LEVEL without the mutex.
 */
#include "Platform/Ks/KsRequestDispatch.h"

#include <vector>

namespace
{
constexpr ULONG kEventEntryTag = PoolTag("KsEv");

const KSEVENT_SET* FindSet(const KSAUTOMATION_TABLE* table, const GUID& set)
{
    if (!table)
        return nullptr;
    for (ULONG i = 0; i < table->EventSetsCount; ++i)
        if (table->EventSets[i].Set && *table->EventSets[i].Set == set)
            return &table->EventSets[i];
    return nullptr;
}

// Takes an entry the library made off the filter's list (the item's way) and releases it.
void Discard(PKSFILTER filter, PKSEVENT_ENTRY entry)
{
    // The entry leaves the list before its event is released, so KsGenerateEvents cannot reach a
    // freed one. An item's RemoveHandler takes over the unlinking and has to do it, as the memory
    // is freed below either way.
    if (entry->EventItem->RemoveHandler)
        entry->EventItem->RemoveHandler(entry->FileObject, entry);
    else
        KsRemoveEvent(filter, entry);
    if (entry->Event)
        ObDereferenceObject(entry->Event);
    ExFreePoolWithTag(entry, kEventEntryTag);
}

// The entries a program enabled through `file` (every one when null), optionally only the one
// whose event data lies at `userEventData`.
std::vector<PKSEVENT_ENTRY> EntriesOf(KsFilterState* state, PFILE_OBJECT file, const ULONG64* userEventData)
{
    // The matches are copied because Discard changes the links and takes the same spin lock.
    // Entries without an EventItem were not made by an enable request and are left to their owner.
    std::vector<PKSEVENT_ENTRY> found;
    KIRQL old;
    KeAcquireSpinLock(&state->EventLock, &old);
    for (PKSEVENT_ENTRY entry = state->Events; entry; entry = entry->Next)
        if (entry->EventItem && (!file || entry->FileObject == file) &&
            (!userEventData || entry->UserEventData == *userEventData))
            found.push_back(entry);
    KeReleaseSpinLock(&state->EventLock, old);
    return found;
}
}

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
    // The loop walks the links rather than the entries, so the head needs no special case:
    // removing B from A, B, C writes C into A's Next. An entry that is not on the list changes
    // nothing but its own Next.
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
        // The callback runs with the spin lock held, so it must not add, remove or generate events
        // on the same filter. Refusing an entry skips just that one, and a signalled entry stays
        // enabled.
        if (callBack && !callBack(callBackContext, entry))
            continue;
        if (entry->Event &&
            (entry->NotificationType == KSEVENTF_EVENT_HANDLE || entry->NotificationType == KSEVENTF_EVENT_OBJECT))
            KeSetEvent(entry->Event, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&state->EventLock, old);
}

NTSTATUS KsDispatchEnableEvent(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength)
{
    if (inputLength < sizeof(KSEVENT))
        return STATUS_INVALID_BUFFER_SIZE;
    auto* event = static_cast<PKSEVENT>(input);
    if (event->Flags != KSEVENT_TYPE_ENABLE)
        return STATUS_INVALID_PARAMETER;
    const KSAUTOMATION_TABLE* table = filter->Descriptor->AutomationTable;
    const KSEVENT_SET* set = FindSet(table, event->Set);
    // A filter without an automation table also ends here, before the table's item size is read.
    if (!set)
        return STATUS_PROPSET_NOT_FOUND;
    const KSEVENT_ITEM* item =
        KsFindAutomationItem(set->EventItem, set->EventsCount, table->EventItemSize, event->Id, &KSEVENT_ITEM::EventId);
    if (!item)
        return STATUS_NOT_FOUND;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    ULONG dataLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    // The event data comes in the buffer described as output, so that length is checked. An item
    // with a DataInput of 0 still needs a whole KSEVENTDATA.
    if (dataLength < sizeof(KSEVENTDATA) || dataLength < item->DataInput)
        return STATUS_BUFFER_TOO_SMALL;
    auto* data = static_cast<PKSEVENTDATA>(irp->AssociatedIrp.SystemBuffer);
    // A program can only name its events by handle.
    if (data->NotificationType != KSEVENTF_EVENT_HANDLE)
        return STATUS_INVALID_PARAMETER;
    // With 63 events enabled through this handle another is accepted; with 64 it is refused.
    if (EntriesOf(StateOf(filter), stack->FileObject, nullptr).size() >= kMostEventsPerHandle)
        return STATUS_INSUFFICIENT_RESOURCES;

    PVOID object;
    // The handle must grant the right to set the event. The reference keeps the event alive even
    // if the program closes its handle while the entry exists.
    NTSTATUS status = ObReferenceObjectByHandle(data->EventHandle.Event, EVENT_MODIFY_STATE, *ExEventObjectType,
                                                irp->RequestorMode, &object, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    // Non-paged memory is needed because the list is walked under a spin lock. The item's extra
    // bytes follow the entry in the same block.
    auto* entry = static_cast<PKSEVENT_ENTRY>(
        ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(KSEVENT_ENTRY) + item->ExtraEntryData, kEventEntryTag));
    if (!entry)
    {
        ObDereferenceObject(object);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    entry->Set = event->Set;
    entry->EventId = event->Id;
    entry->NotificationType = KSEVENTF_EVENT_HANDLE;
    entry->Event = static_cast<PKEVENT>(object);
    entry->Object = filter;
    entry->FileObject = stack->FileObject;
    entry->EventItem = item;
    // The address serves as a name that a disable request is compared with; it is not read through
    // here.
    entry->UserEventData = reinterpret_cast<ULONG64>(irp->UserBuffer);
    irp->IoStatus.Information = 0;
    KsFilterAcquireControl(filter);
    if (item->AddHandler)
        status = item->AddHandler(irp, data, entry);
    else
        KsAddEvent(filter, entry);
    KsFilterReleaseControl(filter);
    // A failed AddHandler must leave the entry off the list, since it is freed here without being
    // unlinked.
    if (!NT_SUCCESS(status))
    {
        ObDereferenceObject(object);
        ExFreePoolWithTag(entry, kEventEntryTag);
    }
    return status;
}

NTSTATUS KsDispatchDisableEvent(PKSFILTER filter, PIRP irp, PVOID, ULONG inputLength)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    KsFilterState* state = StateOf(filter);
    irp->IoStatus.Information = 0;
    KsFilterAcquireControl(filter);
    NTSTATUS status = STATUS_SUCCESS;
    if (inputLength == 0)
    {
        // No event data: every event of the handle.
        for (PKSEVENT_ENTRY entry : EntriesOf(state, stack->FileObject, nullptr))
            Discard(filter, entry);
    }
    else if (inputLength < sizeof(KSEVENTDATA))
    {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    else
    {
        // The event is named by the buffer it was enabled with, as the caller holds it.
        ULONG64 address = reinterpret_cast<ULONG64>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
        // The file object must match too, so one handle cannot disable another's events. If
        // several were enabled with the same buffer, they all go.
        std::vector<PKSEVENT_ENTRY> found = EntriesOf(state, stack->FileObject, &address);
        if (found.empty())
            status = STATUS_UNSUCCESSFUL;
        for (PKSEVENT_ENTRY entry : found)
            Discard(filter, entry);
    }
    KsFilterReleaseControl(filter);
    return status;
}

void KsFreeFilterEvents(KsFilterState* state)
{
    // With no file and no address given, the entries of every handle match, provided the library
    // made them.
    PKSFILTER filter = &state->Public;
    KsFilterAcquireControl(filter);
    for (PKSEVENT_ENTRY entry : EntriesOf(state, nullptr, nullptr))
        Discard(filter, entry);
    KsFilterReleaseControl(filter);
}
