/*
 * Sets up events and mutexes and passes operations on them to the one scheduler, which guards
 * their state with its lock. Each event call first checks for an external event, which has its own
 * set, reset and read functions and bypasses the scheduler. Waits and delays share the scheduler's
 * Wait; a delay is a wait without an object.
 */
#include "Platform/Kernel/Sync.h"

#include "Platform/Kernel/BugCheck.h"
#include "Platform/Kernel/ExternalEvent.h"
#include "Platform/Base/NtStatus.h"
#include "Platform/Kernel/Scheduler.h"

namespace
{
constexpr ULONG kInvalidWait = 0x0A; // as a wait on an object the kernel cannot wait on
}

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state)
{
    event->Header.Type =
        type == NotificationEvent ? KernelObjectType::NotificationEvent : KernelObjectType::SynchronizationEvent;
    event->Header.SignalState = state ? 1 : 0;
    // These fields are written without the scheduler's lock and the wait list is simply dropped,
    // so no thread may be using or waiting on the event at this point.
    event->Header.WaitList = nullptr;
}

LONG KeSetEvent(PRKEVENT event, KPRIORITY, BOOLEAN)
{
    if (KernelIsExternalEvent(event))
        return KernelSetExternalEvent(event);
    return KernelScheduler::Get().SetSignal(&event->Header);
}

void KeClearEvent(PRKEVENT event)
{
    if (KernelIsExternalEvent(event))
    {
        KernelResetExternalEvent(event);
        return;
    }
    KernelScheduler::Get().ClearSignal(&event->Header);
}

LONG KeResetEvent(PRKEVENT event)
{
    if (KernelIsExternalEvent(event))
        return KernelResetExternalEvent(event);
    return KernelScheduler::Get().ClearSignal(&event->Header);
}

LONG KeReadStateEvent(PRKEVENT event)
{
    if (KernelIsExternalEvent(event))
        return KernelReadExternalEvent(event);
    return KernelScheduler::Get().ReadSignal(&event->Header);
}

void KeInitializeMutex(PRKMUTEX mutex, ULONG)
{
    mutex->Header.Type = KernelObjectType::Mutex;
    mutex->Header.SignalState = 1;
    mutex->Header.WaitList = nullptr;
    mutex->OwnerThread = 0;
    mutex->Recursion = 0;
}

LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN)
{
    return KernelScheduler::Get().ReleaseMutex(mutex);
}

LONG KeReadStateMutex(PRKMUTEX mutex)
{
    return KernelScheduler::Get().ReadSignal(&mutex->Header);
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, const LARGE_INTEGER* timeout)
{
    // Only a non-null object has a type to read; a null one goes on to Wait, just as a delay does.
    if (object && static_cast<DISPATCHER_HEADER*>(object)->Type == KernelObjectType::ExternalEvent)
    {
        // A program's event is the program's to wait on; the kernel only signals it.
        KeBugCheckEx(kInvalidWait, reinterpret_cast<ULONG_PTR>(object), 0, 0, 0);
        return STATUS_INVALID_PARAMETER;
    }
    return KernelScheduler::Get().Wait(static_cast<DISPATCHER_HEADER*>(object), timeout);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, LARGE_INTEGER* interval)
{
    // With no object to acquire, the timeout is what ends the wait: an interval of -10000 is 10000
    // units of 100 ns, so 1 ms from now.
    NTSTATUS status = KernelScheduler::Get().Wait(nullptr, interval);
    // A delay that ran its course is a success, not a time-out.
    return status == STATUS_TIMEOUT ? STATUS_SUCCESS : status;
}
