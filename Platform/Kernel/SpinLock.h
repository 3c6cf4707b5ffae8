#pragma once
// Spin locks, plain and in-stack queued. Acquiring raises the thread to DISPATCH_LEVEL;
// releasing restores the level saved at acquisition. Nothing may wait or allocate from
// paged memory while one is held.
//
// A real processor at DISPATCH_LEVEL cannot be preempted, so a real spin lock's holder always
// runs until it lets go. Here the holder is an ordinary thread that a thread of higher
// real-time priority may preempt on the same processor: were that thread to spin for the lock,
// the holder would never run again. A lock that is taken is therefore waited for in the system,
// which lends the holder the waiter's priority until it lets go.
#include "Platform/Kernel/Irql.h"

#include <atomic>
#include <cstdint>

struct KSPIN_LOCK
{
    // The holder's thread id, as the system's priority-inheriting locks keep it (0: free).
    std::atomic<uint32_t> owner{0};
};
using PKSPIN_LOCK = KSPIN_LOCK*;

struct KLOCK_QUEUE_HANDLE
{
    KSPIN_LOCK* Lock;
    KIRQL OldIrql;
};
using PKLOCK_QUEUE_HANDLE = KLOCK_QUEUE_HANDLE*;

void KeInitializeSpinLock(PKSPIN_LOCK lock);
void KeAcquireSpinLock(PKSPIN_LOCK lock, KIRQL* oldIrql);
void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL oldIrql);
// For callers already at DISPATCH_LEVEL (DPCs, completions): no level change.
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);

void KeAcquireInStackQueuedSpinLock(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle);
void KeReleaseInStackQueuedSpinLock(PKLOCK_QUEUE_HANDLE handle);
void KeAcquireInStackQueuedSpinLockAtDpcLevel(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle);
void KeReleaseInStackQueuedSpinLockFromDpcLevel(PKLOCK_QUEUE_HANDLE handle);
