/*
 * Drives the threaders, the event pool, the thread pool and the worker proxy, mostly with jobs
 * that write their names to a shared log. A gated job sets started from inside Run and then
 * blocks, so a test can wait for started, look at the busy state, and open the gate to go on.
 * Reference counts show whether a threader, pool or proxy has let go of an object. Virtual time
 * shows when a destructor has begun to wait and drives time-outs without real delays.
 */
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/EventPool.h"
#include "ZIZizuzorir/System/RetriggerableThreader.h"
#include "ZIZizuzorir/System/ThreadPool.h"

#include "Platform/Core/WaitClock.h"
#include "Platform/Core/Waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using VX::RCPtr;

// The order in which jobs ran, shared by the workers of one test.
class RunLog
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mEntries.push_back(entry);
    }
    // Returns a copy made under the lock, so the caller can compare it while workers still add
    // entries.
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mEntries;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mEntries;
};

// Logs its name when it runs; when gated, tells that it started and waits for its gate.
class Job : public VX::LThreadWorker
{
public:
    Job(RunLog& log, std::string name, bool gated = false) : mLog(log), mName(std::move(name)), mGated(gated) {}

    // The count and the log entry come before started is set, so a test that has waited for
    // started can rely on both, even while the job is held at its gate.
    DWORD Run(const RCPtr<VX::LRefCountedObject>&) override
    {
        ++runs;
        mLog.Add(mName);
        started.Set();
        if (mGated)
            gate.Wait(INFINITE);
        return 0;
    }
    VX::StringW ToString() const override { return VX::StringW(mName.c_str()); }

    std::atomic<int> runs{0};
    VX::TrafficLight started;
    VX::TrafficLight gate;

private:
    // Only a reference: the log must outlive every run of the job, so tests declare it first.
    RunLog& mLog;
    const std::string mName;
    const bool mGated;
};

RCPtr<Job> MakeJob(RunLog& log, const std::string& name, bool gated = false)
{
    return RCPtr<Job>(new Job(log, name, gated));
}

