/*
 * Implements the filter double with static tables that route property and event requests to small
 * handlers. Create gives each filter a FilterContext, and every property handler reaches it
 * through ContextOf, which also counts the call. Wait parks its request in the context's queue and
 * a later Release completes it with a value, while GetPendingCount walks the same queue under the
 * same spin lock. Fill and MapHalves both write to caller memory through WithLockedBuffer.
 */
#include "tests/Platform/Ks/TestFilter.h"

#include "Streaming/Interface/PrivatePropertySets.h"

namespace
{
constexpr GUID kTopology = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
constexpr GUID kReference = {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}};
constexpr ULONG kContextTag = PoolTag("TFlt");

// One count for the whole process, shared by all filter instances, so a test compares the value
// before and after a request.
LONG handlerCalls = 0;

// Lives in non-paged pool because WaitLock and the list it guards are used at DISPATCH_LEVEL.
struct FilterContext
{
    LIST_ENTRY Waits;
    KSPIN_LOCK WaitLock;
    ULONG Value;
};

// Handlers that need no context still call this, for the count alone. Call it once per handler, or
// the count stops matching the number of requests handled.
FilterContext* ContextOf(PIRP irp)
{
    InterlockedIncrement(&handlerCalls);
    return static_cast<FilterContext*>(KsGetFilterFromIrp(irp)->Context);
}

// Writes without a length check because the item's MinData in kProperties makes the library turn
// away shorter buffers first. The other handlers depend on their table entries in the same way.
NTSTATUS GetValue(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    *static_cast<ULONG*>(data) = ContextOf(irp)->Value;
    return STATUS_SUCCESS;
}

NTSTATUS SetValue(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    ContextOf(irp)->Value = *static_cast<ULONG*>(data);
    return STATUS_SUCCESS;
}

NTSTATUS GetIndexed(PIRP irp, PKSIDENTIFIER request, PVOID data)
{
    // The cast below relies on this item's MinProperty being sizeof(IndexedProperty), larger than
    // the plain KSPROPERTY of the other items. Index 3 answers 30.
    ContextOf(irp);
    *static_cast<ULONG*>(data) = reinterpret_cast<IndexedProperty*>(request)->Index * 10;
    return STATUS_SUCCESS;
}

NTSTATUS Wait(PIRP irp, PKSIDENTIFIER, PVOID)
{
    FilterContext* context = ContextOf(irp);
    // Must come before queueing: once the request is in the list, a Release or a cancel on another
    // thread can complete it, and it must not be touched here again.
    IoMarkIrpPending(irp);
    // Tail insertion paired with head removal in Release makes the queue first in, first out. The
    // null cancel routine selects the library's default one.
    KsAddIrpToCancelableQueue(&context->Waits, &context->WaitLock, irp, KsListEntryTail, nullptr);
    return STATUS_PENDING;
}

NTSTATUS Release(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    FilterContext* context = ContextOf(irp);
    // KsAcquireAndRemove takes the request off the list and out of reach of cancellation in one
    // step, so it has one completer. With waits A then B queued, releasing 7 completes A with 7
    // and leaves B pending.
    PIRP waiting =
        KsRemoveIrpFromCancelableQueue(&context->Waits, &context->WaitLock, KsListEntryHead, KsAcquireAndRemove);
    // With nothing waiting, the value is dropped and the SET still succeeds.
    if (waiting)
    {
        *static_cast<ULONG*>(waiting->AssociatedIrp.SystemBuffer) = *static_cast<ULONG*>(data);
        waiting->IoStatus.Status = STATUS_SUCCESS;
        waiting->IoStatus.Information = sizeof(ULONG);
        // The value and both IoStatus fields must be set by now, as the request is no longer ours
        // after completion.
        IoCompleteRequest(waiting, IO_NO_INCREMENT);
    }
    return STATUS_SUCCESS;
}

