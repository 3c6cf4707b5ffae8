/*
 * Ties a kernel timer to the device's remove lock and state. Init comes first; Start then takes a
 * lock reference and arms the timer, Tick runs the callback from the DPC, and Stop cancels and
 * gives the reference back. mActive records whether that reference is held, not whether the timer
 * is queued.
 */
#include "Streaming/Device/DpcTimer.h"

#include "Streaming/Device/DeviceContext.h"

void DpcTimer::Init(KSDEVICE** holder, DpcTimerCallback callback, PVOID context)
{
    mHolder = holder;
    mCallback = callback;
    mContext = context;
    mActive = 0;
    mStartTime = 0;
    mInterval = 0;
    KeInitializeDpc(&mDpc, Tick, this);
    KeInitializeTimer(&mTimer);
}

bool DpcTimer::Start(LONGLONG interval, bool relative, bool periodic)
{
    DeviceContext* device = DeviceContext::FromHolder(mHolder);
    __atomic_store_n(&mStartTime, static_cast<LONGLONG>(KeQueryInterruptTime()), __ATOMIC_RELAXED);
    mInterval = interval < 0 ? -interval : interval;
    LARGE_INTEGER due;
    // The kernel reads a negative due time as relative: 50000 becomes -50000, which is 5 ms from
    // now.
    due.QuadPart = relative ? -mInterval : mInterval;
    // A one-shot timer that has fired is still active, so starting it again takes no second
    // reference, and Stop is still needed to release the first.
    if (!mActive)
    {
        if (!device->AcquireRemoveLock())
            return false;
        mActive = 1;
    }
    // The period is in whole milliseconds, rounded down: 25000 first fires after 2.5 ms, then
    // every 2 ms.
    if (periodic)
        return KeSetTimerEx(&mTimer, due, static_cast<LONG>(mInterval / 10000), &mDpc) != FALSE;
    return KeSetTimer(&mTimer, due, &mDpc) != FALSE;
}

bool DpcTimer::Stop()
{
    if (!mActive)
        return false;
    mActive = 0;
    __atomic_store_n(&mStartTime, 0, __ATOMIC_RELAXED);
    bool queued = KeCancelTimer(&mTimer) != FALSE;
    // Released last, because Remove may go ahead once the reference is gone.
    DeviceContext::FromHolder(mHolder)->ReleaseRemoveLock();
    return queued;
}

void DpcTimer::Tick(PKDPC, PVOID context, PVOID, PVOID)
{
    auto* timer = static_cast<DpcTimer*>(context);
    __atomic_store_n(&timer->mStartTime, 0, __ATOMIC_RELAXED);
    DeviceContext* device = DeviceContext::FromHolder(timer->mHolder);
    if (device->IsStarted() && device->AcquireRemoveLock())
    {
        timer->mCallback(timer->mContext);
        device->ReleaseRemoveLock();
    }
}