TEST(RetriggerableThreader, RunsOneJobPerTriggerAndRefusesWhileBusy)
{
    RunLog log;
    VX::RetriggerableThreader threader(VX::StringW(u"worker"));
    EXPECT_EQ(threader.GetName(), VX::StringW(u"worker"));
    RCPtr<VX::LEvent> done(new VX::LEvent);
    auto first = MakeJob(log, "first", /*gated*/ true);
    auto second = MakeJob(log, "second");

    ASSERT_EQ(threader.Trigger(first, nullptr, done, THREAD_PRIORITY_NORMAL), S_OK);
    first->started.Wait(INFINITE);
    EXPECT_TRUE(threader.IsBusy());
    // A refused job is not kept for later: second runs only after it is triggered again below.
    EXPECT_EQ(threader.Trigger(second, nullptr, THREAD_PRIORITY_NORMAL), E_FAIL);
    EXPECT_EQ(done->Wait(0), WAIT_TIMEOUT);

    first->gate.Set();
    // The busy state and the reference count are read right after this wait, so the threader must
    // clear both before it sets done.
    EXPECT_EQ(done->Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(threader.IsBusy());
    EXPECT_EQ(first->GetRefCount(), 1); // the threader let go of its job

    ASSERT_EQ(threader.Trigger(second, nullptr, THREAD_PRIORITY_HIGHEST), S_OK);
    second->started.Wait(INFINITE);
    EXPECT_EQ(first->runs, 1);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first", "second"}));
}

TEST(RetriggerableThreader, DestructionWaitsForTheRunningJob)
{
    Platform::UseVirtualTime(); // shows when the destruction waits for the thread
    RunLog log;
    auto job = MakeJob(log, "job", /*gated*/ true);
    std::atomic<bool> destroyed{false};
    std::thread destroyer;
    {
        auto threader = std::make_unique<VX::RetriggerableThreader>();
        ASSERT_EQ(threader->Trigger(job, nullptr, THREAD_PRIORITY_NORMAL), S_OK);
        job->started.Wait(INFINITE);
        // The destructor blocks until the job ends, so it runs on a thread of its own and leaves
        // this one free to open the gate.
        destroyer = std::thread([&, t = std::move(threader)]() mutable {
            t.reset();
            destroyed = true;
        });
    }
    // Returns once the destructor is waiting, so the next check looks at a destruction in
    // progress, not at one that has yet to begin.
    Platform::WaitForVirtualTimeWaiters(1);
    EXPECT_FALSE(destroyed);
    job->gate.Set();
    destroyer.join();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(job->runs, 1);
}

TEST(EventGatedThreader, SignalsDuringARunFoldIntoOneMoreRun)
{
    RunLog log;
    RCPtr<VX::LEvent> gate(new VX::LEvent);
    auto job = MakeJob(log, "job", /*gated*/ true);
    auto threader = VX::LEventGatedThreader::Create(gate, job, nullptr, THREAD_PRIORITY_NORMAL);
    ASSERT_TRUE(threader);

    gate->Set();
    job->started.Wait(INFINITE);
    EXPECT_TRUE(threader->IsBusy());
    // Reset while the first run is still held, so the next wait on started can only be met by a
    // second run. Resetting after the gate opens could wipe out that run's signal and leave the
    // test waiting forever.
    job->started.Reset();
    for (int i = 0; i < 3; ++i)
        gate->Set();
    job->gate.Set(); // every further run passes straight through
    job->started.Wait(INFINITE);
    // Three signals came during run 1 and give one more run, so the count ends at 2, not 4. Stop
    // must also wait out the run in progress, as the busy state is read next.
    threader->Stop();
    EXPECT_EQ(job->runs, 2);
    EXPECT_FALSE(threader->IsBusy());
    EXPECT_EQ(job->GetRefCount(), 1); // Stop let go of the worker
}

TEST(EventGatedThreader, RunsAfterEachTimeOutOfItsWait)
{
    Platform::UseVirtualTime();
    RunLog log;
    RCPtr<VX::LEvent> gate(new VX::LEvent);
    auto job = MakeJob(log, "job");
    auto threader = VX::LEventGatedThreader::Create(gate, job, nullptr, THREAD_PRIORITY_NORMAL, 500);
    for (int run = 1; run <= 2; ++run)
    {
        // Time may move only once the thread waits; an earlier advance would be over before the
        // 500 ms wait began. The gate is never set, so the time-out alone causes each run: the
        // count is 0 before the first advance and 1 before the second.
        Platform::WaitForVirtualTimeWaiters(1);
        EXPECT_EQ(job->runs, run - 1);
        Platform::AdvanceVirtualTime(500);
        job->started.Wait(INFINITE);
        job->started.Reset();
    }
    threader = nullptr; // destruction stops the thread
    EXPECT_EQ(job->runs, 2);
    // Without an event to wait on, no threader is made.
    EXPECT_FALSE(VX::LEventGatedThreader::Create(nullptr, job, nullptr, THREAD_PRIORITY_NORMAL));
}

TEST(EventPool, WaitAnyTakesTheSignalOfTheEventItReports)
{
    VX::EventPool pool(3);
    EXPECT_EQ(pool.WaitAny(0), -1);
    pool.GetEvent(2)->Set();
    pool.GetEvent(1)->Set();
    // Event 2 was set first, yet 1 is reported first: the lowest signalled index wins. Each report
    // uses up its signal, so the third call finds nothing and gives -1.
    EXPECT_EQ(pool.WaitAny(INFINITE), 1);
    EXPECT_EQ(pool.WaitAny(INFINITE), 2);
    EXPECT_EQ(pool.WaitAny(0), -1);
    // Valid indexes are 0 to 2; one past the end gives null.
    EXPECT_FALSE(pool.GetEvent(3));
}

TEST(ThreadPool, AJobOnAnIdlePoolStartsAtOnceWithoutTheQueue)
{
    RunLog log;
    RCPtr<VX::LThreadPool> pool(new VX::LThreadPool(1, THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(pool->ToString(), VX::StringW(u"Unnamed ThreadPool"));
    auto job = MakeJob(log, "job", /*gated*/ true);
    pool->QueueWork(job, nullptr, 0);
    job->started.Wait(INFINITE);
    EXPECT_EQ(pool->GetQueuedCount(), 0u);
    // Lets the pool's destructor finish, as it waits for its running thread.
    job->gate.Set();
}

// Behind a busy thread, waiting jobs run by priority, higher first, and among equal
// priorities in the order they came.
TEST(ThreadPool, WaitingJobsRunByPriorityThenByAge)
{
    RunLog log;
    RCPtr<VX::LThreadPool> pool(new VX::LThreadPool(1, THREAD_PRIORITY_HIGHEST));
    auto busy = MakeJob(log, "busy", /*gated*/ true);
    pool->QueueWork(busy, nullptr, 0);
    busy->started.Wait(INFINITE);

    // Its priority of -3 is the lowest, so once it has started the four others have run. Being
    // gated, it also keeps the single thread occupied while the log and the count are checked.
    auto last = MakeJob(log, "last", /*gated*/ true);
    pool->QueueWork(MakeJob(log, "older 5"), nullptr, 5);
    pool->QueueWork(MakeJob(log, "low 1"), nullptr, 1);
    pool->QueueWork(MakeJob(log, "newer 5"), nullptr, 5);
    pool->QueueWork(MakeJob(log, "high 7"), nullptr, 7);
    pool->QueueWork(last, nullptr, -3);
    EXPECT_EQ(pool->GetQueuedCount(), 5u);

    busy->gate.Set();
    last->started.Wait(INFINITE);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"busy", "high 7", "older 5", "newer 5", "low 1", "last"}));
    EXPECT_EQ(pool->GetQueuedCount(), 0u);
    last->gate.Set();
}

