#include "Platform/Kernel/Scheduler.h"

#include "Platform/Base/NtStatus.h"
#include "Platform/Core/Realtime.h"
#include "Platform/Core/WallClock.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
constexpr LONGLONG kUnitsPerMillisecond = 10000;
// Interrupt time does not start at zero, so that code may use 0 as "no time".
constexpr LONGLONG kClockStart = 10'000'000;
// System time of the stepped clock at its start: 2024-01-01 00:00 UTC in 100 ns since 1601.
constexpr LONGLONG kSteppedSystemStart = 133'485'408'000'000'000;
// The stepped clock's end for its clients, about 14,600 years after its start: above it lies
// room for the timers and waits set relative to the clock and for the host's own winding.
constexpr LONGLONG kSteppedClientEnd = LONGLONG{1} << 62;
// The latest stepped time whose system time can still be told: the clock stops there.
constexpr LONGLONG kSteppedClockEnd = std::numeric_limits<LONGLONG>::max() - kSteppedSystemStart + kClockStart;
// Worker threads are made when work arrives and none is idle; a work item that blocks on
// another keeps the other runnable as long as this limit allows.
constexpr size_t kMaxWorkers = 32;
constexpr size_t kBlockedRoom = 256; // threads blocked in kernel waits at once, before the list grows

thread_local bool isHostThread = false;
thread_local ULONG_PTR threadId = 0;
std::atomic<ULONG_PTR> nextThreadId{1};

[[noreturn]] void Fatal(const char* message)
{
    std::fprintf(stderr, "kernel: %s\n", message);
    std::abort();
}

bool IsNotificationType(UCHAR type)
{
    return type == KernelObjectType::NotificationEvent || type == KernelObjectType::NotificationTimer;
}
}

ULONG_PTR KernelCurrentThread()
{
    if (!threadId)
        threadId = nextThreadId++;
    return threadId;
}

KernelScheduler& KernelScheduler::Get()
{
    static KernelScheduler scheduler;
    return scheduler;
}

KernelScheduler::KernelScheduler() : mVirtualNow(kClockStart), mEpoch(std::chrono::steady_clock::now())
{
    // Room for every thread a host runs, so that a wait does not allocate.
    mBlocked.reserve(kBlockedRoom);
}

KernelScheduler::~KernelScheduler()
{
    {
        Lock lock(mLock);
        mShutdown = true;
        for (KernelWaitBlock* wait : mBlocked)
            wait->Wake.notify_all();
        mDpcWake.notify_all();
        mWorkWake.notify_all();
    }
    if (mDpcThread.joinable())
        mDpcThread.join();
    for (auto& worker : mWorkers)
        worker.join();
}

// ---- clock

LONGLONG KernelScheduler::RealNow() const
{
    auto elapsed = std::chrono::steady_clock::now() - mEpoch;
    return kClockStart + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
}

LONGLONG KernelScheduler::NowLocked() const
{
    return mStepped ? mVirtualNow : RealNow();
}

LONGLONG KernelScheduler::InterruptTime()
{
    if (!mSteppedSeen.load(std::memory_order_acquire))
        return RealNow();
    Lock lock(mLock);
    return NowLocked();
}

LONGLONG KernelScheduler::SystemTime()
{
    Lock lock(mLock);
    return SystemTimeLocked();
}

LONGLONG KernelScheduler::SystemTimeLocked() const
{
    if (!mStepped)
        return Platform::WallClockFileTime();
    LONGLONG systemTime;
    if (__builtin_add_overflow(kSteppedSystemStart + (mVirtualNow - kClockStart), mSteppedSystemShift, &systemTime))
        return std::numeric_limits<LONGLONG>::max(); // set late and run on: it stops at its end
    return systemTime;
}

void KernelScheduler::SetSystemTime(LONGLONG systemTime)
{
    Lock lock(mLock);
    if (!mStepped)
        Fatal("KernelClockSetSystemTime needs the stepped clock");
    if (systemTime < 0)
        Fatal("KernelClockSetSystemTime before 1601");
    mSteppedSystemShift = systemTime - (kSteppedSystemStart + (mVirtualNow - kClockStart));
}

