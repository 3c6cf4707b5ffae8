#pragma once
// The driver loaded into the test process as the host loads it, on the stepped kernel clock.
#include "Platform/Ks/KsHost.h"
#include "Platform/Usb/UsbBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);

inline const std::u16string kServiceKey = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX";

// The driver loaded with an empty USB bus beside it; whatever a test plugs in, Unplug takes
// away before the driver unloads and every pool allocation must have been freed.
class UsbDriverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KernelClockUseStepped();
        ASSERT_EQ(KsHostLoadDriver(DriverEntry, kServiceKey, &driver), STATUS_SUCCESS);
        bus = std::make_unique<UsbBus>();
    }

    void TearDown() override
    {
        Unplug();
        bus.reset();
        KsHostUnloadDriver(driver);
        KernelRunUntilIdle();
        EXPECT_EQ(KernelPoolOutstandingTotal(), 0) << "every allocation has its freeing path";
    }

    // Removes what the test plugged in, if anything.
    virtual void Unplug() = 0;

    PDRIVER_OBJECT driver = nullptr;
    std::unique_ptr<UsbBus> bus;
};
