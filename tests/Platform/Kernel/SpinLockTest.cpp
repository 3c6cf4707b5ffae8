#include "Platform/Core/Realtime.h"
#include "Platform/Kernel/Wdm.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace
{
// Many threads taking one lock at once: every increment made under it counts, whether the lock
// was free or handed over by the system to a waiter.
TEST(KernelSpinLock, KeepsOutEveryOtherThreadWhileHeld)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                KLOCK_QUEUE_HANDLE handle;
                KeAcquireInStackQueuedSpinLock(&lock, &handle);
                const long seen = counter;
                if (i % 64 == 0)
                    std::this_thread::yield(); // holds the lock while others come for it
                counter = seen + 1;
                KeReleaseInStackQueuedSpinLock(&handle);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

bool PinToProcessor(int processor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// A work item holds a lock on one processor when a thread of higher real-time priority on the
// same processor comes for it. The holder must get to run and let go: a waiter that spun would
// keep it from the processor for good.
TEST(KernelSpinLock, AHigherPriorityWaiterOnTheHoldersProcessorGetsTheLock)
{
    bool permitted = false;
    std::thread([&] { permitted = RaiseThreadToRealtime(0, kWorkItemRealtimePriority); }).join();
    if (!permitted)
        GTEST_SKIP() << "this process may not schedule threads in real time";

    // Shared with threads that a failure leaves behind.
    struct Scene
    {
        KSPIN_LOCK lock;
        std::binary_semaphore go{0};
        std::atomic<bool> heldThrough{false}; // the holder still had the lock when the waiter came
        std::atomic<bool> released{false};
        std::atomic<bool> waiterGotIt{false};
        std::atomic<bool> releasedFirst{false};
        std::atomic<bool> pinned{true};
    };
    auto scene = std::make_shared<Scene>();
    KeInitializeSpinLock(&scene->lock);
    const int processor = sched_getcpu();

    std::thread waiter([scene, processor] {
        if (!RaiseThreadToRealtime(0, kBusRealtimePriority) || !PinToProcessor(processor))
            scene->pinned = false;
        scene->go.acquire();
        KIRQL old;
        KeAcquireSpinLock(&scene->lock, &old);
        scene->releasedFirst = scene->released.load();
        KeReleaseSpinLock(&scene->lock, old);
        scene->waiterGotIt = true;
    });
    std::thread holder([scene, processor] {
        if (!RaiseThreadToRealtime(0, kWorkItemRealtimePriority) || !PinToProcessor(processor))
            scene->pinned = false;
        KIRQL old;
        KeAcquireSpinLock(&scene->lock, &old);
        scene->go.release(); // the waiter preempts this thread here
        scene->heldThrough = !scene->waiterGotIt.load();
        scene->released = true;
        KeReleaseSpinLock(&scene->lock, old);
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!scene->waiterGotIt && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!scene->waiterGotIt)
    {
        holder.detach();
        waiter.detach();
        FAIL() << "the waiter never got the lock: it kept the holder from running";
    }
    holder.join();
    waiter.join();
    ASSERT_TRUE(scene->pinned) << "the threads could not be placed on one processor in real time";
    EXPECT_TRUE(scene->heldThrough);
    EXPECT_TRUE(scene->releasedFirst);
}
}
