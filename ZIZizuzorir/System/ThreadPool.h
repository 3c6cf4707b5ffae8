#pragma once
// A fixed set of threads for short jobs. A job goes straight to an idle thread; when every
// thread is busy (or, in a pool of one thread, jobs are already waiting) it waits in a queue
// ordered by priority, higher numbers first and, among equal priorities, oldest first, and a
// queue thread hands the waiting jobs to threads as they finish. A job is never refused.
//
// Stopping (or destroying) the pool drops the jobs still waiting; jobs already running finish
// first (see Thread for the limit).
#include "ZIZizuzorir/System/EventPool.h"
#include "ZIZizuzorir/System/RetriggerableThreader.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/ReuseAllocator.h"

#include <memory>
#include <vector>

namespace VX
{
class LThreadPool : public LThreadWorker
{
public:
    // One waiting job. Job records of all pools come from one process-wide pool of blocks.
    class LWorkerParams : public virtual LRefCountedObject, public PooledAllocation<LWorkerParams, 1, true>
    {
    public:
        LWorkerParams(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter, int32_t priority)
            : worker(worker), parameter(parameter), priority(priority)
        {
        }

        const RCPtr<LThreadWorker> worker;
        const RCPtr<LRefCountedObject> parameter;
        const int32_t priority;
    };

    // `threadCount` threads, 1 to MAXIMUM_WAIT_OBJECTS (else "Out of Range"); the queue thread
    // runs at `queuePriority` (a Win32 thread priority).
    LThreadPool(int32_t threadCount, int32_t queuePriority);
    // Stop.
    ~LThreadPool() override;

    // Takes no more jobs, discards the waiting ones, then stops the queue thread and each
    // thread from the last to the first, a running job finishing first. Safe to call again;
    // not while another thread queues work.
    void Stop();

    // Runs the job now on an idle thread, named after the worker's ToString, or queues it.
    void QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter, int32_t priority);
    // The number of jobs waiting.
    uint32_t GetQueuedCount() const;
    // The dispatch loop of the queue thread: hands waiting jobs to threads as they finish,
    // until the queue is empty.
    DWORD Run(const RCPtr<LRefCountedObject>& parameter) override;
    // The pool's name; no pool is ever named, so "Unnamed ThreadPool".
    StringW ToString() const override;

private:
    class QueueDispatch;

    // Names thread `index` after the worker and gives it the job; false when it is busy.
    bool StartOn(int32_t index, const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                 int32_t priority) VX_REQUIRES(mLock);

    volatile LONG mThreadCount; // 0 once the pool is being destroyed
    std::vector<std::unique_ptr<RetriggerableThreader>> mThreaders;
    EventPool mThreaderDone; // event i: thread i finished a job and got no new one yet
    StringW mName;
    std::unique_ptr<RetriggerableThreader> mQueueThreader;
    RCPtr<LEvent> mQueueThreaderIdle;                              // set while the queue thread is not dispatching
    RCPtrArray<LWorkerParams, 16, 16> mQueue VX_GUARDED_BY(mLock); // ascending priority
    mutable Mutex mLock;
    const int32_t mQueuePriority;
    RCPtr<LThreadWorker> mDispatch; // runs Run on the queue thread
};
}
