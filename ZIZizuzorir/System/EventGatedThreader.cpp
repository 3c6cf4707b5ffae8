#include "ZIZizuzorir/System/EventGatedThreader.h"

#include <atomic>

namespace VX
{
// Shared by the object and its thread, so that a thread left running past the join limit
// still has what it works with.
class LEventGatedThreader::Loop : public virtual LRefCountedObject
{
public:
    Loop(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
         DWORD timeOut)
        : gate(gate), worker(worker), parameter(parameter), timeOut(timeOut)
    {
    }

    const RCPtr<LEvent> gate;
    // Read by the thread; let go by Stop only once the thread has ended.
    RCPtr<LThreadWorker> worker;
    RCPtr<LRefCountedObject> parameter;
    const DWORD timeOut;
    std::atomic<bool> stop{false};
    std::atomic<bool> busy{false};
};

LEventGatedThreader::LEventGatedThreader(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker,
                                         const RCPtr<LRefCountedObject>& parameter, DWORD timeOut)
    : mLoop(new Loop(gate, worker, parameter, timeOut)), mThread(RunLoop, mLoop.Get())
{
}

RCPtr<LEventGatedThreader> LEventGatedThreader::Create(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker,
                                                       const RCPtr<LRefCountedObject>& parameter, int priority,
                                                       DWORD timeOut)
{
    if (!gate)
        return nullptr;
    RCPtr<LEventGatedThreader> threader(new LEventGatedThreader(gate, worker, parameter, timeOut));
    threader->mThread.SetPriority(priority);
    threader->mThread.SetPriorityBoost(false);
    threader->mLoop->AddRef(); // the thread's; RunLoop gives it back
    if (!threader->mThread.Start())
        threader->mLoop->Release();
    return threader;
}

LEventGatedThreader::~LEventGatedThreader()
{
    Stop();
}

void LEventGatedThreader::Stop()
{
    mLoop->stop = true;
    mLoop->gate->Set();
    if (mThread.Wait(Thread::kJoinLimitMs))
    {
        mLoop->worker = nullptr;
        mLoop->parameter = nullptr;
    }
}

bool LEventGatedThreader::IsBusy() const
{
    return mLoop->busy;
}

DWORD LEventGatedThreader::RunLoop(LPVOID argument)
{
    RCPtr<Loop> loop(static_cast<Loop*>(argument));
    loop->Release(); // the reference taken for this thread now lives in `loop`
    while (!loop->stop)
    {
        loop->gate->Wait(loop->timeOut);
        if (loop->stop)
            break;
        if (loop->worker)
        {
            loop->busy = true;
            loop->worker->Run(loop->parameter);
            loop->busy = false;
        }
    }
    return 0;
}
}
