#include "ZIZizuzorir/System/ThreadPool.h"

#include "Platform/Core/Waits.h"

namespace VX
{
// The queue thread's job. It points at its pool without holding it: the pool stops the queue
// thread before anything else when it goes, and a pool held by its own queue thread could end
// up destroyed on that thread, which cannot wait for itself.
class LThreadPool::QueueDispatch : public LThreadWorker
{
public:
    explicit QueueDispatch(LThreadPool* pool) : mPool(pool) {}
    DWORD Run(const RCPtr<LRefCountedObject>& parameter) override { return mPool->Run(parameter); }
    StringW ToString() const override { return mPool->ToString(); }

private:
    LThreadPool* const mPool;
};

LThreadPool::LThreadPool(int32_t threadCount, int32_t queuePriority)
    : mThreadCount(threadCount),
      mThreaderDone(threadCount > 0 && DWORD(threadCount) <= MAXIMUM_WAIT_OBJECTS ? uint32_t(threadCount) : 0),
      mQueueThreader(std::make_unique<RetriggerableThreader>(StringW(u"LThreadPool::mQueueThreader"))),
      mQueueThreaderIdle(new LEvent), mQueuePriority(queuePriority), mDispatch(new QueueDispatch(this))
{
    if (threadCount <= 0 || DWORD(threadCount) > MAXIMUM_WAIT_OBJECTS)
        VX_THROW_OUT_OF_RANGE("thread count");
    for (int32_t i = 0; i < threadCount; ++i)
        mThreaders.push_back(std::make_unique<RetriggerableThreader>());
    mQueueThreaderIdle->Set();
}

LThreadPool::~LThreadPool()
{
    Stop();
}

void LThreadPool::Stop()
{
    InterlockedExchange(&mThreadCount, 0);
    RCPtrArray<LWorkerParams, 16, 16> dropped;
    {
        CAutoLock guard(&mLock);
        dropped.Append(mQueue);
        mQueue.Clear();
    }
    dropped.Clear();
    mQueueThreader.reset();
    while (!mThreaders.empty())
        mThreaders.pop_back();
}

bool LThreadPool::StartOn(int32_t index, const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                          int32_t priority)
{
    RetriggerableThreader& threader = *mThreaders[index];
    if (threader.IsBusy())
        return false;
    threader.SetName(worker ? worker->ToString() : StringW());
    return SUCCEEDED(threader.Trigger(worker, parameter, mThreaderDone.GetEvent(index), priority));
}

void LThreadPool::QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                            int32_t priority)
{
    RCPtr<LWorkerParams> job; // let go of after the lock
    CAutoLock guard(&mLock);
    int32_t count = ReadAcquire(&mThreadCount);
    for (int32_t i = 0; i < count; ++i)
    {
        // A single thread takes waiting jobs in order: a new one must not overtake them.
        if (mQueue.GetCount() > 0 && count == 1)
            break;
        if (StartOn(i, worker, parameter, priority))
            return;
    }
    if (count <= 0)
        return;
    job = new LWorkerParams(worker, parameter, priority);
    uint32_t queued = mQueue.GetCount();
    uint32_t at = 0;
    while (at < queued && (*mQueue.GetAt(at))->priority < priority)
        ++at;
    mQueue.InsertAt(at, job);
    if (queued == 0)
    {
        // The queue thread may still be finishing its last dispatch, which it ends without the
        // lock held, so this wait is short.
        mQueueThreaderIdle->Wait(INFINITE);
        mQueueThreader->Trigger(mDispatch, nullptr, mQueueThreaderIdle, mQueuePriority);
    }
}

uint32_t LThreadPool::GetQueuedCount() const
{
    CAutoLock guard(&mLock);
    return mQueue.GetCount();
}

DWORD LThreadPool::Run(const RCPtr<LRefCountedObject>&)
{
    for (;;)
    {
        // Only a bad handle, which the pool never has, fails the wait; there is no index to
        // go by then.
        int32_t index = mThreaderDone.WaitAny(INFINITE);
        if (index < 0)
            return 0;
        RCPtr<LWorkerParams> job;
        CAutoLock guard(&mLock);
        uint32_t queued = mQueue.GetCount();
        if (queued == 0)
            return 0;
        if (index >= ReadAcquire(&mThreadCount) || mThreaders[index]->IsBusy())
            continue;
        mQueue.RemoveLast(job);
        StartOn(index, job->worker, job->parameter, job->priority);
        if (queued == 1)
            return 0;
    }
}

StringW LThreadPool::ToString() const
{
    return mName.IsEmpty() ? StringW(u"Unnamed ThreadPool") : mName;
}
}
