/*
 * Checks that removal waits for outstanding holders, that surplus releases are fatal, and that a
 * bug check is logged and counted. In the removal test a holder and a remover run as work items,
 * and KernelRunUntilIdle lets them go as far as they can between checks. The stepped clock set up
 * by the fixture drives that test.
 */
#include "tests/Platform/Kernel/KernelTestSupport.h"

#include <atomic>

namespace
{
using KernelRemoveLock = SteppedKernelTest;

TEST_F(KernelRemoveLock, RemoverWaitsForEveryHolderAndLaterAcquisitionsFail)
{
    IO_REMOVE_LOCK lock{};
    IoInitializeRemoveLock(&lock, PoolTag("Test"), 0, 1000);

    // A holder working on a host thread, as a work item would.
    KEVENT letHolderFinish;
    KeInitializeEvent(&letHolderFinish, NotificationEvent, FALSE);
    // Acquired on the test's thread and released by the worker: the lock counts references and
    // does not track a thread.
    ASSERT_EQ(IoAcquireRemoveLock(&lock, nullptr), STATUS_SUCCESS);
    auto holder = [&] {
        KeWaitForSingleObject(&letHolderFinish, Executive, KernelMode, FALSE, nullptr);
        IoReleaseRemoveLock(&lock, nullptr);
    };
    RunAsWorkItem(&holder);

    std::atomic<bool> removed{false};
    auto remover = [&] {
        // The remover needs a reference of its own, because IoReleaseRemoveLockAndWait gives one
        // up before waiting for the rest.
        if (NT_SUCCESS(IoAcquireRemoveLock(&lock, nullptr)))
            IoReleaseRemoveLockAndWait(&lock, nullptr);
        removed = true;
    };
    RunAsWorkItem(&remover);
    // Without this, the next check could pass merely because the remover had not started.
    KernelRunUntilIdle();
    EXPECT_FALSE(removed.load()) << "the remover must wait for the holder";
    EXPECT_EQ(IoAcquireRemoveLock(&lock, nullptr), STATUS_DELETE_PENDING);

    KeSetEvent(&letHolderFinish, IO_NO_INCREMENT, FALSE);
    KernelRunUntilIdle();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(lock.IoCount, 0);
    EXPECT_EQ(IoAcquireRemoveLock(&lock, nullptr), STATUS_DELETE_PENDING);
    EXPECT_EQ(lock.IoCount, 0) << "a refused acquisition leaves no reference behind";
}

TEST(KernelRemoveLockDeathTest, ReleasingMoreThanAcquiredStopsTheHost)
{
    IO_REMOVE_LOCK lock{};
    IoInitializeRemoveLock(&lock, PoolTag("Test"), 0, 0);
    EXPECT_DEATH(
        {
            IoReleaseRemoveLock(&lock, nullptr);
            IoReleaseRemoveLock(&lock, nullptr);
        },
        "released more often than acquired");
}

TEST(KernelBugCheck, LogsAndReturnsToTheCaller)
{
    KernelDebugCapture(true);
    // Compared as a difference, since earlier bug checks in the process may have counted too.
    ULONG before = KernelBugCheckCount();
    KeBugCheckEx(0xDEADDEAD, 1, 2, 3, 4);
    EXPECT_EQ(KernelBugCheckCount(), before + 1);
    EXPECT_NE(TakeCapturedDebugOutput().find("KeBugCheckEx 0xDEADDEAD"), std::string::npos);
    KernelDebugCapture(false);
}
}
