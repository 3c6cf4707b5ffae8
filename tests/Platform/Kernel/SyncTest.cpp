/*
 * Checks events and mutexes by blocking work items on them and counting who gets through. After
 * each signal or release, KernelRunUntilIdle lets the workers settle, so a count that has not
 * moved means a blocked waiter and not a late one. The stepped clock from the fixture applies to
 * the two tests built on it.
 */
#include "tests/Platform/Kernel/KernelTestSupport.h"

#include <atomic>

namespace
{
using KernelSync = SteppedKernelTest;

TEST_F(KernelSync, SynchronizationEventReleasesOneWaiterNotificationEventAll)
{
    KEVENT gate;
    KeInitializeEvent(&gate, SynchronizationEvent, FALSE);
    std::atomic<int> released{0};
    auto waiter = [&] {
        KeWaitForSingleObject(&gate, Executive, KernelMode, FALSE, nullptr);
        ++released;
    };
    RunAsWorkItem(&waiter);
    RunAsWorkItem(&waiter);
    KernelRunUntilIdle();
    EXPECT_EQ(released.load(), 0);
    // One signal frees one of the two waiters and resets the event, so the second waiter needs the
    // second KeSetEvent.
    KeSetEvent(&gate, IO_NO_INCREMENT, FALSE);
    KernelRunUntilIdle();
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(KeReadStateEvent(&gate), 0) << "the released waiter consumed the signal";
    KeSetEvent(&gate, IO_NO_INCREMENT, FALSE);
    KernelRunUntilIdle();
    EXPECT_EQ(released.load(), 2);

    KEVENT open;
    KeInitializeEvent(&open, NotificationEvent, FALSE);
    auto openWaiter = [&] {
        KeWaitForSingleObject(&open, Executive, KernelMode, FALSE, nullptr);
        ++released;
    };
    RunAsWorkItem(&openWaiter);
    RunAsWorkItem(&openWaiter);
    KernelRunUntilIdle();
    KeSetEvent(&open, IO_NO_INCREMENT, FALSE);
    KernelRunUntilIdle();
    // The counter carries 2 over from the first half; one signal adds both waiters.
    EXPECT_EQ(released.load(), 4);
    EXPECT_EQ(KeReadStateEvent(&open), 1);
    // A zero timeout turns the wait into a poll that returns at once. Success leaves a
    // notification event set, so it takes KeClearEvent to make the next poll time out.
    LARGE_INTEGER poll{};
    EXPECT_EQ(KeWaitForSingleObject(&open, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
    KeClearEvent(&open);
    EXPECT_EQ(KeWaitForSingleObject(&open, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
}

TEST_F(KernelSync, MutexIsRecursiveAndPassesToAWaiterOnlyWhenFullyReleased)
{
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    // The owner's second wait succeeds at once and must be matched by a second release: after the
    // first, the contender is still blocked.
    ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);

    std::atomic<bool> acquired{false};
    auto contender = [&] {
        KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
        acquired = true;
        KeReleaseMutex(&mutex, FALSE);
    };
    RunAsWorkItem(&contender);
    KernelRunUntilIdle();
    KeReleaseMutex(&mutex, FALSE);
    KernelRunUntilIdle();
    EXPECT_FALSE(acquired.load());
    KeReleaseMutex(&mutex, FALSE);
    KernelRunUntilIdle();
    EXPECT_TRUE(acquired.load());
    // A state of 1 means free, so the contender's own release has gone through.
    EXPECT_EQ(KeReadStateMutex(&mutex), 1);
}

TEST(KernelSyncDeathTest, ReleasingAMutexNotOwnedStopsTheHost)
{
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    EXPECT_DEATH(KeReleaseMutex(&mutex, FALSE), "does not own");
}
}
