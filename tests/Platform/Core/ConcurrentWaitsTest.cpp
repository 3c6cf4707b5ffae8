/*
 * Checks waits by several threads at once, and the clock that times them. The first two tests run
 * real threads against auto-reset events and count what each wait takes, with a further event
 * telling the main thread to look at the count again. The last two switch to virtual time, which
 * moves only when the test advances it, so a time-out can be checked to the millisecond. There a
 * thread must already be waiting before the clock is moved.
 */
#include "Platform/Core/Events.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Core/WaitDeadline.h"
#include "Platform/Core/Waits.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST(ConcurrentWaits, EachSetOfAnAutoResetEventReleasesOneWaiter)
{
    constexpr int kWaiters = 4;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE released = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            WaitForSingleObject(event, INFINITE);
            // Counted before the signal, so the main thread sees the new count once its wait
            // returns.
            ++through;
            SetEvent(released);
        });
    for (int i = 1; i <= kWaiters; ++i)
    {
        SetEvent(event);
        // The next set must wait for this: an auto-reset event holds one signal at most, so two
        // sets in a row could merge and leave a waiter blocked at the join.
        ASSERT_EQ(WaitForSingleObject(released, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(through, i);
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    CloseHandle(event);
    CloseHandle(released);
}

TEST(ConcurrentWaits, WaitsForAllAndAnyShareSignalsWithoutLosingOne)
{
    // Two auto-reset events, each set a fixed number of times once its last signal has been
    // taken; one thread waits for both at once, another for either. Every signal must be taken
    // exactly once.
    constexpr int kRounds = 300;
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    HANDLE taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> takenSignals{0};
    std::atomic<bool> stop{false};
    std::thread allWaiter([&] {
        // The time-out of 1 ms brings the thread back to look at the stop flag when no signals
        // come.
        while (!stop)
            if (WaitForMultipleObjects(2, events, TRUE, 1) == WAIT_OBJECT_0)
            {
                takenSignals += 2;
                // These two sets may merge into one wake, so the main loop goes by the count and
                // not by the number of wakes.
                SetEvent(taken);
                SetEvent(taken);
            }
    });
    std::thread anyWaiter([&] {
        // If this thread takes one event of a round, the other thread can no longer have both, so
        // this one must take the second too; either way the round adds 2.
        while (!stop)
            if (WaitForMultipleObjects(2, events, FALSE, 1) < WAIT_OBJECT_0 + 2)
            {
                ++takenSignals;
                SetEvent(taken);
            }
    });
    for (int round = 0; round < kRounds; ++round)
    {
        SetEvent(events[0]);
        SetEvent(events[1]);
        // Both signals of this round are taken before the next round sets them again.
        while (takenSignals < 2 * (round + 1))
            WaitForSingleObject(taken, INFINITE);
    }
    stop = true;
    allWaiter.join();
    anyWaiter.join();
    EXPECT_EQ(takenSignals, 2 * kRounds);
    // A zero time-out only looks: no signal may be left over once the counts agree.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE handle : {events[0], events[1], taken})
        CloseHandle(handle);
}

TEST(ConcurrentWaits, TimeOutsRunOnVirtualTime)
{
    Platform::UseVirtualTime();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A value that stands for a wait not yet returned.
    std::atomic<DWORD> result{0xDEAD};
    std::atomic<bool> slept{false};
    std::thread waiter([&] { result = WaitForSingleObject(event, 5000); });
    std::thread sleeper([&] {
        Sleep(3000);
        slept = true;
    });
    // Both threads must be waiting before the clock moves; one that began later would count its
    // time from a later start.
    Platform::WaitForVirtualTimeWaiters(2);
    Platform::AdvanceVirtualTime(2999);
    EXPECT_FALSE(slept);
    Platform::AdvanceVirtualTime(1);
    sleeper.join();
    EXPECT_TRUE(slept);
    // 2999 + 1 + 1999 makes 4999, one short of the waiter's 5000.
    Platform::AdvanceVirtualTime(1999);
    EXPECT_EQ(result, 0xDEADu);
    Platform::AdvanceVirtualTime(1);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);

    // A signal ends a timed wait before its time.
    std::thread signalled([&] { result = WaitForSingleObject(event, 5000); });
    Platform::WaitForVirtualTimeWaiters(1);
    SetEvent(event);
    signalled.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST(ConcurrentWaits, ADeadlineAtAClockTimeCountsTimeThatPassedBeforeTheWait)
{
    // A waiter reads the clock to work out its time-out; the clock moves on before it waits.
    Platform::UseVirtualTime();
    int64_t read = Platform::WaitClockMilliseconds();
    Platform::AdvanceVirtualTime(50);
    EXPECT_TRUE(Platform::WaitDeadline(Platform::WaitDeadline::At{read + 30}).Expired());
    // A deadline equal to the present time has already expired.
    EXPECT_TRUE(Platform::WaitDeadline(Platform::WaitDeadline::At{read + 50}).Expired());
    // A time of -1 means no deadline, not a moment long past.
    EXPECT_FALSE(Platform::WaitDeadline(Platform::WaitDeadline::At{-1}).Expired());

    Platform::WaitDeadline later(Platform::WaitDeadline::At{read + 100});
    // Polls without blocking: the descriptor turns readable when the deadline comes, so it can be
    // waited on together with others.
    auto woken = [&] {
        pollfd entry{later.WakeDescriptor(), POLLIN, 0};
        return poll(&entry, 1, 0) == 1;
    };
    EXPECT_FALSE(later.Expired());
    // The clock stands at read + 99 after this, one short of the deadline.
    Platform::AdvanceVirtualTime(49);
    EXPECT_FALSE(later.Expired());
    EXPECT_FALSE(woken());
    Platform::AdvanceVirtualTime(1);
    EXPECT_TRUE(later.Expired());
    EXPECT_TRUE(woken());
}
}
