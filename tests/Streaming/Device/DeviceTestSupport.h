/*
 * Gives tests a loaded driver whose parts are doubles and whose clock moves only when told to.
 * SetUp prepares the surroundings and loads the driver; a test then adds a device, usually through
 * AddAndStart, and TearDown removes what is left and checks the pool for leaks.
 */
#pragma once
// A driver loaded into the test process with the doubles of DeviceDoubles.h, one device
// added, and the stepped kernel clock.
#include "Platform/Ks/KsHost.h"
#include "Streaming/Device/EventSets.h"
#include "tests/Streaming/Device/DeviceDoubles.h"
#include "tests/Streaming/DriverTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

// One millisecond in the kernel's 100-nanosecond units: 10000 x 100 ns.
constexpr LONGLONG kMs = 10000;

class DriverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KernelClockUseStepped();
        SetDeviceParts(&parts);
        // Interface changes go into the same log as the hardware calls, so their order relative to
        // each other can be checked.
        KsSetInterfaceObserver([this](const KsInterfaceReport& report) {
            parts.Log.Add(std::string(report.Arrived ? "arrival " : "removal ") + KsGuidText(report.Category));
        });
        ASSERT_EQ(KsHostLoadDriver(DriverEntry, kServiceKey, &driver), STATUS_SUCCESS);
    }

    void TearDown() override
    {
        if (device)
            KsPnpRemoveDevice(device);
        // The driver is unloaded and the remaining work run before the observer and the parts are
        // withdrawn, since both may be used until then. The pool is counted last.
        KsHostUnloadDriver(driver);
        KernelRunUntilIdle();
        KsSetInterfaceObserver(nullptr);
        SetDeviceParts(nullptr);
        EXPECT_EQ(KernelPoolOutstandingTotal(), 0) << "every allocation has its freeing path";
    }

    NTSTATUS AddDevice()
    {
        NTSTATUS status = KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "T1", -1}, &device);
        // Refreshed on each add and null after a failed one. It does not own the context and is
        // invalid once the device is removed.
        context = device ? static_cast<DeviceContext*>(device->Context) : nullptr;
        return status;
    }

    void AddAndStart()
    {
        ASSERT_EQ(AddDevice(), STATUS_SUCCESS);
        ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
        parts.Log.Take();
    }

    // Runs the device's Remove on a kernel worker, so that a test can see it wait.
    void RemoveInBackground()
    {
        PIO_WORKITEM item = IoAllocateWorkItem(nullptr);
        removeItem = item;
        IoQueueWorkItem(
            item,
            [](PDEVICE_OBJECT, PVOID self) {
                auto* test = static_cast<DriverTest*>(self);
                test->context->Remove();
                IoFreeWorkItem(test->removeItem);
                // Set last, so true means that Remove has returned and is no longer waiting.
                test->removed = true;
            },
            DelayedWorkQueue, this);
        // Returns even when Remove is blocked, which leaves the test free to release what it waits
        // for.
        KernelRunUntilIdle();
    }

    FakeParts parts;
    PDRIVER_OBJECT driver = nullptr;
    PKSDEVICE device = nullptr;
    DeviceContext* context = nullptr;
    PIO_WORKITEM removeItem = nullptr;
    std::atomic<bool> removed{false};
};

using Calls = std::vector<std::string>;
