#pragma once
// A named thread that runs one job per trigger: Trigger hands it a worker and a parameter,
// the thread runs the worker once, lets go of both and, when the trigger gave one, sets the
// done event. While a job is busy further triggers are refused, never queued (pools queue).
//
// Trigger is called by one thread at a time (pools call it under their lock); IsBusy and the
// name may be read from any thread.
#include "Platform/Core/Waits.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/Thread.h"
#include "ZIZizuzorir/System/ThreadWorker.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class RetriggerableThreader
{
public:
    // Starts the thread at normal priority, without priority boost; it waits for a trigger.
    explicit RetriggerableThreader(const StringW& name = StringW());
    // Stops the thread: a job still running is waited for (see Thread for the limit); a job
    // triggered but not started is dropped.
    virtual ~RetriggerableThreader();
    RetriggerableThreader(const RetriggerableThreader&) = delete;
    RetriggerableThreader& operator=(const RetriggerableThreader&) = delete;

    // 0 when the thread takes the job; E_FAIL while stopping or busy. The job's priority is
    // applied to the thread before it runs. The done event is reset here and set once the job
    // has ended and the threader is idle again.
    HRESULT Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                    const RCPtr<LEvent>& doneEvent, int priority);
    // The same without a done event.
    HRESULT Trigger(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter, int priority);
    // Whether a job is busy. A busy mark left by a thread that has ended is cleared.
    bool IsBusy();

    StringW GetName() const;
    void SetName(const StringW& name);

private:
    class Loop;
    static DWORD RunLoop(LPVOID loop);

    RCPtr<Loop> mLoop; // what the thread works with; it holds a reference of its own
    Thread mThread;
    mutable Mutex mNameLock;
    StringW mName VX_GUARDED_BY(mNameLock);
};
}
