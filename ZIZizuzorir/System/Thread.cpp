#include "ZIZizuzorir/System/Thread.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/Waits.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/EventLock.h"

#include <atomic>
#include <cstdio>

namespace VX
{
namespace
{
constexpr LONG kResumed = 1;      // the suspended thread has been resumed
constexpr LONG kCreateFailed = 2; // alone: no thread exists; with kResumed: started by Wait

using EndLight = LWrapper<TrafficLight, LRefCountedObject>;
}

// What the object and the running thread share. Counted, so that whichever of them is done
// last frees it.
class Thread::Record : public virtual LRefCountedObject
{
public:
    Record(Function function, LPVOID parameter) : function(function), parameter(parameter) {}
    ~Record() override
    {
        if (handle)
            CloseHandle(handle);
    }

    HANDLE handle = nullptr;
    DWORD id = 0;
    const Function function;
    const LPVOID parameter;
    EventLock lock;
    LONG flags VX_GUARDED_BY(lock) = 0;

    // The flags as the thread finds them: written before it was resumed, unchanged since. Read
    // without the lock, which the resumer may hold while it waits for the thread's end.
    LONG FlagsAtResume() const VX_NO_THREAD_SAFETY_ANALYSIS { return flags; }
    std::atomic<bool> running{false}; // set by the thread just before it calls the function
    RCPtr<EndLight> endLight;         // lit while the function is not running
};

Thread::Thread(Function function, LPVOID parameter) : mRecord(new Record(function, parameter))
{
    mRecord->AddRef();
    mRecord->AddRef(); // handed to the new thread, which releases it when it ends
    mRecord->handle = CreateThread(nullptr, 0, StartRoutine, mRecord, CREATE_SUSPENDED, &mRecord->id);
    if (!mRecord->handle)
    {
        mRecord->flags = kCreateFailed;
        mRecord->Release();
    }
    mRecord->endLight = new EndLight;
    mRecord->endLight->Set();
}

Thread::~Thread()
{
    if (!Wait(kJoinLimitMs))
    {
        char line[160];
        std::snprintf(line, sizeof line, "VX::Thread: thread %u did not end within %u ms; it is left running\n",
                      static_cast<unsigned>(mRecord->id), static_cast<unsigned>(kJoinLimitMs));
        OutputDebugStringA(line);
    }
    mRecord->Release();
}

DWORD Thread::StartRoutine(LPVOID argument)
{
    auto* record = static_cast<Record*>(argument);
    RCPtr<EndLight> endLight = record->endLight;
    endLight->Reset();
    record->running.store(true);
    record->running.notify_all();
    DWORD result = record->FlagsAtResume() == kCreateFailed ? 0 : record->function(record->parameter);
    endLight->Set();
    endLight = nullptr;
    record->Release();
    return result;
}

bool Thread::Start()
{
    CAutoEventLock guard(&mRecord->lock);
    if (mRecord->flags != 0)
        return false;
    mRecord->flags = kResumed;
    ResumeThread(mRecord->handle);
    return true;
}

bool Thread::IsFinished()
{
    CAutoEventLock guard(&mRecord->lock);
    if (mRecord->running.load())
        return mRecord->endLight->IsSet();
    return mRecord->flags == kCreateFailed;
}

bool Thread::Wait(DWORD milliseconds)
{
    {
        CAutoEventLock guard(&mRecord->lock);
        if (mRecord->running.load() && mRecord->endLight->IsSet())
            return true;
        if (!mRecord->running.load() && !(mRecord->flags & kResumed) && (mRecord->flags & kCreateFailed))
            return true;
    }
    CAutoEventLock guard(&mRecord->lock);
    if (!(mRecord->flags & kResumed))
    {
        mRecord->flags |= kResumed | kCreateFailed;
        ResumeThread(mRecord->handle);
    }
    // Until the thread runs, its end light still shows the lit state it was created with.
    mRecord->running.wait(false);
    return mRecord->endLight->Wait(milliseconds) == WAIT_OBJECT_0;
}

bool Thread::SetPriority(int priority)
{
    return SetThreadPriority(mRecord->handle, priority) != FALSE;
}

bool Thread::SetPriorityBoost(bool enable)
{
    return SetThreadPriorityBoost(mRecord->handle, enable ? FALSE : TRUE) != FALSE;
}

DWORD Thread::GetExitCode()
{
    // The end light goes on just before the thread itself returns the result; once it is on,
    // wait out that moment, so that a caller who saw the function end reads its result.
    if (mRecord->running.load() && mRecord->endLight->IsSet())
        WaitForSingleObject(mRecord->handle, INFINITE);
    DWORD code = 0;
    return GetExitCodeThread(mRecord->handle, &code) ? code : 0;
}
}
