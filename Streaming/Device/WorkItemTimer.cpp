/*
 * Runs a periodic callback in a system worker thread, at PASSIVE_LEVEL, instead of in the timer's
 * DPC. Init comes first; Start arms the timer under a remove-lock reference that Stop returns.
 * Each Tick takes a further reference and queues a work item, and RunTick calls the callback,
 * frees the tick's memory and drops that reference.
 */
#include "Streaming/Device/WorkItemTimer.h"

#include "Streaming/Device/DeviceContext.h"

namespace
{
struct TickWork
{
    PIO_WORKITEM Item;
    WorkItemTimer* Timer;
};
}

void WorkItemTimer::Init(KSDEVICE** holder, ULONG periodMs, WorkItemTimerCallback callback, PVOID context)
{
    mHolder = holder;
    mPeriodMs = periodMs;
    mCallback = callback;
    mContext = context;
    mActive = 0;
    KeInitializeDpc(&mDpc, Tick, this);
    KeInitializeTimer(&mTimer);
}

void WorkItemTimer::SetCallback(WorkItemTimerCallback callback, PVOID context)
{
    mCallback = callback;
    mContext = context;
}

// Zero keeps the period already set. Calling it on an active timer re-arms it with the one
// reference it has; if the remove lock is refused, the timer stays unarmed.
void WorkItemTimer::Start(ULONG periodMs)
{
    if (periodMs)
        mPeriodMs = periodMs;
    if (!__atomic_load_n(&mActive, __ATOMIC_ACQUIRE))
    {
        if (!DeviceContext::FromHolder(mHolder)->AcquireRemoveLock())
            return;
        __atomic_store_n(&mActive, 1, __ATOMIC_RELEASE);
    }
    LARGE_INTEGER due;
    // Milliseconds to 100 ns units, negative for a relative time: 20 ms gives -200000. The repeat
    // period below stays in milliseconds.
    due.QuadPart = -static_cast<LONGLONG>(mPeriodMs) * 10000;
    KeSetTimerEx(&mTimer, due, static_cast<LONG>(mPeriodMs), &mDpc);
}

void WorkItemTimer::Stop()
{
    if (!mHolder || !__atomic_load_n(&mActive, __ATOMIC_ACQUIRE))
        return;
    // Cleared before the cancel so that a tick already waiting in the work queue finds it 0 and
    // skips the callback.
    __atomic_store_n(&mActive, 0, __ATOMIC_RELEASE);
    KeCancelTimer(&mTimer);
    DeviceContext::FromHolder(mHolder)->ReleaseRemoveLock();
}

void WorkItemTimer::Tick(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* timer = static_cast<WorkItemTimer*>(context);
    DeviceContext* device = DeviceContext::FromHolder(timer->mHolder);
    // This reference belongs to the tick and passes to RunTick, so the device stays in place while
    // the work item is queued.
    if (!device->IsStarted() || !device->AcquireRemoveLock())
        return;
    auto* work = static_cast<TickWork*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(TickWork), kTickTag));
    PIO_WORKITEM item = work ? IoAllocateWorkItem(device->FunctionalDevice()) : nullptr;
    // Covers failure of either allocation. The tick is dropped and its reference returned; the
    // timer keeps running, so the next period tries again.
    if (!item)
    {
        if (work)
            ExFreePoolWithTag(work, kTickTag);
        device->ReleaseRemoveLock();
        return;
    }
    work->Item = item;
    work->Timer = timer;
    IoQueueWorkItem(item, RunTick, DelayedWorkQueue, work);
}

void WorkItemTimer::RunTick(PDEVICE_OBJECT, PVOID tick)
{
    auto* work = static_cast<TickWork*>(tick);
    WorkItemTimer* timer = work->Timer;
    DeviceContext* device = DeviceContext::FromHolder(timer->mHolder);
    // Checked again because the timer may have been stopped, or the device have left Started,
    // since the DPC queued this item.
    if (__atomic_load_n(&timer->mActive, __ATOMIC_ACQUIRE) && device->IsStarted())
        timer->mCallback(timer->mContext);
    // The item goes first, as its pointer is stored in `work`. The lock is released after both,
    // when nothing of the tick is left.
    IoFreeWorkItem(work->Item);
    ExFreePoolWithTag(work, kTickTag);
    device->ReleaseRemoveLock();
}