std::chrono::steady_clock::time_point KernelScheduler::RealTimeOf(LONGLONG interruptTime) const
{
    // A deadline centuries away lies past the monotonic clock's range: it is waited for as one
    // that never comes, not as one long past, which would wake the wait again at once.
    LONGLONG nanoseconds;
    if (__builtin_mul_overflow(interruptTime - kClockStart, LONGLONG{100}, &nanoseconds) ||
        nanoseconds > (std::chrono::steady_clock::time_point::max() - mEpoch).count())
        return std::chrono::steady_clock::time_point::max();
    return mEpoch + std::chrono::nanoseconds(nanoseconds);
}

LONGLONG KernelScheduler::DeadlineLocked(LONGLONG timeout) const
{
    LONGLONG now = NowLocked();
    // An absolute due time is a time of the wall clock: told once in interrupt time, which a
    // later step of the wall clock does not move (no driver waits for one).
    const LONGLONG left = timeout == std::numeric_limits<LONGLONG>::min() ? std::numeric_limits<LONGLONG>::max()
                          : timeout < 0                                   ? -timeout
                                        : std::max<LONGLONG>(0, timeout - SystemTimeLocked());
    LONGLONG deadline;
    // The longest time-outs stop at the clock's end instead of wrapping to a time long past.
    if (__builtin_add_overflow(now, left, &deadline))
        return std::numeric_limits<LONGLONG>::max();
    return deadline;
}

void KernelScheduler::UseStepped()
{
    Lock lock(mLock);
    if (mStepped)
        return;
    if (mTimers || mDpcHead || mWorkHead || !mBlocked.empty())
        Fatal("KernelClockUseStepped called while timers, DPCs, work items or waits exist");
    mStepped = true;
    mSteppedSeen.store(true, std::memory_order_release);
    mVirtualNow = kClockStart;
    mSteppedSystemShift = 0;
}

bool KernelScheduler::IsStepped()
{
    Lock lock(mLock);
    return mStepped;
}

LONGLONG KernelScheduler::NextEventLocked(bool* found) const
{
    *found = false;
    LONGLONG next = 0;
    for (KTIMER* timer = mTimers; timer; timer = timer->Next)
        if (!*found || static_cast<LONGLONG>(timer->DueTime) < next)
        {
            next = static_cast<LONGLONG>(timer->DueTime);
            *found = true;
        }
    for (KernelWaitBlock* wait : mBlocked)
        if (wait->Timed && (!*found || wait->Deadline < next))
        {
            next = wait->Deadline;
            *found = true;
        }
    return next;
}

void KernelScheduler::Advance(LONGLONG interval)
{
    if (isHostThread)
        Fatal("KernelClockAdvance called from a DPC or work item");
    Lock lock(mLock);
    if (!mStepped)
        Fatal("KernelClockAdvance needs the stepped clock");
    LONGLONG target = mVirtualNow + std::clamp<LONGLONG>(interval, 0, kSteppedClockEnd - mVirtualNow);
    for (;;)
    {
        WaitIdleLocked(lock);
        bool found;
        LONGLONG next = NextEventLocked(&found);
        if (!found || next > target)
            break;
        mVirtualNow = std::max(mVirtualNow, next);
        ExpireWaitsLocked();
        mDpcWake.notify_all();
    }
    mVirtualNow = target;
    ExpireWaitsLocked();
    mDpcWake.notify_all();
    WaitIdleLocked(lock);
}

LONGLONG KernelScheduler::StepRoom()
{
    Lock lock(mLock);
    return std::max<LONGLONG>(0, kSteppedClientEnd - mVirtualNow);
}

void KernelScheduler::RunUntilIdle()
{
    if (isHostThread)
        Fatal("KernelRunUntilIdle called from a DPC or work item");
    Lock lock(mLock);
    WaitIdleLocked(lock);
}

