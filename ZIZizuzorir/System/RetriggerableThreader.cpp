#include "ZIZizuzorir/System/RetriggerableThreader.h"

#include <atomic>

namespace VX
{
// Shared by the object and its thread, so that a thread left running past the join limit
// still has what it works with.
class RetriggerableThreader::Loop : public virtual LRefCountedObject
{
public:
    Event start{true};
    std::atomic<bool> stop{false};
    // Set from a successful Trigger until the job has run and its handles are let go. The
    // handles below belong to the triggering thread while it is clear and to the threader's
    // thread while it is set.
    std::atomic<bool> busy{false};
    RCPtr<LThreadWorker> worker;
    RCPtr<LRefCountedObject> parameter;
    RCPtr<LEvent> doneEvent;
};

RetriggerableThreader::RetriggerableThreader(const StringW& name)
    : mLoop(new Loop), mThread(RunLoop, mLoop.Get()), mName(name)
{
    mLoop->AddRef(); // the thread's; RunLoop gives it back
    mThread.SetPriorityBoost(false);
    if (!mThread.Start())
        mLoop->Release(); // no thread will run the loop
}

RetriggerableThreader::~RetriggerableThreader()
{
    mLoop->stop = true;
    mLoop->start.Set();
    mThread.Wait(Thread::kJoinLimitMs);
}

DWORD RetriggerableThreader::RunLoop(LPVOID argument)
{
    RCPtr<Loop> loop(static_cast<Loop*>(argument));
    loop->Release(); // the reference taken for this thread now lives in `loop`
    while (!loop->stop)
    {
        loop->start.Wait(INFINITE);
        if (!loop->stop && loop->worker)
            loop->worker->Run(loop->parameter);
        loop->parameter = nullptr;
        loop->worker = nullptr;
        RCPtr<LEvent> done = std::move(loop->doneEvent);
        loop->busy = false;
        if (done)
            done->Set();
    }
    return 0;
}

HRESULT RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                                       const RCPtr<LEvent>& doneEvent, int priority)
{
    if (mLoop->stop)
        return E_FAIL;
    if (mLoop->busy)
    {
        if (!mThread.IsFinished())
            return E_FAIL;
        mLoop->busy = false;
    }
    mThread.SetPriority(priority);
    mLoop->worker = worker;
    mLoop->parameter = parameter;
    mLoop->doneEvent = doneEvent;
    if (doneEvent)
        doneEvent->Reset();
    mLoop->busy = true;
    return mLoop->start.Set() ? S_OK : E_FAIL;
}

HRESULT RetriggerableThreader::Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                                       int priority)
{
    return Trigger(worker, parameter, nullptr, priority);
}

bool RetriggerableThreader::IsBusy()
{
    if (!mLoop->busy)
        return false;
    if (!mThread.IsFinished())
        return true;
    mLoop->busy = false;
    return false;
}

StringW RetriggerableThreader::GetName() const
{
    CAutoLock guard(&mNameLock);
    return mName;
}

void RetriggerableThreader::SetName(const StringW& name)
{
    CAutoLock guard(&mNameLock);
    mName = name;
}
}
