/*
 * Keeps pending requests in a caller's list, linked through the requests themselves, so that each
 * is either taken for work or cancelled, not both. The cancel routine pointer decides: whoever
 * swaps it out and gets a non-null value back owns the request. The list changes under the
 * caller's spin lock, and requests are completed after that lock is released.
 */
#include "Platform/Ks/KsQueue.h"

namespace
{
PKSPIN_LOCK& QueueLockOf(PIRP irp)
{
    return reinterpret_cast<PKSPIN_LOCK&>(irp->Tail.Overlay.DriverContext[3]);
}

void CompleteCancelled(PIRP irp)
{
    irp->IoStatus.Status = STATUS_CANCELLED;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}
}

void KsAddIrpToCancelableQueue(PLIST_ENTRY queueHead, PKSPIN_LOCK spinLock, PIRP irp, KSLIST_ENTRY_LOCATION location,
                               PDRIVER_CANCEL driverCancel)
{
    // Stored before the cancel routine is set, because KsCancelRoutine gets only the request and
    // finds the lock here.
    QueueLockOf(irp) = spinLock;
    KIRQL old;
    KeAcquireSpinLock(spinLock, &old);
    if (location == KsListEntryHead)
        InsertHeadList(queueHead, &irp->Tail.Overlay.ListEntry);
    else
        InsertTailList(queueHead, &irp->Tail.Overlay.ListEntry);
    IoSetCancelRoutine(irp, driverCancel ? driverCancel : KsCancelRoutine);
    // Cancelled before its routine was set: whoever clears the routine first owns the request.
    bool cancelledAlready = __atomic_load_n(&irp->Cancel, __ATOMIC_ACQUIRE) && IoSetCancelRoutine(irp, nullptr);
    if (cancelledAlready)
        RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    KeReleaseSpinLock(spinLock, old);
    if (cancelledAlready)
        CompleteCancelled(irp);
}

PIRP KsRemoveIrpFromCancelableQueue(PLIST_ENTRY queueHead, PKSPIN_LOCK spinLock, KSLIST_ENTRY_LOCATION location,
                                    KSIRP_REMOVAL_OPERATION operation)
{
    PIRP taken = nullptr;
    KIRQL old;
    KeAcquireSpinLock(spinLock, &old);
    for (PLIST_ENTRY entry = location == KsListEntryHead ? queueHead->Flink : queueHead->Blink; entry != queueHead;
         entry = location == KsListEntryHead ? entry->Flink : entry->Blink)
    {
        PIRP irp = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
        // A request whose cancel routine is gone is being cancelled: its routine takes it.
        if (IoSetCancelRoutine(irp, nullptr))
        {
            RemoveEntryList(entry);
            taken = irp;
            break;
        }
        // In this mode only the first entry is tried, so null can come back from a queue that is
        // not empty.
        if (operation == KsAcquireAndRemoveOnlySingleItem)
            break;
    }
    KeReleaseSpinLock(spinLock, old);
    return taken;
}

void KsCancelRoutine(PDEVICE_OBJECT, PIRP irp)
{
    // Released first, so that the cancel lock is not held while waiting for the queue's lock.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    PKSPIN_LOCK spinLock = QueueLockOf(irp);
    KIRQL old;
    KeAcquireSpinLock(spinLock, &old);
    // Still linked here: the removal loop passes over a request whose routine is already cleared.
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    KeReleaseSpinLock(spinLock, old);
    CompleteCancelled(irp);
}

void KsCancelIo(PLIST_ENTRY queueHead, PKSPIN_LOCK spinLock)
{
    // Each request arrives unlinked and without a cancel routine, so a later cancel cannot
    // complete it again.
    while (PIRP irp = KsRemoveIrpFromCancelableQueue(queueHead, spinLock, KsListEntryHead, KsAcquireAndRemove))
    {
        irp->Cancel = TRUE;
        CompleteCancelled(irp);
    }
}