TEST(ThreadPool, DestructionDropsWaitingJobsAndLetsRunningOnesFinish)
{
    // Virtual time shows when the destruction has begun waiting for the threads (its joins
    // have a time-out), which it does only after dropping the waiting jobs.
    Platform::UseVirtualTime();
    RunLog log;
    RCPtr<VX::LThreadPool> pool(new VX::LThreadPool(2, THREAD_PRIORITY_NORMAL));
    auto first = MakeJob(log, "first", /*gated*/ true);
    auto second = MakeJob(log, "second", /*gated*/ true);
    auto dropped = MakeJob(log, "dropped");
    pool->QueueWork(first, nullptr, 0);
    pool->QueueWork(second, nullptr, 0);
    first->started.Wait(INFINITE);
    second->started.Wait(INFINITE);
    // Both threads are held at their gates, so this job can only go to the queue.
    pool->QueueWork(dropped, nullptr, 0);
    EXPECT_EQ(pool->GetQueuedCount(), 1u);

    std::atomic<bool> destroyed{false};
    // The pool's only reference moves into this thread, so clearing it there destroys the pool.
    std::thread destroyer([&, p = std::move(pool)]() mutable {
        p = nullptr;
        destroyed = true;
    });
    Platform::WaitForVirtualTimeWaiters(1);
    EXPECT_FALSE(destroyed);
    first->gate.Set();
    second->gate.Set();
    destroyer.join();
    EXPECT_EQ(first->runs, 1);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(dropped->runs, 0);
    // Only the test's own reference is left: the pool gave up its hold on the job it dropped.
    EXPECT_EQ(dropped->GetRefCount(), 1);
}

TEST(ThreadPool, JobsFromSeveralThreadsEachRunOnce)
{
    RunLog log;
    constexpr int kThreads = 4;
    constexpr int kJobsEach = 50;
    std::vector<RCPtr<Job>> jobs;
    for (int i = 0; i < kThreads * kJobsEach; ++i)
        jobs.push_back(MakeJob(log, std::to_string(i)));
    {
        RCPtr<VX::LThreadPool> pool(new VX::LThreadPool(3, THREAD_PRIORITY_NORMAL));
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&, t] {
                // Each poster has its own range of 50 jobs, for example 100 to 149 for t = 2, so
                // each of the 200 jobs is queued once. Priorities cycle through 0, 1 and 2.
                for (int i = 0; i < kJobsEach; ++i)
                    pool->QueueWork(jobs[t * kJobsEach + i], nullptr, i % 3);
            });
        for (auto& poster : posters)
            poster.join();
        // Each job must have started before the pool goes out of scope, because its destruction
        // drops jobs still waiting. The counts are read after that, when the pool's threads are
        // done.
        for (auto& job : jobs)
            job->started.Wait(INFINITE);
    }
    for (auto& job : jobs)
        EXPECT_EQ(job->runs, 1);
}

TEST(ThreadPool, ThreadCountMustFitOneWait)
{
    // One Windows wait takes at most 64 handles, so 65 threads are refused, as is a pool with
    // none.
    EXPECT_THROW(VX::LThreadPool(0, THREAD_PRIORITY_NORMAL), std::out_of_range);
    EXPECT_THROW(VX::LThreadPool(65, THREAD_PRIORITY_NORMAL), std::out_of_range);
}

// An owner whose member a proxy runs; it releases the proxy's hold on itself from inside its
// own job when asked to.
class Owner : public virtual VX::LRefCountedObject
{
public:
    DWORD Service(const RCPtr<VX::LRefCountedObject>&)
    {
        ++calls;
        if (proxy)
            releasedFromInside = proxy->ReleaseOwner();
        return 0;
    }

    std::atomic<int> calls{0};
    // A plain pointer, because the proxy already holds a counted reference to its owner; a counted
    // one here would make a cycle that keeps both alive.
    VX::LThreadWorkerProxy<Owner>* proxy = nullptr;
    // Starts as true, so finding false proves that ReleaseOwner was called and refused.
    bool releasedFromInside = true;
};

TEST(ThreadWorkerProxy, KeepsItsOwnerWhileRunningOnItsOwnThread)
{
    RCPtr<Owner> owner(new Owner);
    RCPtr<VX::LThreadWorkerProxy<Owner>> proxy(new VX::LThreadWorkerProxy<Owner>(owner, &Owner::Service));
    EXPECT_EQ(owner->GetRefCount(), 2);

    owner->proxy = proxy.Get();
    // Run is called directly, so the job and its inner ReleaseOwner call share the test's thread.
    proxy->Run(nullptr);
    EXPECT_EQ(owner->calls, 1);
    EXPECT_FALSE(owner->releasedFromInside); // refused on the running thread: the owner stays
    EXPECT_EQ(owner->GetRefCount(), 2);

    owner->proxy = nullptr;
    // Outside a run the release succeeds, and the count drops from 2 to the test's own reference.
    EXPECT_TRUE(proxy->ReleaseOwner());
    EXPECT_EQ(owner->GetRefCount(), 1);
    proxy->Run(nullptr);
    EXPECT_EQ(owner->calls, 1); // no owner, no call
}
}
