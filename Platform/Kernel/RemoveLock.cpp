/*
 * Counts the users of a device so that its remover can wait for them to finish. Acquiring adds one
 * and releasing takes one off; the device's own reference keeps the count above zero until
 * removal, and a release that then reaches zero signals the event.
 */
#include "Platform/Kernel/RemoveLock.h"

#include "Platform/Kernel/DebugPrint.h"
#include "Platform/Base/Interlocked.h"
#include "Platform/Base/NtStatus.h"

#include <cstdio>
#include <cstdlib>

void IoInitializeRemoveLockEx(PIO_REMOVE_LOCK lock, ULONG allocateTag, ULONG, ULONG highWatermark, ULONG)
{
    lock->Removed = FALSE;
    lock->IoCount = 1;
    lock->Tag = allocateTag;
    lock->HighWatermark = highWatermark;
    KeInitializeEvent(&lock->RemoveEvent, SynchronizationEvent, FALSE);
}

NTSTATUS IoAcquireRemoveLockEx(PIO_REMOVE_LOCK lock, PVOID, PCSTR file, ULONG line, ULONG)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "IoAcquireRemoveLock");
    LONG count = InterlockedIncrement(&lock->IoCount);
    // Read after the increment: a remover that set Removed first will wait for this
    // reference, one that sets it later sees it counted.
    if (__atomic_load_n(&lock->Removed, __ATOMIC_SEQ_CST))
    {
        // This attempt's brief reference may be the last one left; the remover may then be waiting
        // for it and needs the signal.
        if (InterlockedDecrement(&lock->IoCount) == 0)
            KeSetEvent(&lock->RemoveEvent, IO_NO_INCREMENT, FALSE);
        return STATUS_DELETE_PENDING;
    }
    // A watermark of zero turns the check off; passing it only logs, and the acquisition still
    // succeeds.
    if (lock->HighWatermark && count > static_cast<LONG>(lock->HighWatermark))
        DbgPrint("kernel: remove lock %08x above its high-water mark (%d holders, %s:%u)\n", lock->Tag, count, file,
                 line);
    return STATUS_SUCCESS;
}

void IoReleaseRemoveLockEx(PIO_REMOVE_LOCK lock, PVOID, ULONG)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "IoReleaseRemoveLock");
    LONG count = InterlockedDecrement(&lock->IoCount);
    if (count < 0)
    {
        std::fprintf(stderr, "kernel: remove lock %08x released more often than acquired\n", lock->Tag);
        std::abort();
    }
    if (count == 0)
        KeSetEvent(&lock->RemoveEvent, IO_NO_INCREMENT, FALSE);
}

void IoReleaseRemoveLockAndWaitEx(PIO_REMOVE_LOCK lock, PVOID, ULONG)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "IoReleaseRemoveLockAndWait");
    __atomic_store_n(&lock->Removed, TRUE, __ATOMIC_SEQ_CST);
    InterlockedDecrement(&lock->IoCount); // the caller's own acquisition
    // With one other holder the count goes 3, 2, 1, and the remover waits until that holder's
    // release reaches 0. A signal set between this decrement and the wait is not lost, as the
    // event stays set until a wait consumes it.
    if (InterlockedDecrement(&lock->IoCount) > 0)
        KeWaitForSingleObject(&lock->RemoveEvent, Executive, KernelMode, FALSE, nullptr);
}
