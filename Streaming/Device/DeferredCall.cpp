/*
 * Moves a call from DISPATCH_LEVEL or below to a system worker thread at PASSIVE_LEVEL.
 * QueueDeferredCall takes the remove lock and packs the routine with a copy of its arguments into
 * one non-paged block; RunDeferred calls the routine, then frees the item and the block and drops
 * the lock.
 */
#include "Streaming/Device/DeferredCall.h"

#include "Streaming/Device/DeviceContext.h"

namespace
{
struct DeferredWork
{
    PIO_WORKITEM Item;
    DeviceContext* Context;
    DeferredRoutine Routine;
    ULONG Tag;
    BOOLEAN OnlyWhenStarted;
    // The request's arguments follow.
};

PVOID ArgumentsOf(DeferredWork* work)
{
    // The arguments start right behind the header, so they are aligned only as well as
    // DeferredWork is.
    return work + 1;
}

void RunDeferred(PDEVICE_OBJECT, PVOID parameter)
{
    auto* work = static_cast<DeferredWork*>(parameter);
    DeviceContext* context = work->Context;
    if (!work->OnlyWhenStarted || context->IsStarted())
        work->Routine(context, ArgumentsOf(work));
    IoFreeWorkItem(work->Item);
    ExFreePoolWithTag(work, work->Tag);
    // Released last, from a local copy of the pointer: the block is gone by now, and after the
    // release Remove may finish and the context may go away.
    context->ReleaseRemoveLock();
}
}

bool QueueDeferredCall(DeviceContext* context, ULONG tag, DeferredRoutine routine, const void* arguments,
                       ULONG argumentSize, bool onlyWhenStarted)
{
    if (!context->AcquireRemoveLock())
        return false;
    auto* work =
        static_cast<DeferredWork*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(DeferredWork) + argumentSize, tag));
    PIO_WORKITEM item = work ? IoAllocateWorkItem(context->FunctionalDevice()) : nullptr;
    // Covers both failures, since no work item is tried without a block.
    if (!item)
    {
        if (work)
            ExFreePoolWithTag(work, tag);
        context->ReleaseRemoveLock();
        return false;
    }
    work->Item = item;
    work->Context = context;
    work->Routine = routine;
    work->Tag = tag;
    work->OnlyWhenStarted = onlyWhenStarted ? TRUE : FALSE;
    if (argumentSize)
        RtlCopyMemory(ArgumentsOf(work), arguments, argumentSize);
    IoQueueWorkItem(item, RunDeferred, DelayedWorkQueue, work);
    return true;
}
