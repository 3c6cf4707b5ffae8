/*
 * Checks when the two device timers tick, at which IRQL, and how they hold up the removal of the
 * device. The stepped clock makes tick counts exact, and TickCounter records what a callback saw.
 * An armed timer, a running tick and a queued call each keep Remove waiting; tests show this by
 * running it in the background and reading the removed flag before and after the release.
 */
#include "Streaming/Device/DpcTimer.h"
#include "Streaming/Device/WorkItemTimer.h"
#include "tests/Streaming/Device/DeviceTestSupport.h"

namespace
{
struct TickCounter
{
    std::atomic<int> ticks{0};
    KIRQL irql = PASSIVE_LEVEL;
    KEVENT* hold = nullptr; // a work-item tick blocks on it when set

    static void Count(PVOID context)
    {
        auto* counter = static_cast<TickCounter*>(context);
        counter->irql = KeGetCurrentIrql();
        // Counted before the wait below, so a test can see that a tick has begun while it is still
        // blocked.
        ++counter->ticks;
        if (counter->hold)
            KeWaitForSingleObject(counter->hold, Executive, KernelMode, FALSE, nullptr);
    }
};

TEST_F(DriverTest, DpcTimerTicksAtDispatchLevelAndHoldsOneReferenceHoweverOftenStarted)
{
    AddAndStart();
    TickCounter counter;
    DpcTimer timer;
    timer.Init(context->Holder(), TickCounter::Count, &counter);
    // Start tells whether the timer was already queued, hence false the first time. The -1 ms
    // interval is taken as 1 ms, so advancing 5 ms gives 5 ticks.
    EXPECT_FALSE(timer.Start(-1 * kMs, /*relative*/ true, /*periodic*/ true))
        << "a negative interval counts by its size";
    KernelClockAdvance(5 * kMs);
    EXPECT_EQ(counter.ticks.load(), 5);
    EXPECT_EQ(counter.irql, DISPATCH_LEVEL);

    // The new 2 ms period replaces the old one: 4 ms add 2 ticks to the 5 before, which makes 7.
    EXPECT_TRUE(timer.Start(2 * kMs, /*relative*/ true, /*periodic*/ true)) << "re-arming an armed timer";
    KernelClockAdvance(4 * kMs);
    EXPECT_EQ(counter.ticks.load(), 7);
    EXPECT_TRUE(timer.Stop());
    EXPECT_FALSE(timer.Stop()) << "a stopped timer answers false";
    KernelClockAdvance(4 * kMs);
    EXPECT_EQ(counter.ticks.load(), 7);

    KsPnpStopDevice(device);
    // A reference taken by the second Start and not given back would keep Remove waiting here, as
    // only one Stop has found the timer armed.
    RemoveInBackground();
    EXPECT_TRUE(removed.load()) << "no reference was left behind by the second Start";
}

TEST_F(DriverTest, OneShotDpcTimerAtAnAbsoluteTimeIsNoLongerQueuedAfterItFired)
{
    AddAndStart();
    TickCounter counter;
    DpcTimer timer;
    timer.Init(context->Holder(), TickCounter::Count, &counter);
    LARGE_INTEGER due;
    KeQuerySystemTime(&due);
    // An absolute due time is a point on the system clock, here 3 ms from now, not a distance.
    EXPECT_FALSE(timer.Start(due.QuadPart + 3 * kMs, /*relative*/ false, /*periodic*/ false));
    KernelClockAdvance(3 * kMs);
    EXPECT_EQ(counter.ticks.load(), 1);
    EXPECT_FALSE(timer.Stop()) << "armed, but no longer queued";
}

TEST_F(DriverTest, WorkItemTimerTicksAtPassiveLevelAndKeepsItsPeriodOnZero)
{
    AddAndStart();
    TickCounter counter;
    WorkItemTimer timer;
    timer.Init(context->Holder(), 750, TickCounter::Count, &counter);
    timer.Start(0);
    // A start with 0 keeps the 750 ms given to Init, so nothing has happened at 749 ms and the
    // first tick comes one millisecond later.
    KernelClockAdvance(749 * kMs);
    EXPECT_EQ(counter.ticks.load(), 0);
    KernelClockAdvance(1 * kMs);
    EXPECT_EQ(counter.ticks.load(), 1);
    EXPECT_EQ(counter.irql, PASSIVE_LEVEL);
    // A value other than 0 replaces the period: 300 ms at 100 ms each add 3 ticks to the first,
    // which makes 4.
    timer.Start(100);
    KernelClockAdvance(300 * kMs);
    EXPECT_EQ(counter.ticks.load(), 4);
    timer.Stop();
}

TEST_F(DriverTest, AfterSurpriseRemovalTicksFireButCallNothingUntilStopped)
{
    AddAndStart();
    TickCounter dpcTicks, workTicks;
    DpcTimer dpcTimer;
    WorkItemTimer workTimer;
    dpcTimer.Init(context->Holder(), TickCounter::Count, &dpcTicks);
    workTimer.Init(context->Holder(), 10, TickCounter::Count, &workTicks);
    // The DPC timer takes its interval in 100-nanosecond units and the work-item timer in
    // milliseconds, so both periods are 10 ms and one step of the clock gives one tick each.
    dpcTimer.Start(10 * kMs, /*relative*/ true, /*periodic*/ true);
    workTimer.Start(0);
    KernelClockAdvance(10 * kMs);
    EXPECT_EQ(dpcTicks.ticks.load() + workTicks.ticks.load(), 2);

    KsPnpSurpriseRemoval(device);
    // Long enough for ten more periods of either timer, yet the sum stays at 2 because the
    // callbacks are no longer called.
    KernelClockAdvance(100 * kMs);
    EXPECT_EQ(dpcTicks.ticks.load() + workTicks.ticks.load(), 2);
    EXPECT_TRUE(dpcTimer.Stop()) << "still armed until stopped";
    // An armed timer holds the remove lock, so without the two stops the removal in TearDown would
    // wait.
    workTimer.Stop();
}

TEST_F(DriverTest, RemoveWaitsForArmedTimersAndATickInProgress)
{
    AddAndStart();
    KEVENT letTickFinish;
    KeInitializeEvent(&letTickFinish, NotificationEvent, FALSE);
    TickCounter counter;
    // Set before the timer starts, so that the very first tick blocks.
    counter.hold = &letTickFinish;
    WorkItemTimer timer;
    timer.Init(context->Holder(), 750, TickCounter::Count, &counter);
    timer.Start(0);
    KernelClockAdvance(750 * kMs);
    ASSERT_EQ(counter.ticks.load(), 1) << "the tick is running and blocked";

    KsPnpStopDevice(device);
    RemoveInBackground();
    EXPECT_FALSE(removed.load()) << "the armed timer holds the remove lock";
    // Stop returns while the tick is still blocked. It gives up the armed timer's hold on the
    // lock, but the tick keeps its own until it finishes.
    timer.Stop();
    KernelRunUntilIdle();
    EXPECT_FALSE(removed.load()) << "the tick in progress holds the remove lock";
    KeSetEvent(&letTickFinish, IO_NO_INCREMENT, FALSE);
    KernelRunUntilIdle();
    EXPECT_TRUE(removed.load());
}

TEST_F(DriverTest, RemoveWaitsForAQueuedDeferredCall)
{
    AddAndStart();
    KEVENT letRebuildFinish;
    KeInitializeEvent(&letRebuildFinish, NotificationEvent, FALSE);
    // Holds the deferred rebuild inside the double, so the queued call is still in progress when
    // Remove begins.
    parts.RebuildGate = &letRebuildFinish;
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    context->RebuildWaveFilters();
    KeLowerIrql(old);
    // Lets the worker start the rebuild and run up to the gate.
    KernelRunUntilIdle();

    context->QueryRemove();
    RemoveInBackground();
    EXPECT_FALSE(removed.load());
    // Lets the rebuild finish; its work then gives up its hold and Remove can go on.
    KeSetEvent(&letRebuildFinish, IO_NO_INCREMENT, FALSE);
    KernelRunUntilIdle();
    EXPECT_TRUE(removed.load());
}
}
