#pragma once
// A thread that is created suspended, started explicitly, tells whether its function has
// ended, and is joined when the object is destroyed.
//
// The destructor is the only join point: it starts a thread that was never started (so its
// function always runs), then waits up to 60000 ms for the function to end. A thread still
// running after that is logged and left running: it keeps what it uses (its record, lock and
// end light) alive itself, and they go when its function ends. It is never killed, since a
// killed thread would leave the locks and the heap it was using broken.
#include "Platform/Core/Handles.h"

namespace VX
{
class Thread
{
public:
    using Function = DWORD (*)(LPVOID parameter);

    static constexpr DWORD kJoinLimitMs = 60000;

    // Never throws; when no thread can be created the object reports it through Start (false),
    // IsFinished and Wait (true), and the function is never called.
    Thread(Function function, LPVOID parameter);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // True only for the call that started the thread.
    bool Start();
    // Whether the function has ended; false before the thread was started.
    bool IsFinished();
    // True when the function has ended within the time-out, or the thread could not be
    // created. Starts a thread that was not started yet. Holds the thread's lock while it
    // waits, so Start and IsFinished on other threads wait for it.
    bool Wait(DWORD milliseconds);
    // Win32 priority values (THREAD_PRIORITY_NORMAL and the like); best effort.
    bool SetPriority(int priority);
    bool SetPriorityBoost(bool enable);
    // The function's result once it has ended (STILL_ACTIVE before); 0 when unknown.
    DWORD GetExitCode();

private:
    class Record;
    static DWORD StartRoutine(LPVOID record);

    Record* mRecord; // one reference; the running thread holds another
};
}
