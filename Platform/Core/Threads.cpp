#include "Platform/Core/Threads.h"
#include "Platform/Core/EventDescriptor.h"
#include "Platform/Core/Realtime.h"
#include "Platform/Core/RealtimeCpus.h"
#include "Platform/Core/Waitable.h"
#include "Platform/Core/WinError.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits.h>
#include <mutex>

namespace Platform
{
namespace
{
std::atomic<int> creationsToFail{0};

class ThreadObject final : public WaitableObject
{
public:
    ThreadObject(LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD suspendCount)
        : mRoutine(routine), mParameter(parameter), mSuspendCount(suspendCount)
    {
    }

    bool Valid() const { return mEnded.Valid(); }
    int SignalDescriptor() const override { return mEnded.Descriptor(); }
    bool TryAcquire() override { return mEnded.IsSet(); }

    // On the new thread: publishes its id, waits while suspended, runs the function.
    void Run()
    {
        {
            std::unique_lock<std::mutex> guard(mLock);
            mId = static_cast<DWORD>(gettid());
            mIdKnown = true;
            errno = 0;
            int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(mId));
            mBaseNice = errno ? 0 : nice;
            mChanged.notify_all();
            mChanged.wait(guard, [&] { return mSuspendCount == 0; });
            ApplyPriority();
        }
        DWORD result = mRoutine(mParameter);
        {
            // Marked under the lock, so that no priority is applied to this thread's id
            // after it has gone (the id may then name another thread).
            std::lock_guard<std::mutex> guard(mLock);
            mFinished = true;
        }
        mExitCode.store(result, std::memory_order_release);
    }

    // Signals the handle: the thread has ended.
    void End() { mEnded.Set(); }

    DWORD WaitForId()
    {
        std::unique_lock<std::mutex> guard(mLock);
        mChanged.wait(guard, [&] { return mIdKnown; });
        return mId;
    }

    DWORD Resume()
    {
        std::lock_guard<std::mutex> guard(mLock);
        DWORD previous = mSuspendCount;
        if (mSuspendCount > 0 && --mSuspendCount == 0)
            mChanged.notify_all();
        return previous;
    }

    DWORD ExitCode() const { return mEnded.IsSet() ? mExitCode.load(std::memory_order_acquire) : STILL_ACTIVE; }

    void SetPriority(int priority)
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Threads handed one job after another set the same priority for each: a thread that
        // already has it needs no call to the system.
        if (mPrioritySet && mPriority == priority)
            return;
        mPriority = priority;
        mPrioritySet = true;
        ApplyPriority();
    }

    int Priority()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mPriority;
    }

private:
    // Under mLock. The nice value moves relative to the one the thread started with, so
    // that a process started with `nice` keeps its place. Failures (no right to raise a
    // priority) leave the thread as it is.
    void ApplyPriority()
    {
        if (!mIdKnown || mFinished || !mPrioritySet)
            return;
        pid_t tid = static_cast<pid_t>(mId);
        sched_param parameters{};
        if (mPriority == THREAD_PRIORITY_TIME_CRITICAL)
        {
            NameRealtimeThread(tid, "stream"); // a time-critical thread streams
            if (RaiseThreadToRealtime(tid, kStreamingRealtimePriority))
            {
                mRealtime = true;
                return;
            }
        }
        else if (mRealtime && sched_setscheduler(tid, SCHED_OTHER, &parameters) == 0)
        {
            mRealtime = false;
            PlaceThreadOnAllCpus(tid);
        }
        int nice = std::clamp(mBaseNice + NiceOffset(mPriority), -20, 19);
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    }

    static int NiceOffset(int priority)
    {
        switch (priority)
        {
        case THREAD_PRIORITY_TIME_CRITICAL:
            return -10;
        case THREAD_PRIORITY_HIGHEST:
            return -10;
        case THREAD_PRIORITY_ABOVE_NORMAL:
            return -5;
        case THREAD_PRIORITY_BELOW_NORMAL:
            return 5;
        case THREAD_PRIORITY_LOWEST:
            return 10;
        case THREAD_PRIORITY_IDLE:
            return 19;
        default:
            return 0;
        }
    }

    const LPTHREAD_START_ROUTINE mRoutine;
    const LPVOID mParameter;
    EventDescriptor mEnded;
    std::atomic<DWORD> mExitCode{STILL_ACTIVE};

    std::mutex mLock;
    std::condition_variable mChanged;
    DWORD mSuspendCount;                    // guarded by mLock
    DWORD mId = 0;                          // guarded by mLock
    bool mIdKnown = false;                  // guarded by mLock
    bool mFinished = false;                 // guarded by mLock
    int mPriority = THREAD_PRIORITY_NORMAL; // guarded by mLock
    bool mPrioritySet = false;              // guarded by mLock
    bool mRealtime = false;                 // guarded by mLock
    int mBaseNice = 0;                      // guarded by mLock
};

