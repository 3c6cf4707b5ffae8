/*
 * Queues work items in the kernel host and checks the thread and interrupt level they run at, who
 * may free them and whether one can hold up another. A test queues its work, then calls
 * KernelRunUntilIdle, and reads the results after that call has returned. The items write to
 * locals of the test, so that call must come before the locals go out of scope.
 */
#include "tests/Platform/Kernel/KernelTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
using KernelWorkItem = SteppedKernelTest;

// The initial values are ones the callback must replace: DISPATCH_LEVEL would fail the later check
// for PASSIVE_LEVEL if the item had not run.
struct Job
{
    PIO_WORKITEM item;
    DEVICE_OBJECT* seenDevice = nullptr;
    KIRQL irql = DISPATCH_LEVEL;
    std::thread::id thread;
};

TEST_F(KernelWorkItem, RunsAtPassiveLevelOnAHostThreadAndMayFreeItself)
{
    DEVICE_OBJECT device{};
    Job job;
    job.item = IoAllocateWorkItem(&device);
    ASSERT_NE(job.item, nullptr);
    EXPECT_EQ(KernelPoolOutstanding(kWorkItemPoolTag), 1);

    // Queued from DISPATCH_LEVEL, as DPCs do.
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    IoQueueWorkItem(
        job.item,
        [](PDEVICE_OBJECT deviceObject, PVOID context) {
            auto* job = static_cast<Job*>(context);
            job->seenDevice = deviceObject;
            job->irql = KeGetCurrentIrql();
            job->thread = std::this_thread::get_id();
            // The item is freed inside its own callback, so the host must not touch it once the
            // callback has been entered.
            IoFreeWorkItem(job->item);
        },
        DelayedWorkQueue, &job);
    KeLowerIrql(old);
    KernelRunUntilIdle();

    EXPECT_EQ(job.seenDevice, &device);
    EXPECT_EQ(job.irql, PASSIVE_LEVEL);
    EXPECT_NE(job.thread, std::this_thread::get_id());
    EXPECT_EQ(KernelPoolOutstanding(kWorkItemPoolTag), 0);
}

TEST_F(KernelWorkItem, AllocationFailsWhenThePoolDoes)
{
    KernelPoolFailNext(1);
    EXPECT_EQ(IoAllocateWorkItem(nullptr), nullptr);
}

TEST_F(KernelWorkItem, AWorkItemBlockedOnAnotherDoesNotHoldItUp)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    std::atomic<bool> firstFinished{false};
    auto first = [&] {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        firstFinished = true;
    };
    auto second = [&] { KeSetEvent(&done, IO_NO_INCREMENT, FALSE); };
    // The waiting item is queued first. If items ran strictly one after another, the second would
    // never start and the event would never be set.
    RunAsWorkItem(&first);
    RunAsWorkItem(&second);
    KernelRunUntilIdle();
    EXPECT_TRUE(firstFinished.load());
}
}
