/*
 * Checks the kernel's clock, timers, timed waits and deferred calls, on a stepped and on the real
 * clock. The stepped clock moves only when KernelClockAdvance is called, so due times are tested
 * to the single 100 ns unit, with KernelRunUntilIdle letting queued work settle first where it
 * matters. Stepping is a state of the whole process that cannot be left again, which is why tests
 * of the real clock, and the one that drives the stepped clock to its end, run in a process of
 * their own.
 */
#include "Platform/Core/Realtime.h"
#include "tests/Platform/Kernel/KernelTestSupport.h"
#include "tests/support/OwnProcess.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// A timer whose DPC notes when and at which IRQL it ran. The DPC keeps a pointer to the probe, so
// a probe must stay where it is while its timer is armed. `fired` has no lock: the tests read it
// after KernelClockAdvance has returned and count on the DPCs having run by then.
struct TimerProbe
{
    KTIMER timer;
    KDPC dpc;
    std::vector<ULONGLONG> fired; // interrupt times of the DPC runs
    KIRQL irql = PASSIVE_LEVEL;

    TimerProbe()
    {
        KeInitializeTimer(&timer);
        KeInitializeDpc(&dpc, &TimerProbe::Tick, this);
    }
    // A test that stops early may leave the timer armed; cancelling keeps it from firing into a
    // probe that is gone.
    ~TimerProbe() { KeCancelTimer(&timer); }

    static void Tick(PKDPC, PVOID context, PVOID, PVOID)
    {
        auto* probe = static_cast<TimerProbe*>(context);
        probe->fired.push_back(KeQueryInterruptTime());
        probe->irql = KeGetCurrentIrql();
    }
};

using KernelClock = SteppedKernelTest;

TEST_F(KernelClock, SteppedTimeMovesOnlyWhenAdvancedAndAllCountersAgree)
{
    ULONGLONG start = KeQueryInterruptTime();
    LARGE_INTEGER system0, system1, frequency;
    KeQuerySystemTime(&system0);
    LARGE_INTEGER counter0 = KeQueryPerformanceCounter(&frequency);
    // Ten million counts a second make one count 100 ns, the unit of interrupt and system time, so
    // the differences below compare without conversion.
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    EXPECT_EQ(KeQueryInterruptTime(), start);

    KernelClockAdvance(1000 * kMs);
    KeQuerySystemTime(&system1);
    EXPECT_EQ(KeQueryInterruptTime() - start, static_cast<ULONGLONG>(1000 * kMs));
    EXPECT_EQ(system1.QuadPart - system0.QuadPart, 1000 * kMs);
    EXPECT_EQ(KeQueryPerformanceCounter(nullptr).QuadPart - counter0.QuadPart, 1000 * kMs);
    LARGE_INTEGER ticks;
    KeQueryTickCount(&ticks);
    // Ticks are whole increments of the interrupt time, rounded down.
    EXPECT_EQ(ticks.QuadPart, static_cast<LONGLONG>(KeQueryInterruptTime() / KeQueryTimeIncrement()));
}

TEST_F(KernelClock, PeriodicTimerFiresOncePerPeriodAtDispatchLevel)
{
    TimerProbe probe;
    ULONGLONG start = KeQueryInterruptTime();
    // The due time is in 100 ns units, but the period is in milliseconds. FALSE says that the
    // timer was not armed before.
    EXPECT_FALSE(KeSetTimerEx(&probe.timer, Relative(1 * kMs), 1, &probe.dpc));
    KernelClockAdvance(10 * kMs);
    ASSERT_EQ(probe.fired.size(), 10u);
    // One step of 10 ms must not melt into a single run: each DPC sees the clock at its own due
    // time, 1 ms, 2 ms and so on, rather than at the end of the step.
    for (size_t i = 0; i < probe.fired.size(); ++i)
        EXPECT_EQ(probe.fired[i] - start, (i + 1) * kMs);
    EXPECT_EQ(probe.irql, DISPATCH_LEVEL);

    // A periodic timer stays armed after it fires, so the first cancel finds it and the second
    // finds nothing.
    EXPECT_TRUE(KeCancelTimer(&probe.timer));
    EXPECT_FALSE(KeCancelTimer(&probe.timer));
    KernelClockAdvance(10 * kMs);
    EXPECT_EQ(probe.fired.size(), 10u);
}