thread_local DWORD currentThreadId = 0;

// Signals the thread's handle once the rest of the thread is gone: made first on the thread, it
// is destroyed after every other thread-local object (a GUI thread's windows and X connection
// among them), so that whoever waits for the handle finds the thread's clean-up done.
struct EndAtThreadExit
{
    std::shared_ptr<ThreadObject> Thread;
    ~EndAtThreadExit()
    {
        if (Thread)
            Thread->End();
    }
};

void* ThreadEntry(void* argument)
{
    thread_local EndAtThreadExit end;
    // The new thread holds the object for as long as it runs, whatever happens to its handle.
    {
        auto* handOver = static_cast<std::shared_ptr<ThreadObject>*>(argument);
        end.Thread = std::move(*handOver);
        delete handOver;
    }
    end.Thread->Run();
    return nullptr;
}

bool ValidPriority(int priority)
{
    return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
           priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}
}

void FailThreadCreations(int count)
{
    creationsToFail.store(count);
}
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    using Platform::ThreadObject;
    if (!routine)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int toFail = Platform::creationsToFail.load();
    while (toFail > 0 && !Platform::creationsToFail.compare_exchange_weak(toFail, toFail - 1))
    {
    }
    if (toFail > 0)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    auto thread = std::make_shared<ThreadObject>(routine, parameter, (creationFlags & CREATE_SUSPENDED) ? 1 : 0);
    if (!thread->Valid())
    {
        Platform::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    HANDLE handle = Platform::InsertHandle(thread);
    if (!handle)
        return nullptr;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize)
        pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    auto* handOver = new std::shared_ptr<ThreadObject>(thread);
    pthread_t id;
    int error = pthread_create(&id, &attributes, Platform::ThreadEntry, handOver);
    pthread_attr_destroy(&attributes);
    if (error)
    {
        delete handOver;
        CloseHandle(handle);
        Platform::SetLastErrorFromErrno(error);
        return nullptr;
    }
    DWORD newId = thread->WaitForId();
    if (threadId)
        *threadId = newId;
    return handle;
}

DWORD ResumeThread(HANDLE handle)
{
    auto thread = Platform::ReferenceHandleAs<Platform::ThreadObject>(handle);
    return thread ? thread->Resume() : static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    auto thread = Platform::ReferenceHandleAs<Platform::ThreadObject>(handle);
    if (!thread || !exitCode)
    {
        if (thread)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = thread->ExitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    auto thread = Platform::ReferenceHandleAs<Platform::ThreadObject>(handle);
    if (!thread)
        return FALSE;
    if (!Platform::ValidPriority(priority))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    thread->SetPriority(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE handle)
{
    auto thread = Platform::ReferenceHandleAs<Platform::ThreadObject>(handle);
    return thread ? thread->Priority() : THREAD_PRIORITY_ERROR_RETURN;
}

// Linux has no dynamic priority boost to switch off; the call only checks its handle.
BOOL SetThreadPriorityBoost(HANDLE handle, BOOL)
{
    return Platform::ReferenceHandleAs<Platform::ThreadObject>(handle) ? TRUE : FALSE;
}

DWORD GetCurrentThreadId()
{
    if (!Platform::currentThreadId)
        Platform::currentThreadId = static_cast<DWORD>(gettid());
    return Platform::currentThreadId;
}
