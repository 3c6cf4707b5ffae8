// Pending requests raced by their release, their cancellation and their device's removal:
// every request completes exactly once, whatever wins.
#include "Platform/Ks/KsHost.h"
#include "tests/Platform/Ks/KsRequestSupport.h"
#include "tests/Platform/Ks/TestFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
const KSFILTER_DESCRIPTOR* const kFilters[] = {&TestFilterDescriptor};
const KSDEVICE_DESCRIPTOR kDevice = {nullptr, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};

TEST(KsRequestRace, WaitsReleasesAndRemovalCompleteEveryRequestOnce)
{
    PDRIVER_OBJECT driver;
    ASSERT_EQ(KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &kDevice); },
                               u"", &driver),
              STATUS_SUCCESS);
    PKSDEVICE device;
    ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "R1", -1}, &device), STATUS_SUCCESS);
    constexpr int kHandles = 3;
    constexpr int kRounds = 150;
    KsUserFile* files[kHandles];
    for (KsUserFile*& file : files)
        ASSERT_EQ(KsOpenUserFile(KsDeviceGetFirstChildFilterFactory(device), &file), STATUS_SUCCESS);

    std::vector<std::shared_ptr<KsTest::Answer>> answers[kHandles * 2];
    std::atomic<int> submitted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kHandles; ++i)
    {
        threads.emplace_back([&, i] {
            ULONG out = 0;
            for (int round = 0; round < kRounds; ++round, ++submitted)
                answers[2 * i].push_back(KsTest::Property(files[i], TestWait, KSPROPERTY_TYPE_GET, &out, sizeof out));
        });
        threads.emplace_back([&, i] {
            ULONG value = 1;
            for (int round = 0; round < kRounds; ++round, ++submitted)
                answers[2 * i + 1].push_back(
                    KsTest::Property(files[i], TestRelease, KSPROPERTY_TYPE_SET, &value, sizeof value));
        });
    }
    // The device goes while requests come and go.
    while (submitted.load() < kHandles * kRounds / 2)
        std::this_thread::yield();
    KsPnpRemoveDevice(device);
    for (std::thread& thread : threads)
        thread.join();
    for (KsUserFile* file : files)
        KsCloseUserFile(file);
    KsHostUnloadDriver(driver);

    for (const auto& list : answers)
    {
        ASSERT_EQ(list.size(), static_cast<size_t>(kRounds));
        for (const auto& answer : list)
        {
            std::lock_guard<std::mutex> guard(answer->Lock);
            EXPECT_EQ(answer->Completions, 1);
            EXPECT_TRUE(answer->Status == STATUS_SUCCESS || answer->Status == STATUS_CANCELLED ||
                        answer->Status == STATUS_DEVICE_NOT_CONNECTED)
                << std::hex << answer->Status;
        }
    }
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}
}