NTSTATUS GetPendingCount(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    FilterContext* context = ContextOf(irp);
    ULONG count = 0;
    KIRQL old;
    // Held for the whole walk so that no entry is linked or unlinked under it. The list is
    // circular and ends back at the head, which is not counted; an empty list gives 0.
    KeAcquireSpinLock(&context->WaitLock, &old);
    for (PLIST_ENTRY entry = context->Waits.Flink; entry != &context->Waits; entry = entry->Flink)
        ++count;
    KeReleaseSpinLock(&context->WaitLock, old);
    *static_cast<ULONG*>(data) = count;
    return STATUS_SUCCESS;
}

NTSTATUS Raise(PIRP irp, PKSIDENTIFIER, PVOID)
{
    ContextOf(irp);
    // No event data and no filter callback, so every enabled entry for this event on this filter
    // is raised. The ULONG sent with the SET is ignored.
    KsGenerateEvents(KsGetFilterFromIrp(irp), &TestPropertySetId, TestRaisedEvent, 0, nullptr, nullptr, nullptr);
    return STATUS_SUCCESS;
}

// Locks a caller's range for writing and hands its system address to `write`.
template <class Write>
NTSTATUS WithLockedBuffer(void* address, ULONG length, Write&& write)
{
    PMDL mdl = IoAllocateMdl(address, length, FALSE, FALSE, nullptr);
    if (!mdl)
        return STATUS_INSUFFICIENT_RESOURCES;
    // MmProbeAndLockPages reports a bad range by raising an exception, not by a return value, so
    // it runs inside KernelTry to get a status.
    NTSTATUS status = KernelTry([&] { MmProbeAndLockPages(mdl, UserMode, IoWriteAccess); });
    if (NT_SUCCESS(status))
    {
        write(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority | MdlMappingNoExecute));
        // Pages are unlocked only when locking succeeded, and before the MDL is freed; the free
        // below runs on both paths.
        MmUnlockPages(mdl);
    }
    IoFreeMdl(mdl);
    return status;
}

NTSTATUS Fill(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    ContextOf(irp);
    auto* fill = static_cast<TestFillData*>(data);
    // Only the low byte of Pattern is written: 0x1AB fills with 0xAB.
    return WithLockedBuffer(fill->Buffer, fill->Length, [fill](PVOID system) {
        auto* bytes = static_cast<BYTE*>(system);
        for (uint32_t i = 0; i < fill->Length; ++i)
            bytes[i] = static_cast<BYTE>(fill->Pattern);
    });
}

NTSTATUS MapHalves(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    ContextOf(irp);
    auto* map = static_cast<BufferMapData*>(data);
    NTSTATUS result = STATUS_SUCCESS;
    for (uint32_t channel = 0; channel < MaxStreamingChannels; ++channel)
        for (uint32_t half = 0; half < 2; ++half)
        {
            // Null entries mark unused channels or halves and are not an error.
            if (!map->Buffers[channel][half])
                continue;
            NTSTATUS status = WithLockedBuffer(map->Buffers[channel][half], map->BytesPerHalf, [&](PVOID system) {
                auto* samples = static_cast<uint32_t*>(system);
                // Whole 32-bit samples only: 10 bytes per half gives 2 samples and leaves the last
                // 2 bytes alone. Channel 2, half 1 is filled with 0x7E570021.
                for (uint32_t i = 0; i < map->BytesPerHalf / 4; ++i)
                    samples[i] = TestHalfMarker(channel, half);
            });
            // A failure does not stop the loop, so the remaining buffers are still marked. When
            // several fail, the last status is the one returned.
            if (!NT_SUCCESS(status))
                result = status;
        }
    return result;
}