TEST_F(KernelClock, OneShotTimersRelativeAbsoluteAndRearmed)
{
    TimerProbe probe;
    ULONGLONG start = KeQueryInterruptTime();
    KeSetTimer(&probe.timer, Relative(5 * kMs), &probe.dpc);
    // One unit short of the due time, so nothing may have fired yet.
    KernelClockAdvance(5 * kMs - 1);
    EXPECT_TRUE(probe.fired.empty());
    EXPECT_FALSE(KeReadStateTimer(&probe.timer));
    // Re-arming an armed timer answers TRUE and replaces its due time.
    EXPECT_TRUE(KeSetTimer(&probe.timer, Relative(3 * kMs), &probe.dpc));
    KernelClockAdvance(3 * kMs);
    ASSERT_EQ(probe.fired.size(), 1u);
    // Re-armed one unit before 5 ms and due 3 ms later, it fires at 8 ms less one unit. A run at
    // the old due time would have made the count 2.
    EXPECT_EQ(probe.fired[0] - start, static_cast<ULONGLONG>(8 * kMs - 1));
    EXPECT_TRUE(KeReadStateTimer(&probe.timer));

    LARGE_INTEGER due;
    KeQuerySystemTime(&due);
    // A positive due time is a point in system time, a negative one a distance from now.
    due.QuadPart += 2 * kMs;
    // FALSE this time, because the one-shot timer has fired and is no longer armed.
    EXPECT_FALSE(KeSetTimer(&probe.timer, due, &probe.dpc));
    KernelClockAdvance(20 * kMs);
    ASSERT_EQ(probe.fired.size(), 2u);
    EXPECT_EQ(probe.fired[1] - probe.fired[0], static_cast<ULONGLONG>(2 * kMs));
}

TEST_F(KernelClock, TimedWaitsAndDelaysEndOnVirtualTime)
{
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    // STATUS_PENDING marks a call that has not returned yet. The work items write the results
    // while the test reads them, hence the atomics.
    std::atomic<NTSTATUS> waitResult{STATUS_PENDING};
    std::atomic<NTSTATUS> delayResult{STATUS_PENDING};
    auto waiter = [&] {
        LARGE_INTEGER timeout = Relative(50 * kMs);
        waitResult = KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &timeout);
    };
    auto sleeper = [&] {
        LARGE_INTEGER interval = Relative(3000 * kMs);
        delayResult = KeDelayExecutionThread(KernelMode, FALSE, &interval);
    };
    // The work items get the addresses of local lambdas, so both have to finish before the test
    // returns; the last step of 3000 ms sees to that.
    RunAsWorkItem(&waiter);
    RunAsWorkItem(&sleeper);
    // Relative time-outs count from the moment the wait begins, so both calls must be waiting
    // before the clock moves.
    KernelRunUntilIdle();
    KernelClockAdvance(50 * kMs - 1);
    EXPECT_EQ(waitResult.load(), STATUS_PENDING);
    KernelClockAdvance(1);
    EXPECT_EQ(waitResult.load(), STATUS_TIMEOUT);
    EXPECT_EQ(delayResult.load(), STATUS_PENDING);
    KernelClockAdvance(3000 * kMs);
    EXPECT_EQ(delayResult.load(), STATUS_SUCCESS);
}

// However far it is stepped, the stepped clock never wraps: a client may step it only as far
// as its room says, and the largest step, taken twice, leaves it at its end with a system time
// that still follows it.
TEST_F(KernelClock, SteppingToTheEndNeverWrapsTheClock)
{
    // In a process of its own: a clock at its end stays there.
    TestSupport::InProcessOfItsOwn([] {
        const LONGLONG start = static_cast<LONGLONG>(KeQueryInterruptTime());
        const LONGLONG room = KernelClockStepRoom();
        // About 3.15 × 10^18 units, a third of what a LONGLONG holds; the LL makes the product 64
        // bits wide.
        EXPECT_GT(room, 10'000 * 365LL * 24 * 3600 * 10'000'000) << "ten thousand years of steps";
        KernelClockAdvance(room);
        EXPECT_EQ(static_cast<LONGLONG>(KeQueryInterruptTime()), start + room);
        EXPECT_EQ(KernelClockStepRoom(), 0);
        LONGLONG last = start + room;
        for (int i = 0; i < 2; ++i)
        {
            // No room is left, so simply adding this step would overflow.
            KernelClockAdvance(std::numeric_limits<LONGLONG>::max());
            const auto now = static_cast<LONGLONG>(KeQueryInterruptTime());
            LARGE_INTEGER system;
            KeQuerySystemTime(&system);
            EXPECT_GE(now, last) << "the clock went backwards";
            // The system time runs ahead of the interrupt time, so it would be the first to
            // overflow; wrapped, it would be negative and thus below `now`.
            EXPECT_GT(system.QuadPart, now) << "the system time wrapped";
            last = now;
        }
    });
}

TEST(KernelRealClock, TimerFiresOnRealTime)
{
    // In a process of its own: the other cases switch theirs to the stepped clock, which has
    // no way back.
    TestSupport::InProcessOfItsOwn([] {
        KTIMER timer;
        KeInitializeTimer(&timer);
        KeSetTimer(&timer, Relative(1 * kMs), nullptr);
        // The limit only keeps a timer that never fires from hanging the test; the wait normally
        // ends after about 1 ms.
        LARGE_INTEGER limit = Relative(30'000 * kMs);
        EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, &limit), STATUS_SUCCESS);
        EXPECT_FALSE(KernelClockIsStepped());
    });
}

