#pragma once
// Remove locks: a count of the operations that use a device. Acquisition fails once removal
// began; the remover releases its own reference and waits until every other one is gone.
#include "Platform/Kernel/Sync.h"

struct IO_REMOVE_LOCK
{
    BOOLEAN Removed;
    LONG IoCount; // 1 for the device itself plus one per holder
    KEVENT RemoveEvent;
    ULONG Tag;
    ULONG HighWatermark;
};
using PIO_REMOVE_LOCK = IO_REMOVE_LOCK*;

void IoInitializeRemoveLockEx(PIO_REMOVE_LOCK lock, ULONG allocateTag, ULONG maxLockedMinutes, ULONG highWatermark,
                              ULONG removeLockSize);
// STATUS_SUCCESS, or STATUS_DELETE_PENDING once IoReleaseRemoveLockAndWait was called.
// Callable at or below DISPATCH_LEVEL.
NTSTATUS IoAcquireRemoveLockEx(PIO_REMOVE_LOCK lock, PVOID tag, PCSTR file, ULONG line, ULONG removeLockSize);
void IoReleaseRemoveLockEx(PIO_REMOVE_LOCK lock, PVOID tag, ULONG removeLockSize);
// Marks the lock removed, drops the caller's reference (taken with IoAcquireRemoveLock before)
// and the device's own, and waits until all others are released. PASSIVE_LEVEL only; once.
void IoReleaseRemoveLockAndWaitEx(PIO_REMOVE_LOCK lock, PVOID tag, ULONG removeLockSize);

#define IoInitializeRemoveLock(lock, tag, minutes, highWater)                                                          \
    IoInitializeRemoveLockEx(lock, tag, minutes, highWater, sizeof(IO_REMOVE_LOCK))
#define IoAcquireRemoveLock(lock, tag) IoAcquireRemoveLockEx(lock, tag, __FILE__, __LINE__, sizeof(IO_REMOVE_LOCK))
#define IoReleaseRemoveLock(lock, tag) IoReleaseRemoveLockEx(lock, tag, sizeof(IO_REMOVE_LOCK))
#define IoReleaseRemoveLockAndWait(lock, tag) IoReleaseRemoveLockAndWaitEx(lock, tag, sizeof(IO_REMOVE_LOCK))