NTSTATUS Signal(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    ContextOf(irp);
    auto* start = static_cast<StreamStartData*>(data);
    PVOID halfOne;
    PVOID halfZero;
    // Both handles must resolve before anything is signalled, so a bad HalfOneDone or HalfZeroDone
    // leaves both events unset. The HalfOneDone event is referenced and released but never set.
    NTSTATUS status = ObReferenceObjectByHandle(start->HalfOneDone, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode,
                                                &halfOne, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    status = ObReferenceObjectByHandle(start->HalfZeroDone, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &halfZero,
                                       nullptr);
    if (NT_SUCCESS(status))
    {
        KeSetEvent(static_cast<PKEVENT>(halfZero), 8, FALSE);
        ObDereferenceObject(halfZero);
    }
    // Reached whether or not the second reference succeeded, to balance the first one.
    ObDereferenceObject(halfOne);
    return status;
}

// Sits in the add-handler slot of TestRefusedEvent, so its failure status fails the enable. It
// does not count as a handler call.
NTSTATUS RefuseEnable(PIRP, PKSEVENTDATA, PKSEVENT_ENTRY)
{
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS Create(PKSFILTER filter, PIRP)
{
    auto* context =
        static_cast<FilterContext*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(FilterContext), kContextTag));
    if (!context)
        return STATUS_INSUFFICIENT_RESOURCES;
    // ExAllocatePool2 returns zeroed memory, so Value reads 0 before the first SET. The list head
    // still needs this call, since an empty list points to itself, not to null.
    InitializeListHead(&context->Waits);
    KeInitializeSpinLock(&context->WaitLock);
    filter->Context = context;
    // The bag now owns the context and frees it with the filter; a null free routine means the
    // default pool free. That is why kDispatch has no close handler.
    return KsAddItemToObjectBag(filter->Bag, context, nullptr);
}

// clang-format off
constexpr KSPROPERTY_ITEM kProperties[] = {
    {.PropertyId = TestValue, .GetPropertyHandler = GetValue, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(ULONG), .SetPropertyHandler = SetValue},
    {.PropertyId = TestIndexed, .GetPropertyHandler = GetIndexed, .MinProperty = sizeof(IndexedProperty), .MinData = sizeof(ULONG)},
    {.PropertyId = TestWait, .GetPropertyHandler = Wait, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(ULONG)},
    {.PropertyId = TestRelease, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(ULONG), .SetPropertyHandler = Release},
    {.PropertyId = TestPendingCount, .GetPropertyHandler = GetPendingCount, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(ULONG)},
    {.PropertyId = TestRaise, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(ULONG), .SetPropertyHandler = Raise},
    {.PropertyId = TestFill, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(TestFillData), .SetPropertyHandler = Fill},
    {.PropertyId = TestMapHalves, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(BufferMapData), .SetPropertyHandler = MapHalves},
    {.PropertyId = TestSignal, .MinProperty = sizeof(KSPROPERTY), .MinData = sizeof(StreamStartData), .SetPropertyHandler = Signal},
};
// clang-format on
constexpr KSPROPERTY_SET kPropertySets[] = {
    {&TestPropertySetId, sizeof kProperties / sizeof kProperties[0], kProperties, 0, nullptr}};
constexpr KSEVENT_ITEM kEvents[] = {
    {TestRaisedEvent, sizeof(KSEVENTDATA), 0, nullptr, nullptr, nullptr},
    {TestRefusedEvent, sizeof(KSEVENTDATA), 0, RefuseEnable, nullptr, nullptr},
};
// Events share the property set's GUID. The literal 2 must follow the number of entries in
// kEvents.
constexpr KSEVENT_SET kEventSets[] = {{&TestPropertySetId, 2, kEvents}};
// Item sizes are given so that the library can step through the arrays. The zeros in the middle
// are the empty method sets.
constexpr KSAUTOMATION_TABLE kAutomation = {1, sizeof(KSPROPERTY_ITEM), kPropertySets, 0,      0, nullptr,
                                            1, sizeof(KSEVENT_ITEM),    kEventSets,    nullptr};
constexpr KSFILTER_DISPATCH kDispatch = {Create, nullptr, nullptr, nullptr};
}

const KSFILTER_DESCRIPTOR TestFilterDescriptor = {&kDispatch,
                                                  &kAutomation,
                                                  KSFILTER_DESCRIPTOR_VERSION,
                                                  0,
                                                  &kReference,
                                                  0,
                                                  0,
                                                  nullptr,
                                                  1,
                                                  &kTopology,
                                                  0,
                                                  0,
                                                  nullptr,
                                                  0,
                                                  nullptr,
                                                  nullptr};

LONG TestFilterHandlerCalls()
{
    // Exchanging 0 for 0 never changes the counter, which makes this an atomic read.
    return InterlockedCompareExchange(&handlerCalls, 0, 0);
}