bool KernelScheduler::AnyTimerDueLocked() const
{
    LONGLONG now = NowLocked();
    for (KTIMER* timer = mTimers; timer; timer = timer->Next)
        if (static_cast<LONGLONG>(timer->DueTime) <= now)
            return true;
    return false;
}

bool KernelScheduler::IdleLocked() const
{
    return mBusy == 0 && !mDpcHead && !mWorkHead && !AnyTimerDueLocked();
}

void KernelScheduler::WaitIdleLocked(Lock& lock)
{
    while (!IdleLocked())
    {
        if (mStepped)
            mIdleWake.wait(lock);
        else // due real-time timers make no notification of their own
            mIdleWake.wait_for(lock, std::chrono::milliseconds(1));
    }
}

// ---- dispatcher objects

bool KernelScheduler::TryAcquireLocked(DISPATCHER_HEADER* object)
{
    if (object->Type == KernelObjectType::Mutex)
    {
        auto* mutex = reinterpret_cast<KMUTEX*>(object);
        if (object->SignalState > 0)
        {
            object->SignalState = 0;
            mutex->OwnerThread = KernelCurrentThread();
            mutex->Recursion = 1;
            return true;
        }
        if (mutex->OwnerThread == KernelCurrentThread())
        {
            ++mutex->Recursion;
            return true;
        }
        return false;
    }
    if (object->SignalState <= 0)
        return false;
    if (!IsNotificationType(object->Type))
        object->SignalState = 0;
    return true;
}

void KernelScheduler::UnlinkLocked(KernelWaitBlock* wait)
{
    if (wait->Object)
    {
        for (KernelWaitBlock** link = &wait->Object->WaitList; *link; link = &(*link)->Next)
            if (*link == wait)
            {
                *link = wait->Next;
                break;
            }
    }
    wait->Next = nullptr;
    mBlocked.erase(std::remove(mBlocked.begin(), mBlocked.end(), wait), mBlocked.end());
}

void KernelScheduler::SatisfyLocked(KernelWaitBlock* wait, NTSTATUS status)
{
    UnlinkLocked(wait);
    wait->Done = true;
    wait->Status = status;
    if (wait->HostThread)
        ++mBusy; // runs again from now on, whenever it is scheduled
    wait->Wake.notify_one();
}

void KernelScheduler::SignalLocked(DISPATCHER_HEADER* object)
{
    if (IsNotificationType(object->Type))
    {
        object->SignalState = 1;
        while (KernelWaitBlock* wait = object->WaitList)
            SatisfyLocked(wait, STATUS_SUCCESS);
        return;
    }
    if (KernelWaitBlock* wait = object->WaitList)
    {
        object->SignalState = 0;
        SatisfyLocked(wait, STATUS_SUCCESS);
    }
    else
    {
        object->SignalState = 1;
    }
}

void KernelScheduler::ExpireWaitsLocked()
{
    LONGLONG now = NowLocked();
    // In place, without a list of its own: satisfying a wait takes it out of mBlocked, and
    // the one after it moves into its place.
    for (size_t i = 0; i < mBlocked.size();)
    {
        KernelWaitBlock* wait = mBlocked[i];
        if (wait->Timed && wait->Deadline <= now)
            SatisfyLocked(wait, STATUS_TIMEOUT);
        else
            ++i;
    }
}

