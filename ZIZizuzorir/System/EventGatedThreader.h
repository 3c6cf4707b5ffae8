#pragma once
// A dedicated thread that runs its worker each time its gate event is signalled (or its wait
// times out): a device's communication worker, a registry watcher, a connection's service
// loop. The gate is an auto-reset event, so signals that arrive while the worker runs fold
// into one further run.
#include "Platform/Core/Waits.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/Thread.h"
#include "ZIZizuzorir/System/ThreadWorker.h"

namespace VX
{
class LEventGatedThreader : public virtual LRefCountedObject
{
public:
    // Starts the thread at `priority`, without priority boost. It waits on `gate` for up to
    // `timeOut` ms (INFINITE: without limit) and then, unless stopped, runs `worker` with
    // `parameter` (the worker's owner, or null). Null without a gate.
    static RCPtr<LEventGatedThreader> Create(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker,
                                             const RCPtr<LRefCountedObject>& parameter, int priority,
                                             DWORD timeOut = INFINITE);
    // Stop, then lets go of the gate and the parameter.
    ~LEventGatedThreader() override;

    // Sets the stop flag, signals the gate and waits for the thread (see Thread for the limit);
    // then lets go of the worker. A run in progress finishes first. Safe to call again.
    void Stop();
    // Whether the worker is running now.
    bool IsBusy() const;

private:
    class Loop;
    LEventGatedThreader(const RCPtr<LEvent>& gate, const RCPtr<LThreadWorker>& worker,
                        const RCPtr<LRefCountedObject>& parameter, DWORD timeOut);
    static DWORD RunLoop(LPVOID loop);

    RCPtr<Loop> mLoop; // what the thread works with; it holds a reference of its own
    Thread mThread;
};
}
