#pragma once
// Scoped in-stack queued spin lock: raises to DISPATCH_LEVEL for the scope, so nothing in
// the scope may wait or allocate.
#include "Platform/Kernel/Wdm.h"

class SpinLockGuard
{
public:
    explicit SpinLockGuard(KSPIN_LOCK& lock) { KeAcquireInStackQueuedSpinLock(&lock, &mHandle); }
    ~SpinLockGuard() { KeReleaseInStackQueuedSpinLock(&mHandle); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    KLOCK_QUEUE_HANDLE mHandle;
};
