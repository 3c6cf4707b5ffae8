/*
 * Wraps an eventfd in a pool object that begins with a KEVENT, so callers can hold it as an
 * ordinary event pointer. The event's state is not stored: it is set while the descriptor polls
 * readable, so setting writes to the counter and resetting drains it. A reference count governs
 * the lifetime, and the last release gives back the descriptor, the quota charge and the memory.
 */
#include "Platform/Kernel/ExternalEvent.h"

#include "Platform/Kernel/Pool.h"
#include "Platform/Kernel/Scheduler.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr ULONG kExternalEventTag = PoolTag("ObEv");

struct ExternalEvent
{
    KEVENT Event; // first, so that the PKEVENT handed out is the object
    int Descriptor;
    LONG References;
    KernelQuota* Quota; // charged for the descriptor, referenced; null: nothing charged
};

std::atomic<LONG> liveEvents{0};

ExternalEvent* Of(PKEVENT event)
{
    // Valid only for events that KernelCreateExternalEvent made; KernelIsExternalEvent tells them
    // apart by the header type.
    return reinterpret_cast<ExternalEvent*>(event);
}

bool Readable(int descriptor)
{
    // A zero timeout makes this a pure query that never waits; a signal merely repeats it.
    pollfd entry{descriptor, POLLIN, 0};
    int ready;
    while ((ready = poll(&entry, 1, 0)) < 0 && errno == EINTR)
    {
    }
    return ready == 1 && (entry.revents & POLLIN);
}
}

PKEVENT KernelCreateExternalEvent(int descriptor, KernelQuota* quota)
{
    auto* event =
        static_cast<ExternalEvent*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(ExternalEvent), kExternalEventTag));
    if (!event)
    {
        // The descriptor and its charge already belong to this call, so failure must give both
        // back. No quota reference has been taken yet, so there is none to release.
        close(descriptor);
        if (quota)
            quota->Return(KernelQuotaKind::EventDescriptors);
        return nullptr;
    }
    event->Event.Header.Type = KernelObjectType::ExternalEvent;
    event->Descriptor = descriptor;
    event->References = 1;
    event->Quota = quota;
    if (quota)
        quota->Reference();
    liveEvents.fetch_add(1);
    return &event->Event;
}

bool KernelIsExternalEvent(const KEVENT* event)
{
    return event->Header.Type == KernelObjectType::ExternalEvent;
}

LONG KernelSetExternalEvent(PKEVENT event)
{
    int descriptor = Of(event)->Descriptor;
    // Sampled before the write, which would itself make the descriptor readable.
    LONG previous = Readable(descriptor) ? 1 : 0;
    // The program may have let the counter run full; a host thread must never block on it,
    // so a write that would block is dropped: the event is set already anyway.
    pollfd entry{descriptor, POLLOUT, 0};
    if (poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT))
    {
        uint64_t one = 1;
        while (write(descriptor, &one, sizeof one) < 0 && errno == EINTR)
        {
        }
    }
    return previous;
}

LONG KernelResetExternalEvent(PKEVENT event)
{
    int descriptor = Of(event)->Descriptor;
    // An unset event has nothing to drain, and reading a zero counter could block.
    if (!Readable(descriptor))
        return 0;
    // An eventfd transfers 8-byte values, hence the fixed 64-bit type.
    uint64_t count;
    while (read(descriptor, &count, sizeof count) < 0 && errno == EINTR)
    {
    }
    return 1;
}

LONG KernelReadExternalEvent(PKEVENT event)
{
    return Readable(Of(event)->Descriptor) ? 1 : 0;
}

void KernelReferenceExternalEvent(PKEVENT event)
{
    __atomic_add_fetch(&Of(event)->References, 1, __ATOMIC_RELAXED);
}

void KernelReleaseExternalEvent(PKEVENT event)
{
    ExternalEvent* external = Of(event);
    // Release ordering publishes each holder's writes, and acquire lets the last one see them
    // before it tears the object down.
    if (__atomic_sub_fetch(&external->References, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    close(external->Descriptor);
    if (KernelQuota* quota = external->Quota)
    {
        // The charge goes back first, because Release may drop the last reference to the quota.
        quota->Return(KernelQuotaKind::EventDescriptors);
        quota->Release();
    }
    ExFreePoolWithTag(external, kExternalEventTag);
    liveEvents.fetch_sub(1);
}

LONG KernelExternalEventCount()
{
    return liveEvents.load();
}
