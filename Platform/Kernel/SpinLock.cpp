#include "Platform/Kernel/SpinLock.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace
{
thread_local uint32_t cachedThreadId = 0;

uint32_t ThisThreadId()
{
    // A child of fork() is another thread than the one whose id it inherited.
    static const int forgetAtFork = pthread_atfork(nullptr, nullptr, [] { cachedThreadId = 0; });
    (void)forgetAtFork;
    if (!cachedThreadId)
        cachedThreadId = static_cast<uint32_t>(gettid());
    return cachedThreadId;
}

long Futex(KSPIN_LOCK* lock, int operation)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&lock->owner), operation, 0, nullptr, nullptr, 0);
}

[[noreturn]] void Fatal(const char* what)
{
    std::fprintf(stderr, "kernel: %s of a spin lock failed (error %d)\n", what, errno);
    std::abort();
}

void Take(PKSPIN_LOCK lock)
{
    const uint32_t self = ThisThreadId();
    uint32_t expected = 0;
    if (lock->owner.compare_exchange_strong(expected, self, std::memory_order_acquire))
        return;
    // Taken: the system queues this thread by priority and lends it to the holder meanwhile.
    while (Futex(lock, FUTEX_LOCK_PI_PRIVATE) != 0)
        if (errno != EINTR && errno != EAGAIN)
            Fatal("acquisition");
    // The system handed the lock over: an acquiring read pairs with the holder's release below,
    // for whoever checks the ordering of this thread's accesses (the thread sanitizer).
    (void)lock->owner.load(std::memory_order_acquire);
}

void LetGo(PKSPIN_LOCK lock)
{
    const uint32_t self = ThisThreadId();
    uint32_t expected = self;
    if (lock->owner.compare_exchange_strong(expected, 0, std::memory_order_release))
        return;
    // Waiters are queued: the system hands the lock to the first of them. The exchange above
    // failed without releasing anything; this changes nothing but does.
    lock->owner.fetch_add(0, std::memory_order_release);
    if (Futex(lock, FUTEX_UNLOCK_PI_PRIVATE) != 0)
        Fatal("release");
}
}

void KeInitializeSpinLock(PKSPIN_LOCK lock)
{
    lock->owner.store(0, std::memory_order_relaxed);
}

void KeAcquireSpinLock(PKSPIN_LOCK lock, KIRQL* oldIrql)
{
    *oldIrql = KfRaiseIrql(DISPATCH_LEVEL);
    Take(lock);
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL oldIrql)
{
    LetGo(lock);
    KeLowerIrql(oldIrql);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "KeAcquireSpinLockAtDpcLevel");
    Take(lock);
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock)
{
    LetGo(lock);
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
