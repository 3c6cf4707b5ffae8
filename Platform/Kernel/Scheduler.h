#pragma once
// Internal to the kernel substitute: the one scheduler behind the clock, dispatcher waits,
// timers, DPCs and work items. Everything it guards sits under a single lock (the kernel's
// dispatcher lock), which keeps the idle accounting exact: a thread woken by an event or a
// deadline counts as running from the moment it is woken, so KernelRunUntilIdle and the
// stepped clock never see a quiet moment that is not one.
#include "Platform/Kernel/Sync.h"
#include "Platform/Kernel/Timer.h"
#include "Platform/Kernel/WorkItem.h"

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct IO_WORKITEM
{
    IO_WORKITEM* Next;
    PIO_WORKITEM_ROUTINE Routine;
    PVOID Context;
    PDEVICE_OBJECT DeviceObject;
    BOOLEAN Queued;
};

struct KernelWaitBlock
{
    KernelWaitBlock* Next = nullptr; // in the object's wait list
    DISPATCHER_HEADER* Object = nullptr;
    ULONG_PTR Thread = 0;
    LONGLONG Deadline = 0; // interrupt time, when Timed
    bool Timed = false;
    bool HostThread = false;
    bool Done = false;
    NTSTATUS Status = 0;
    std::condition_variable Wake;
};

namespace KernelObjectType
{
constexpr UCHAR NotificationEvent = 0;
constexpr UCHAR SynchronizationEvent = 1;
constexpr UCHAR Mutex = 2;
constexpr UCHAR NotificationTimer = 8;
constexpr UCHAR SynchronizationTimer = 9;
constexpr UCHAR ExternalEvent = 0x40; // ExternalEvent.h: set and reset only, never waited on
}

ULONG_PTR KernelCurrentThread();

class KernelScheduler
{
public:
    static KernelScheduler& Get();
    ~KernelScheduler();

    // Clock.
    LONGLONG InterruptTime();
    LONGLONG SystemTime();
    void UseStepped();
    bool IsStepped();
    void Advance(LONGLONG interval);
    void SetSystemTime(LONGLONG systemTime);
    LONGLONG StepRoom();
    void RunUntilIdle();

    // Dispatcher objects.
    NTSTATUS Wait(DISPATCHER_HEADER* object, const LARGE_INTEGER* timeout);
    LONG SetSignal(DISPATCHER_HEADER* object);
    LONG ClearSignal(DISPATCHER_HEADER* object);
    LONG ReadSignal(DISPATCHER_HEADER* object);
    LONG ReleaseMutex(KMUTEX* mutex);

    // Timers and DPCs.
    BOOLEAN SetTimer(KTIMER* timer, LONGLONG dueTime, LONG period, KDPC* dpc);
    BOOLEAN CancelTimer(KTIMER* timer);
    BOOLEAN InsertDpc(KDPC* dpc, PVOID argument1, PVOID argument2);
    BOOLEAN RemoveDpc(KDPC* dpc);
    void FlushDpcs();

    // Work items.
    void QueueWork(IO_WORKITEM* item);

    // Host threads (HostThread.h).
    std::thread StartHostThread(void (*routine)(PVOID), PVOID context);

private:
    KernelScheduler();

    using Lock = std::unique_lock<std::mutex>;
    LONGLONG NowLocked() const;
    LONGLONG SystemTimeLocked() const;
    LONGLONG DeadlineLocked(LONGLONG timeout) const;
    std::chrono::steady_clock::time_point RealTimeOf(LONGLONG interruptTime) const;
    bool TryAcquireLocked(DISPATCHER_HEADER* object);
    void SatisfyLocked(KernelWaitBlock* wait, NTSTATUS status);
    void SignalLocked(DISPATCHER_HEADER* object);
    void UnlinkLocked(KernelWaitBlock* wait);
    void ExpireWaitsLocked();
    void ExpireTimersLocked();
    bool AnyTimerDueLocked() const;
    LONGLONG NextEventLocked(bool* found) const;
    bool IdleLocked() const;
    LONGLONG RealNow() const;
    void WaitIdleLocked(Lock& lock);
    void InsertDpcLocked(KDPC* dpc, PVOID argument1, PVOID argument2);
    void StartDpcThreadLocked();
    void StartWorkerLocked();
    void DpcThread();
    void WorkerThread();

    std::mutex mLock;
    bool mStepped = false;
    // mStepped as threads that do not hold the lock see it: real time is read without the
    // lock, which every thread of the host takes and which the bus and deferred calls must
    // never wait for just to read the clock. Set once, before any thread starts.
    std::atomic<bool> mSteppedSeen{false};
    LONGLONG mVirtualNow;
    // How far the stepped clock's system time was set from where it would stand (0 until set).
    LONGLONG mSteppedSystemShift = 0;
    std::chrono::steady_clock::time_point mEpoch;
    bool mShutdown = false;
    int mBusy = 0; // host threads running (not idle, not blocked in a kernel wait)

    KTIMER* mTimers = nullptr;
    KDPC* mDpcHead = nullptr;
    KDPC* mDpcTail = nullptr;
    bool mDpcRunning = false;
    std::thread mDpcThread;
    std::condition_variable mDpcWake;

    IO_WORKITEM* mWorkHead = nullptr;
    IO_WORKITEM* mWorkTail = nullptr;
    int mIdleWorkers = 0;
    std::vector<std::thread> mWorkers;
    std::condition_variable mWorkWake;

    std::vector<KernelWaitBlock*> mBlocked; // every thread blocked in a kernel wait
    std::condition_variable mIdleWake;
};
