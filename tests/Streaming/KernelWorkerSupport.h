#pragma once
// Running driver code that waits on the stepped kernel clock from a test: the code runs on a
// kernel worker while the test moves the clock a millisecond at a time.
#include "Platform/Kernel/Wdm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

constexpr LONGLONG kMs = 10000; // 100 ns units

// Runs `body` at PASSIVE_LEVEL on a kernel worker and advances the clock until it is done
// (at most a minute); answers the virtual milliseconds that took.
inline LONGLONG RunWhileAdvancing(std::function<void()> body)
{
    struct Call
    {
        std::function<void()> Body;
        PIO_WORKITEM Item;
        std::atomic<bool> Done{false};
    } call{std::move(body), IoAllocateWorkItem(nullptr)};
    IoQueueWorkItem(
        call.Item,
        [](PDEVICE_OBJECT, PVOID context) {
            auto* self = static_cast<Call*>(context);
            self->Body();
            IoFreeWorkItem(self->Item);
            self->Done = true;
        },
        DelayedWorkQueue, &call);
    LONGLONG start = static_cast<LONGLONG>(KeQueryInterruptTime());
    KernelRunUntilIdle();
    for (int ms = 0; !call.Done && ms < 60000; ++ms)
        KernelClockAdvance(kMs);
    EXPECT_TRUE(call.Done);
    return (static_cast<LONGLONG>(KeQueryInterruptTime()) - start) / kMs;
}