NTSTATUS KernelScheduler::Wait(DISPATCHER_HEADER* object, const LARGE_INTEGER* timeout)
{
    bool poll = timeout && timeout->QuadPart == 0;
    KernelAssertIrqlAtMost(poll ? DISPATCH_LEVEL : APC_LEVEL, "KeWaitForSingleObject");
    Lock lock(mLock);
    if (object && TryAcquireLocked(object))
        return STATUS_SUCCESS;
    if (poll)
        return STATUS_TIMEOUT;

    KernelWaitBlock wait;
    wait.Object = object;
    wait.Thread = KernelCurrentThread();
    wait.HostThread = isHostThread;
    if (timeout)
    {
        wait.Timed = true;
        wait.Deadline = DeadlineLocked(timeout->QuadPart);
        if (wait.Deadline <= NowLocked())
            return STATUS_TIMEOUT;
    }
    if (object)
    {
        KernelWaitBlock** link = &object->WaitList;
        while (*link)
            link = &(*link)->Next;
        *link = &wait;
    }
    mBlocked.push_back(&wait);
    if (wait.HostThread)
    {
        --mBusy;
        // A work item blocked on another one must not leave that one queued behind it.
        if (mWorkHead && mIdleWorkers == 0)
            StartWorkerLocked();
        mIdleWake.notify_all();
    }

    while (!wait.Done && !mShutdown)
    {
        if (wait.Timed && !mStepped)
        {
            wait.Wake.wait_until(lock, RealTimeOf(wait.Deadline));
            if (!wait.Done && NowLocked() >= wait.Deadline)
                SatisfyLocked(&wait, STATUS_TIMEOUT);
        }
        else
        {
            wait.Wake.wait(lock);
        }
    }
    if (!wait.Done) // the host is shutting down
    {
        UnlinkLocked(&wait);
        if (wait.HostThread)
            ++mBusy;
        return STATUS_UNSUCCESSFUL;
    }
    return wait.Status;
}

LONG KernelScheduler::SetSignal(DISPATCHER_HEADER* object)
{
    Lock lock(mLock);
    LONG previous = object->SignalState;
    SignalLocked(object);
    return previous;
}

LONG KernelScheduler::ClearSignal(DISPATCHER_HEADER* object)
{
    Lock lock(mLock);
    LONG previous = object->SignalState;
    object->SignalState = 0;
    return previous;
}

LONG KernelScheduler::ReadSignal(DISPATCHER_HEADER* object)
{
    Lock lock(mLock);
    return object->SignalState;
}

LONG KernelScheduler::ReleaseMutex(KMUTEX* mutex)
{
    Lock lock(mLock);
    if (mutex->Header.SignalState > 0 || mutex->OwnerThread != KernelCurrentThread())
        Fatal("KeReleaseMutex on a mutex the thread does not own");
    LONG previous = mutex->Header.SignalState;
    if (--mutex->Recursion > 0)
        return previous;
    if (KernelWaitBlock* wait = mutex->Header.WaitList)
    {
        mutex->OwnerThread = wait->Thread;
        mutex->Recursion = 1;
        SatisfyLocked(wait, STATUS_SUCCESS);
    }
    else
    {
        mutex->OwnerThread = 0;
        mutex->Header.SignalState = 1;
    }
    return previous;
}

// ---- timers and DPCs

BOOLEAN KernelScheduler::SetTimer(KTIMER* timer, LONGLONG dueTime, LONG period, KDPC* dpc)
{
    Lock lock(mLock);
    BOOLEAN wasArmed = timer->Inserted;
    if (!timer->Inserted)
    {
        timer->Next = mTimers;
        mTimers = timer;
        timer->Inserted = TRUE;
    }
    timer->Header.SignalState = 0;
    timer->DueTime = static_cast<ULONGLONG>(DeadlineLocked(dueTime));
    timer->Period = period;
    timer->Dpc = dpc;
    StartDpcThreadLocked();
    mDpcWake.notify_all();
    return wasArmed;
}

BOOLEAN KernelScheduler::CancelTimer(KTIMER* timer)
{
    Lock lock(mLock);
    BOOLEAN wasArmed = timer->Inserted;
    if (timer->Inserted)
    {
        for (KTIMER** link = &mTimers; *link; link = &(*link)->Next)
            if (*link == timer)
            {
                *link = timer->Next;
                break;
            }
        timer->Next = nullptr;
        timer->Inserted = FALSE;
    }
    // Also drop an expiry that is queued and has not started, so that an owner that cancels
    // before freeing its timer is not called afterwards.
    if (timer->Dpc && timer->Dpc->Inserted)
    {
        KDPC** link = &mDpcHead;
        KDPC* previous = nullptr;
        for (; *link && *link != timer->Dpc; link = &(*link)->Next)
            previous = *link;
        if (*link)
        {
            *link = timer->Dpc->Next;
            if (mDpcTail == timer->Dpc)
                mDpcTail = previous;
            timer->Dpc->Next = nullptr;
            timer->Dpc->Inserted = FALSE;
            mIdleWake.notify_all();
        }
    }
    return wasArmed;
}