// The longest time-outs a driver can give, relative and absolute, far past any real wait: each
// wait sleeps until its event is set, neither ending at once nor spinning on a deadline past
// the end of the monotonic clock's range.
TEST(KernelRealClock, TimeOutsAtTheEndOfTheirRangeSleepUntilTheEventIsSet)
{
    TestSupport::InProcessOfItsOwn([] {
        const LONGLONG max = std::numeric_limits<LONGLONG>::max();
        // Negative values are relative. The least LONGLONG has no positive counterpart, so it
        // cannot simply be negated. 400 years are 1.26 × 10^17 units and fit, but as nanoseconds
        // they are 1.26 × 10^19, past the 9.22 × 10^18 of a signed 64-bit number.
        const struct
        {
            const char* name;
            LONGLONG timeout;
        } cases[] = {
            {"the longest relative time-out", -max},
            {"the least value a time-out can hold", std::numeric_limits<LONGLONG>::min()},
            {"a relative time-out of 400 years", -400LL * 365 * 24 * 3600 * 1000 * kMs},
            {"the latest absolute due time", max},
        };
        KEVENT event;
        KeInitializeEvent(&event, NotificationEvent, FALSE);
        struct Waiter
        {
            std::thread thread;
            std::atomic<NTSTATUS> result{STATUS_PENDING};
            clockid_t cpu{};
        };
        // Created at its final size and never grown: a Waiter holds an atomic and cannot be moved,
        // and the threads write into the elements.
        std::vector<Waiter> waiters(std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            waiters[i].thread = std::thread([&, i] {
                LARGE_INTEGER timeout;
                timeout.QuadPart = cases[i].timeout;
                waiters[i].result = KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
            });
            // The clock belongs to the thread, so it is fetched and read while the thread still
            // waits, before the event is set and the thread can end.
            pthread_getcpuclockid(waiters[i].thread.native_handle(), &waiters[i].cpu);
        }
        // A waiter that spins uses its processor from the start; one that sleeps uses none.
        auto cpuMs = [](clockid_t clock) {
            timespec used{};
            clock_gettime(clock, &used);
            return used.tv_sec * 1000 + used.tv_nsec / 1'000'000;
        };
        // Watches for up to a second but stops as soon as one waiter has used 100 ms of processor
        // time, far more than starting a thread and going to sleep takes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool spinning = false;
        while (!spinning && std::chrono::steady_clock::now() < end)
        {
            for (Waiter& waiter : waiters)
                spinning = spinning || cpuMs(waiter.cpu) >= 100;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            EXPECT_EQ(waiters[i].result.load(), STATUS_PENDING) << cases[i].name << " ended before its event was set";
            EXPECT_LT(cpuMs(waiters[i].cpu), 100) << cases[i].name << " spins instead of sleeping";
        }
        // A notification event stays signalled, so setting it once releases all the waiters.
        KeSetEvent(&event, 0, FALSE);
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            waiters[i].thread.join();
            EXPECT_EQ(waiters[i].result.load(), STATUS_SUCCESS) << cases[i].name;
        }
    });
}

TEST(KernelClockDeathTest, WaitingWithATimeoutAtDispatchLevelStopsTheHost)
{
    // The statement runs in a child process, so the raised IRQL and the stop do not touch this
    // one. A wait with a time-out may block, which is not allowed at DISPATCH_LEVEL, the 2 in the
    // message.
    EXPECT_DEATH(
        {
            KEVENT event;
            KeInitializeEvent(&event, NotificationEvent, FALSE);
            KfRaiseIrql(DISPATCH_LEVEL);
            LARGE_INTEGER timeout = Relative(kMs);
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
        },
        "KeWaitForSingleObject called at IRQL 2");
}

// A program that streams in real time asks for it once; the deferred calls then run at
// real-time priority (where the process may have it: as root), and only then.
TEST_F(KernelClock, DeferredCallsRunAtRealTimePriorityOnceTheProgramAsksForIt)
{
    bool permitted = false;
    // Tried on a thread that ends at once, so that the test's own thread keeps its normal
    // scheduling.
    std::thread([&] { permitted = RaiseThreadToRealtime(0, kDeferredCallRealtimePriority); }).join();
    if (!permitted)
        GTEST_SKIP() << "this process may not schedule threads in real time";

    struct Probe
    {
        KDPC dpc;
        int policy = -1;
        static void Run(PKDPC, PVOID context, PVOID, PVOID)
        {
            // Zero asks about the calling thread, so this has to be read inside the deferred call
            // itself.
            static_cast<Probe*>(context)->policy = sched_getscheduler(0);
        }
    } probe;
    KeInitializeDpc(&probe.dpc, &Probe::Run, &probe);
    ASSERT_TRUE(KeInsertQueueDpc(&probe.dpc, nullptr, nullptr));
    // Waits until the deferred call has run, so that `policy` is set when it is checked.
    KernelRunUntilIdle();
    EXPECT_EQ(probe.policy, SCHED_OTHER) << "not asked for yet";

    UseRealtimeKernelThreads(true);
    ASSERT_TRUE(KeInsertQueueDpc(&probe.dpc, nullptr, nullptr));
    KernelRunUntilIdle();
    // Switched off again before the check, so that the request does not carry over to later tests
    // in this process.
    UseRealtimeKernelThreads(false);
    EXPECT_EQ(probe.policy, SCHED_FIFO);
}
}
