/*
 * Checks how spin locks move the current IRQL and that a wait-level assertion ends the process.
 * The first test nests two locks, each release putting back the level its own acquisition found.
 */
#include "Platform/Kernel/Wdm.h"

#include <gtest/gtest.h>

namespace
{
TEST(KernelIrql, SpinLocksRaiseToDispatchAndRestore)
{
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    ASSERT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

    KLOCK_QUEUE_HANDLE outer;
    KeAcquireInStackQueuedSpinLock(&lock, &outer);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);

    // A second lock taken at dispatch level keeps the level and restores nothing early.
    KSPIN_LOCK inner;
    KeInitializeSpinLock(&inner);
    KIRQL old;
    KeAcquireSpinLock(&inner, &old);
    // The saved level is 2, not 0, so releasing the inner lock leaves the outer one's level in
    // force.
    EXPECT_EQ(old, DISPATCH_LEVEL);
    KeReleaseSpinLock(&inner, old);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);

    KeReleaseInStackQueuedSpinLock(&outer);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST(KernelIrqlDeathTest, WaitingAtDispatchLevelStopsTheHost)
{
    // The block runs in a child process, so the raised level never reaches this one.
    EXPECT_DEATH(
        {
            KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
            KernelAssertIrqlAtMost(APC_LEVEL, "KeWaitForSingleObject");
            KeLowerIrql(old);
        },
        "KeWaitForSingleObject called at IRQL 2");
}
}
