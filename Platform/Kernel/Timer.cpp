/*
 * Prepares timers and DPCs and hands them to the scheduler, which links them into its queues
 * through their own Next fields. A timer or DPC must therefore be initialised before its first use
 * and stay in memory while queued.
 */
#include "Platform/Kernel/Timer.h"

#include "Platform/Kernel/Scheduler.h"

void KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID deferredContext)
{
    dpc->DeferredRoutine = routine;
    dpc->DeferredContext = deferredContext;
    dpc->SystemArgument1 = nullptr;
    dpc->SystemArgument2 = nullptr;
    dpc->Next = nullptr;
    // Clears the link without taking the DPC off the queue, so a queued DPC must not be
    // initialised again.
    dpc->Inserted = FALSE;
}

BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID systemArgument1, PVOID systemArgument2)
{
    return KernelScheduler::Get().InsertDpc(dpc, systemArgument1, systemArgument2);
}

BOOLEAN KeRemoveQueueDpc(PRKDPC dpc)
{
    return KernelScheduler::Get().RemoveDpc(dpc);
}

void KeFlushQueuedDpcs()
{
    KernelScheduler::Get().FlushDpcs();
}

void KeInitializeTimer(PKTIMER timer)
{
    KeInitializeTimerEx(timer, NotificationTimer);
}

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type)
{
    timer->Header.Type =
        type == NotificationTimer ? KernelObjectType::NotificationTimer : KernelObjectType::SynchronizationTimer;
    timer->Header.SignalState = 0;
    timer->Header.WaitList = nullptr;
    timer->DueTime = 0;
    timer->Period = 0;
    timer->Dpc = nullptr;
    timer->Next = nullptr;
    // The same holds for an armed timer: cancel it before initialising it again.
    timer->Inserted = FALSE;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc)
{
    return KeSetTimerEx(timer, dueTime, 0, dpc);
}

BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG period, PKDPC dpc)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "KeSetTimerEx");
    // A negative period counts as 0, so -5 gives a one-shot timer, while 10 repeats every 10 ms.
    return KernelScheduler::Get().SetTimer(timer, dueTime.QuadPart, period < 0 ? 0 : period, dpc);
}

BOOLEAN KeCancelTimer(PKTIMER timer)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "KeCancelTimer");
    return KernelScheduler::Get().CancelTimer(timer);
}

BOOLEAN KeReadStateTimer(PKTIMER timer)
{
    return KernelScheduler::Get().ReadSignal(&timer->Header) > 0;
}
