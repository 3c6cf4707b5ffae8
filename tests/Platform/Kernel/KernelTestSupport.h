#pragma once
// Helpers for tests of the kernel substitute: each test process runs the stepped clock.
#include "Platform/Kernel/Wdm.h"

#include <gtest/gtest.h>

constexpr LONGLONG kMs = 10000; // 100 ns units per millisecond

class SteppedKernelTest : public testing::Test
{
protected:
    void SetUp() override { KernelClockUseStepped(); }
};

inline LARGE_INTEGER Relative(LONGLONG units)
{
    LARGE_INTEGER value;
    value.QuadPart = -units;
    return value;
}

// Runs `body` once on a kernel worker thread, as a work item of no device.
template <typename Body>
void RunAsWorkItem(Body* body)
{
    PIO_WORKITEM item = IoAllocateWorkItem(nullptr);
    ASSERT_NE(item, nullptr);
    struct Call
    {
        PIO_WORKITEM item;
        Body* body;
    };
    auto* call = new Call{item, body};
    IoQueueWorkItem(
        item,
        [](PDEVICE_OBJECT, PVOID context) {
            auto* call = static_cast<Call*>(context);
            (*call->body)();
            IoFreeWorkItem(call->item);
            delete call;
        },
        DelayedWorkQueue, call);
}
