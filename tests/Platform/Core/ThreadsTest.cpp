/*
 * Checks thread creation, suspension, exit codes, priorities and the lifetime of handles. Several
 * tests run one body that records its id, waits at a gate event and then sets a done event, so the
 * test decides when the thread may go on. What is handed to a thread is a local of the test, which
 * therefore waits for the thread or for done before it returns.
 */
#include "Platform/Core/Events.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Both events are manual reset, so a gate opened before the thread reaches it still lets it
// through. The destructor closes them, so the object has to outlive the thread's use of it.
struct Work
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD seenId = 0;
    ~Work()
    {
        CloseHandle(gate);
        CloseHandle(done);
    }
};

DWORD GatedWork(LPVOID parameter)
{
    auto* work = static_cast<Work*>(parameter);
    work->seenId = GetCurrentThreadId();
    WaitForSingleObject(work->gate, INFINITE);
    SetEvent(work->done);
    return 77;
}

TEST(Threads, ASuspendedThreadRunsOnlyOnceResumed)
{
    Work work;
    // With the gate already open, only the suspension can keep done from being set.
    SetEvent(work.gate);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, GatedWork, &work, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(work.done, 0), WAIT_TIMEOUT);

    // ResumeThread returns the suspend count before the call: 1 here, and 0 below once the thread
    // is no longer suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(work.seenId, id);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
}

TEST(Threads, ClosingTheHandleOfARunningThreadLetsItFinish)
{
    Work work;
    HANDLE thread = CreateThread(nullptr, 0, GatedWork, &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The gate is still shut, so the thread cannot have ended yet; done then serves in place of
    // the closed handle.
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(work.gate);
    EXPECT_EQ(WaitForSingleObject(work.done, INFINITE), WAIT_OBJECT_0);
}

// A thread-local object of the thread's, whose clean-up the waiter must find done.
struct ThreadCleanUp
{
    std::atomic<bool>* done = nullptr;
    ~ThreadCleanUp()
    {
        if (done)
            done->store(true);
    }
};

DWORD WorkWithCleanUp(LPVOID parameter)
{
    // Built when the new thread gets here and destroyed after the function returns, so done is set
    // later than the return.
    thread_local ThreadCleanUp cleanUp;
    cleanUp.done = static_cast<std::atomic<bool>*>(parameter);
    return 0;
}

TEST(Threads, TheHandleIsSignalledOnlyOnceTheThreadsCleanUpIsDone)
{
    for (int i = 0; i < 20; ++i)
    {
        std::atomic<bool> done{false};
        HANDLE thread = CreateThread(nullptr, 0, WorkWithCleanUp, &done, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(done.load());
        CloseHandle(thread);
    }
}

TEST(Threads, PrioritiesOfWindowsAreAcceptedOthersRefused)
{
    Work work;
    HANDLE thread = CreateThread(nullptr, 0, GatedWork, &work, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // Normal comes last, so the refused 5 below can be seen to leave it unchanged.
    for (int priority :
         {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL,
          THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_NORMAL})
    {
        EXPECT_TRUE(SetThreadPriority(thread, priority)) << priority;
        EXPECT_EQ(GetThreadPriority(thread), priority);
    }
    EXPECT_FALSE(SetThreadPriority(thread, 5));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriorityBoost(thread, TRUE));
    ResumeThread(thread);
    SetEvent(work.gate);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST(Threads, CreationCanFail)
{
    Platform::FailThreadCreations(1);
    // No thread starts, so GatedWork does not get to dereference the null parameter.
    EXPECT_EQ(CreateThread(nullptr, 0, GatedWork, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}
}