void KernelScheduler::InsertDpcLocked(KDPC* dpc, PVOID argument1, PVOID argument2)
{
    dpc->SystemArgument1 = argument1;
    dpc->SystemArgument2 = argument2;
    dpc->Inserted = TRUE;
    dpc->Next = nullptr;
    if (mDpcTail)
        mDpcTail->Next = dpc;
    else
        mDpcHead = dpc;
    mDpcTail = dpc;
}

BOOLEAN KernelScheduler::InsertDpc(KDPC* dpc, PVOID argument1, PVOID argument2)
{
    Lock lock(mLock);
    if (dpc->Inserted)
        return FALSE;
    InsertDpcLocked(dpc, argument1, argument2);
    StartDpcThreadLocked();
    mDpcWake.notify_all();
    return TRUE;
}

BOOLEAN KernelScheduler::RemoveDpc(KDPC* dpc)
{
    Lock lock(mLock);
    if (!dpc->Inserted)
        return FALSE;
    KDPC* previous = nullptr;
    for (KDPC** link = &mDpcHead; *link; link = &(*link)->Next)
    {
        if (*link == dpc)
        {
            *link = dpc->Next;
            if (mDpcTail == dpc)
                mDpcTail = previous;
            break;
        }
        previous = *link;
    }
    dpc->Next = nullptr;
    dpc->Inserted = FALSE;
    mIdleWake.notify_all();
    return TRUE;
}

void KernelScheduler::FlushDpcs()
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KeFlushQueuedDpcs");
    Lock lock(mLock);
    while ((mDpcHead || mDpcRunning) && !mShutdown)
        mIdleWake.wait(lock);
}

void KernelScheduler::ExpireTimersLocked()
{
    LONGLONG now = NowLocked();
    std::vector<KTIMER*> due;
    for (KTIMER* timer = mTimers; timer; timer = timer->Next)
        if (static_cast<LONGLONG>(timer->DueTime) <= now)
            due.push_back(timer);
    for (KTIMER* timer : due)
    {
        if (timer->Period > 0)
        {
            LONGLONG next = static_cast<LONGLONG>(timer->DueTime) + timer->Period * kUnitsPerMillisecond;
            // A real-time host that fell behind skips the periods it missed.
            timer->DueTime = static_cast<ULONGLONG>(next > now ? next : now + timer->Period * kUnitsPerMillisecond);
        }
        else
        {
            for (KTIMER** link = &mTimers; *link; link = &(*link)->Next)
                if (*link == timer)
                {
                    *link = timer->Next;
                    break;
                }
            timer->Next = nullptr;
            timer->Inserted = FALSE;
        }
        SignalLocked(&timer->Header);
        if (timer->Dpc && !timer->Dpc->Inserted)
            InsertDpcLocked(timer->Dpc, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(now & 0xFFFFFFFF)),
                            reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(now >> 32)));
    }
}

void KernelScheduler::StartDpcThreadLocked()
{
    if (mDpcThread.joinable() || mShutdown)
        return;
    ++mBusy; // the thread starts running
    mDpcThread = std::thread([this] { DpcThread(); });
}

