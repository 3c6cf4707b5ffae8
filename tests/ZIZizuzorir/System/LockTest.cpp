#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/System/Mutex.h"

#include "Platform/Core/Waits.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Holds `lock` while another thread tries to take it; that thread must get it only after the
// holder lets go.
template <class Holder, class Lock>
void ExpectExclusive(Lock& lock)
{
    VX::Event entered(false);
    std::thread contender;
    {
        Holder hold(&lock);
        contender = std::thread([&] {
            Holder wait(&lock);
            entered.Set();
        });
        EXPECT_EQ(entered.Wait(0), WAIT_TIMEOUT);
    }
    EXPECT_EQ(entered.Wait(INFINITE), WAIT_OBJECT_0);
    contender.join();
}

// Several threads bump one plain counter under the lock; nothing may be lost.
template <class Holder, class Lock>
void ExpectNoLostUpdates(Lock& lock)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                Holder hold(&lock);
                ++counter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// The analysis takes every lock as non-recursive: taking the mutex again is this test's point.
void EnterAgain(VX::Mutex& mutex) VX_NO_THREAD_SAFETY_ANALYSIS
{
    VX::CAutoLock inner(&mutex);
    mutex.Enter();
    mutex.Leave();
}

TEST(Mutex, IsRecursiveForItsHolderAndExcludesOthers)
{
    VX::Mutex mutex;
    {
        VX::CAutoLock outer(&mutex);
        EnterAgain(mutex);
    }
    ExpectExclusive<VX::CAutoLock>(mutex);
    ExpectNoLostUpdates<VX::CAutoLock>(mutex);
}

TEST(EventLock, ExcludesOthersAndWakesWaitersInTurn)
{
    VX::EventLock lock;
    ExpectExclusive<VX::CAutoEventLock>(lock);
    ExpectNoLostUpdates<VX::CAutoEventLock>(lock);
}
}
