#include "Platform/Kernel/SpinLock.h"

#include <thread>

namespace
{
void Spin(PKSPIN_LOCK lock)
{
    // The host has few cores and the holder may be preempted: yield after a short spin
    // instead of burning the holder's time slice.
    for (unsigned spins = 0; lock->held.exchange(true, std::memory_order_acquire); ++spins)
    {
        while (lock->held.load(std::memory_order_relaxed))
        {
            if (++spins > 64)
                std::this_thread::yield();
        }
    }
}

void Unspin(PKSPIN_LOCK lock)
{
    lock->held.store(false, std::memory_order_release);
}
}

void KeInitializeSpinLock(PKSPIN_LOCK lock)
{
    lock->held.store(false, std::memory_order_relaxed);
}

void KeAcquireSpinLock(PKSPIN_LOCK lock, KIRQL* oldIrql)
{
    *oldIrql = KfRaiseIrql(DISPATCH_LEVEL);
    Spin(lock);
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL oldIrql)
{
    Unspin(lock);
    KeLowerIrql(oldIrql);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "KeAcquireSpinLockAtDpcLevel");
    Spin(lock);
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock)
{
    Unspin(lock);
}

void KeAcquireInStackQueuedSpinLock(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle)
{
    handle->Lock = lock;
    KeAcquireSpinLock(lock, &handle->OldIrql);
}

void KeReleaseInStackQueuedSpinLock(PKLOCK_QUEUE_HANDLE handle)
{
    KeReleaseSpinLock(handle->Lock, handle->OldIrql);
}

void KeAcquireInStackQueuedSpinLockAtDpcLevel(PKSPIN_LOCK lock, PKLOCK_QUEUE_HANDLE handle)
{
    handle->Lock = lock;
    handle->OldIrql = DISPATCH_LEVEL;
    KeAcquireSpinLockAtDpcLevel(lock);
}

void KeReleaseInStackQueuedSpinLockFromDpcLevel(PKLOCK_QUEUE_HANDLE handle)
{
    KeReleaseSpinLockFromDpcLevel(handle->Lock);
}