void KernelScheduler::DpcThread()
{
    isHostThread = true;
    NameRealtimeThread(0, "dpc");
    // The thread may start before the program has said whether it streams in real time (a
    // timer set while libraries load): it looks each pass until it has asked.
    bool realtimeAsked = false;
    Lock lock(mLock);
    while (!mShutdown)
    {
        if (!realtimeAsked && RealtimeKernelThreadsWanted())
        {
            RaiseThreadToRealtime(0, kDeferredCallRealtimePriority);
            realtimeAsked = true;
        }
        ExpireTimersLocked();
        if (KDPC* dpc = mDpcHead)
        {
            mDpcHead = dpc->Next;
            if (!mDpcHead)
                mDpcTail = nullptr;
            dpc->Next = nullptr;
            dpc->Inserted = FALSE;
            // Copied now: the routine may free or requeue the DPC.
            PKDEFERRED_ROUTINE routine = dpc->DeferredRoutine;
            PVOID context = dpc->DeferredContext;
            PVOID argument1 = dpc->SystemArgument1;
            PVOID argument2 = dpc->SystemArgument2;
            mDpcRunning = true;
            lock.unlock();
            KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
            routine(dpc, context, argument1, argument2);
            if (KeGetCurrentIrql() != DISPATCH_LEVEL)
                Fatal("a DPC returned at another IRQL than DISPATCH_LEVEL");
            KeLowerIrql(old);
            lock.lock();
            mDpcRunning = false;
            mIdleWake.notify_all();
            continue;
        }
        --mBusy;
        mIdleWake.notify_all();
        bool found = false;
        LONGLONG next = 0;
        for (KTIMER* timer = mTimers; timer; timer = timer->Next)
            if (!found || static_cast<LONGLONG>(timer->DueTime) < next)
            {
                next = static_cast<LONGLONG>(timer->DueTime);
                found = true;
            }
        if (found && !mStepped)
            mDpcWake.wait_until(lock, RealTimeOf(next));
        else
            mDpcWake.wait(lock);
        ++mBusy;
    }
    --mBusy;
}

// ---- work items

void KernelScheduler::QueueWork(IO_WORKITEM* item)
{
    Lock lock(mLock);
    if (item->Queued)
        Fatal("IoQueueWorkItem on a work item that is already queued");
    item->Queued = TRUE;
    item->Next = nullptr;
    if (mWorkTail)
        mWorkTail->Next = item;
    else
        mWorkHead = item;
    mWorkTail = item;
    if (mIdleWorkers == 0)
        StartWorkerLocked();
    mWorkWake.notify_one();
}

void KernelScheduler::StartWorkerLocked()
{
    if (mWorkers.size() >= kMaxWorkers || mShutdown)
        return;
    ++mBusy;
    mWorkers.emplace_back([this] { WorkerThread(); });
}

void KernelScheduler::WorkerThread()
{
    isHostThread = true;
    if (RealtimeKernelThreadsWanted())
        RaiseThreadToRealtime(0, kWorkItemRealtimePriority);
    Lock lock(mLock);
    for (;;)
    {
        if (mShutdown) // work still queued at exit is dropped
            break;
        if (IO_WORKITEM* item = mWorkHead)
        {
            mWorkHead = item->Next;
            if (!mWorkHead)
                mWorkTail = nullptr;
            item->Next = nullptr;
            item->Queued = FALSE;
            // Copied now: the routine usually frees its own work item.
            PIO_WORKITEM_ROUTINE routine = item->Routine;
            PDEVICE_OBJECT device = item->DeviceObject;
            PVOID context = item->Context;
            lock.unlock();
            routine(device, context);
            if (KeGetCurrentIrql() != PASSIVE_LEVEL)
                Fatal("a work item returned above PASSIVE_LEVEL");
            lock.lock();
            continue;
        }
        --mBusy;
        ++mIdleWorkers;
        mIdleWake.notify_all();
        mWorkWake.wait(lock);
        --mIdleWorkers;
        ++mBusy;
    }
    --mBusy;
}

// ---- host threads

std::thread KernelScheduler::StartHostThread(void (*routine)(PVOID), PVOID context)
{
    {
        Lock lock(mLock);
        ++mBusy; // the thread starts running
    }
    return std::thread([this, routine, context] {
        isHostThread = true;
        NameRealtimeThread(0, "hardware");
        // Host threads play the machine's hardware, which nothing on it preempts.
        if (RealtimeKernelThreadsWanted())
            RaiseThreadToRealtime(0, kBusRealtimePriority);
        routine(context);
        Lock lock(mLock);
        --mBusy;
        mIdleWake.notify_all();
    });
}
