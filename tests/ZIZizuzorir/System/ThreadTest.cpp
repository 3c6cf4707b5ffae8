/*
 * Checks how VX::Thread starts, waits, reports its state and is destroyed, using one thread
 * function that counts its runs in a Job. A gated Job holds that function until the test opens the
 * gate, so the running state can be examined without guessing at timing. Each Job is made before
 * its thread and outlives it, because the function works through a plain pointer to it.
 */
#include "ZIZizuzorir/System/Thread.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/Threads.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Core/Waits.h"
#include "ZIZizuzorir/System/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// What a test's thread function works with: it counts its runs, then waits for the gate
// (when asked to) and reports that it ended.
struct Job
{
    std::atomic<int> runs{0};
    bool gated = false;
    VX::TrafficLight gate;
    VX::TrafficLight ended;
};

DWORD RunJob(LPVOID parameter)
{
    auto* job = static_cast<Job*>(parameter);
    ++job->runs;
    if (job->gated)
        job->gate.Wait(INFINITE);
    job->ended.Set();
    return 0x600D;
}

TEST(Thread, StartsOnceAndRunsItsFunctionOnce)
{
    Job job;
    VX::Thread thread(RunJob, &job);
    EXPECT_FALSE(thread.IsFinished());
    // A thread not started yet already reports STILL_ACTIVE, so this code alone does not tell
    // waiting to start from running.
    EXPECT_EQ(thread.GetExitCode(), STILL_ACTIVE);
    EXPECT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start());
    EXPECT_TRUE(thread.Wait(INFINITE));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(thread.GetExitCode(), 0x600Du);
    EXPECT_FALSE(thread.Start());
}

TEST(Thread, WaitWithoutTimeReportsWhetherTheFunctionHasEnded)
{
    Job job;
    job.gated = true;
    VX::Thread thread(RunJob, &job);
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Wait(0));
    EXPECT_FALSE(thread.IsFinished());
    job.gate.Set();
    EXPECT_TRUE(thread.Wait(INFINITE));
    EXPECT_TRUE(thread.Wait(0));
    EXPECT_TRUE(thread.IsFinished());
}

TEST(Thread, DestroyingANeverStartedThreadRunsItsFunction)
{
    Job job;
    {
        // Start is never called here, so the destructor has to start the function and wait for it:
        // both checks follow right after the scope.
        VX::Thread thread(RunJob, &job);
    }
    EXPECT_EQ(job.runs, 1);
    EXPECT_TRUE(job.ended.IsSet());
}

TEST(Thread, WaitStartsAThreadThatWasNotStarted)
{
    Job job;
    VX::Thread thread(RunJob, &job);
    // Without a start inside Wait, this endless wait could not return.
    EXPECT_TRUE(thread.Wait(INFINITE));
    EXPECT_EQ(job.runs, 1);
    EXPECT_FALSE(thread.Start());
}

TEST(Thread, AThreadThatCouldNotBeCreatedNeverRuns)
{
    // Set up before the Thread is made, so it applies whether the constructor or Start creates the
    // system thread.
    Platform::FailThreadCreations(1);
    Job job;
    {
        VX::Thread thread(RunJob, &job);
        EXPECT_FALSE(thread.Start());
        EXPECT_TRUE(thread.IsFinished());
        EXPECT_TRUE(thread.Wait(0));
        EXPECT_FALSE(thread.SetPriority(THREAD_PRIORITY_HIGHEST));
    }
    EXPECT_EQ(job.runs, 0);
}

TEST(Thread, PrioritiesAreAcceptedBestEffort)
{
    Job job;
    job.gated = true;
    VX::Thread thread(RunJob, &job);
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_HIGHEST));
    EXPECT_TRUE(thread.SetPriorityBoost(false));
    thread.Start();
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_LOWEST));
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_NORMAL));
    // Opened before the scope ends, since the destructor waits for a function that would otherwise
    // stay at the gate.
    job.gate.Set();
}

// A thread that outlives the join limit is logged and left running with what it uses; it may
// end later, after its object is gone, without touching freed memory.
TEST(Thread, AThreadStillRunningAfterTheJoinLimitIsLeftRunning)
{
    Platform::UseVirtualTime();
    Platform::CaptureDebugOutput(true);
    auto job = std::make_unique<Job>();
    job->gated = true;
    auto* thread = new VX::Thread(RunJob, job.get());
    ASSERT_TRUE(thread->Start());

    std::atomic<bool> destroyed{false};
    std::thread clock([&] {
        Platform::WaitForVirtualTimeWaiters(1); // the destructor's wait has begun
        // Stops 1 ms short: at 59999 of 60000 ms the destructor must still be waiting, and the
        // last step releases it.
        Platform::AdvanceVirtualTime(VX::Thread::kJoinLimitMs - 1);
        EXPECT_FALSE(destroyed);
        Platform::AdvanceVirtualTime(1);
    });
    delete thread;
    destroyed = true;
    clock.join();

    EXPECT_NE(Platform::TakeDebugOutput().find("did not end within 60000 ms; it is left running"), std::string::npos);
    EXPECT_FALSE(job->ended.IsSet());
    job->gate.Set();
    // The function uses the job until it sets ended, so this wait must come before the job is
    // freed.
    EXPECT_EQ(job->ended.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(job->runs, 1);
}
}
