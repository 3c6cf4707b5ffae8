#pragma once
// Cancel-safe queues of requests a driver keeps pending (a wait for a status change, a read
// that waits for data). The request is linked through Irp->Tail.Overlay.ListEntry into a list
// the driver owns, guarded by a spin lock of the driver's; the queue's spin lock is remembered
// in Irp->Tail.Overlay.DriverContext[3]. A queued request may be cancelled at any time (its
// handle is closed): the cancel routine takes it off the queue and completes it as cancelled,
// and the driver's removal never hands out a request that is being cancelled.
#include "Platform/Ks/KsFilter.h"

enum KSLIST_ENTRY_LOCATION
{
    KsListEntryTail = 0,
    KsListEntryHead = 1,
};

enum KSIRP_REMOVAL_OPERATION
{
    KsAcquireAndRemove = 1,               // the first request from the end that is not being cancelled
    KsAcquireAndRemoveOnlySingleItem = 3, // only the request at that end, if it is not being cancelled
};

// Adds a request the caller marked pending; `driverCancel` (null: KsCancelRoutine) becomes its
// cancel routine. A request cancelled already is completed as cancelled at once.
// Any IRQL up to DISPATCH_LEVEL.
void KsAddIrpToCancelableQueue(PLIST_ENTRY queueHead, PKSPIN_LOCK spinLock, PIRP irp, KSLIST_ENTRY_LOCATION location,
                               PDRIVER_CANCEL driverCancel);
// Takes a request off the queue (from its head or tail); null when there is none to take. The
// caller now owns it and completes it. Any IRQL up to DISPATCH_LEVEL.
PIRP KsRemoveIrpFromCancelableQueue(PLIST_ENTRY queueHead, PKSPIN_LOCK spinLock, KSLIST_ENTRY_LOCATION location,
                                    KSIRP_REMOVAL_OPERATION operation);
// The standard cancel routine: called with the cancel spin lock held, it releases it, takes the
// request off its queue and completes it with STATUS_CANCELLED. A driver's own cancel routine
// does its work and then calls this one.
void KsCancelRoutine(PDEVICE_OBJECT deviceObject, PIRP irp);
// Cancels every request on the queue. PASSIVE_LEVEL or DISPATCH_LEVEL.
void KsCancelIo(PLIST_ENTRY queueHead, PKSPIN_LOCK spinLock);
