// Pending requests raced by their release, their cancellation and their device's removal:
// every request completes exactly once, whatever wins. And one program's threads sharing a
// handle through the device interface's socket (this process plays host and program).
#include "Platform/Ks/KsHost.h"
#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/Core/WinError.h"
#include "tests/Platform/Ks/KsRequestSupport.h"
#include "tests/Platform/Ks/TestFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
const KSFILTER_DESCRIPTOR* const kFilters[] = {&TestFilterDescriptor};
const KSDEVICE_DESCRIPTOR kDevice = {nullptr, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};

// Each of three handles gets one thread that sends waits and one that sends releases, and the
// device is removed in the middle of it. Which wait meets which release is left to chance, so only
// the number of completions and the set of allowed statuses are checked.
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

    // Waits of handle i go to list 2 * i and its releases to 2 * i + 1, so handle 1 uses lists 2
    // and 3. Each thread appends to a list of its own and needs no lock.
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
    // By now at least 3 * 150 / 2 = 225 of the 900 requests have been sent. The threads keep
    // sending, so later requests meet a device that is going or gone.
    KsPnpRemoveDevice(device);
    for (std::thread& thread : threads)
        thread.join();
    // The handles outlive the device and are closed once no thread uses them. The answers are
    // examined after that, when no request should be left pending.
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
            // A request may have been served, cancelled, or ended by the removal; which of these
            // depends on the race.
            EXPECT_TRUE(answer->Status == STATUS_SUCCESS || answer->Status == STATUS_CANCELLED ||
                        answer->Status == STATUS_DEVICE_NOT_CONNECTED)
                << std::hex << answer->Status;
        }
    }
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}

// A driver whose device keeps a context in its bag and whose filter's Close holds on until the
// device's Remove has run, and then a while longer, looking whether the context went meanwhile.
struct CloseDuringRemoval
{
    std::mutex Lock;
    std::condition_variable Changed;
    bool Closing = false;
    bool Removed = false;
    bool ContextFreed = false;
    bool FreedDuringClose = false;

    // Takes the flag as a member pointer so one function serves them all. It is set under the
    // lock, so a waiter cannot miss the change between testing its condition and going to sleep.
    void Set(bool CloseDuringRemoval::*flag)
    {
        std::lock_guard<std::mutex> guard(Lock);
        this->*flag = true;
        Changed.notify_all();
    }
};
// Global because the driver's callbacks are plain function pointers and have no way to be handed
// the test's state.
CloseDuringRemoval closeDuringRemoval;

NTSTATUS AddWithContext(PKSDEVICE device)
{
    PVOID context = ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(ULONG), 0x54437874);
    device->Context = context;
    // The bag runs this function when it lets go of the item, so ContextFreed marks the moment the
    // device's context is gone.
    return KsAddItemToObjectBag(device->Bag, context, [](PVOID item) {
        ExFreePool(item);
        closeDuringRemoval.Set(&CloseDuringRemoval::ContextFreed);
    });
}

// Reports that the close has begun, then blocks until the device's Remove has run. Both waits
// release the lock while they sleep, which lets the other callbacks set their flags. The second
// wait gives true if the context is freed within 200 ms and false if the time runs out.
NTSTATUS CloseAcrossRemoval(PKSFILTER, PIRP)
{
    CloseDuringRemoval& state = closeDuringRemoval;
    state.Set(&CloseDuringRemoval::Closing);
    std::unique_lock<std::mutex> lock(state.Lock);
    state.Changed.wait(lock, [&] { return state.Removed; });
    // A removal that does not wait for this Close frees the context at once; one that waits
    // lets this wait run out.
    state.FreedDuringClose =
        state.Changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return state.ContextFreed; });
    return STATUS_SUCCESS;
}

TEST(KsRequestRace, ARemovalWaitsForTheCloseOfAFilterAProgramIsClosing)
{
    // The descriptors are static so that they last as long as the driver, and so that the load
    // function below can name one without capturing it.
    static const KSDEVICE_DISPATCH deviceDispatch = [] {
        KSDEVICE_DISPATCH made{};
        made.Add = AddWithContext;
        made.Remove = [](PKSDEVICE, PIRP) { closeDuringRemoval.Set(&CloseDuringRemoval::Removed); };
        return made;
    }();
    static const KSFILTER_DISPATCH filterDispatch = {nullptr, CloseAcrossRemoval, nullptr, nullptr};
    static const KSFILTER_DESCRIPTOR filter = [] {
        // The usual test filter with just its dispatch table replaced.
        KSFILTER_DESCRIPTOR made = TestFilterDescriptor;
        made.Dispatch = &filterDispatch;
        return made;
    }();
    static const KSFILTER_DESCRIPTOR* const filters[] = {&filter};
    static const KSDEVICE_DESCRIPTOR descriptor = {&deviceDispatch, 1, filters, KSDEVICE_DESCRIPTOR_VERSION, 0};
    {
        std::lock_guard<std::mutex> guard(closeDuringRemoval.Lock);
        // Cleared so that the test can run again in the same process. FreedDuringClose is left out
        // because the close assigns it before it is read.
        closeDuringRemoval.Closing = closeDuringRemoval.Removed = closeDuringRemoval.ContextFreed = false;
    }
    PDRIVER_OBJECT driver;
    ASSERT_EQ(
        KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &descriptor); }, u"",
                         &driver),
        STATUS_SUCCESS);
    PKSDEVICE device;
    ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "C1", -1}, &device), STATUS_SUCCESS);
    KsUserFile* file;
    ASSERT_EQ(KsOpenUserFile(KsDeviceGetFirstChildFilterFactory(device), &file), STATUS_SUCCESS);

    // The close needs a thread of its own: it blocks until the removal runs, and the removal is
    // started from this one.
    std::thread program([file] { KsCloseUserFile(file); });
    {
        std::unique_lock<std::mutex> lock(closeDuringRemoval.Lock);
        // Holds the removal back until the filter's Close is under way; otherwise the close might
        // start after the device had gone.
        closeDuringRemoval.Changed.wait(lock, [] { return closeDuringRemoval.Closing; });
    }
    KsPnpRemoveDevice(device);
    program.join();
    KsHostUnloadDriver(driver);

    EXPECT_TRUE(closeDuringRemoval.ContextFreed);
    EXPECT_FALSE(closeDuringRemoval.FreedDuringClose) << "the device's context went while its filter was closing";
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}

// Sends one property request and gives back its error code, or ERROR_SUCCESS. The value is the
// data of a SET and the room for the answer of a GET. The last error is kept per thread, so
// threads sharing the handle do not see each other's.
DWORD Control(HANDLE handle, ULONG id, ULONG flags, ULONG* value)
{
    KSPROPERTY property = {TestPropertySetId, id, flags};
    DWORD bytes;
    return DeviceIoControl(handle, IOCTL_KS_PROPERTY, &property, sizeof property, value, sizeof *value, &bytes, nullptr)
               ? ERROR_SUCCESS
               : GetLastError();
}

// Three threads use one handle: one blocks in waits, one releases them, and one sets and reads a
// value meanwhile. If a pending wait held up the handle, the releases could not get through and
// the test would hang. At the end the handle is closed under a wait.
TEST(KsRequestRace, ThreadsShareAHandleWhileOneOfItsRequestsIsPending)
{
    PDRIVER_OBJECT driver;
    ASSERT_EQ(KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &kDevice); },
                               u"", &driver),
              STATUS_SUCCESS);
    PKSDEVICE device;
    ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "S1", -1}, &device), STATUS_SUCCESS);
    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    // The name repeats the ids given to KsPnpAddDevice in lower case: 0x1A2B is vid_1a2b, 0x00C4
    // is pid_00c4 and "S1" is s1.
    HANDLE handle = CreateFileW(u"\\\\?\\usb#vid_1a2b&pid_00c4#s1#{dda54a40-1e4c-11d1-a050-405705c10000}"
                                u"\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}",
                                GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    constexpr int kWaits = 20;
    std::atomic<int> released{0};
    std::thread waiter([&] {
        for (int i = 0; i < kWaits; ++i)
        {
            ULONG value = 0;
            // Wait i has to come back with the value of release i, so the third wait (i = 2) must
            // return 1002. A value from another release is not counted.
            if (Control(handle, TestWait, KSPROPERTY_TYPE_GET, &value) == ERROR_SUCCESS && value == 1000u + i)
                ++released;
        }
    });
    std::thread releaser([&] {
        for (int i = 0; i < kWaits; ++i)
        {
            ULONG pending = 0;
            // Releases only once a wait is pending, so that value 1000 + i is there for wait i.
            // The loop also ends if the query fails.
            while (Control(handle, TestPendingCount, KSPROPERTY_TYPE_GET, &pending) == ERROR_SUCCESS && pending == 0)
                std::this_thread::yield();
            ULONG value = 1000u + i;
            Control(handle, TestRelease, KSPROPERTY_TYPE_SET, &value);
        }
    });
    std::thread other([&] {
        for (ULONG i = 0; i < 200; ++i)
        {
            ULONG value = i;
            ULONG back = 0;
            Control(handle, TestValue, KSPROPERTY_TYPE_SET, &value);
            EXPECT_EQ(Control(handle, TestValue, KSPROPERTY_TYPE_GET, &back), ERROR_SUCCESS);
        }
    });
    waiter.join();
    releaser.join();
    other.join();
    EXPECT_EQ(released.load(), kWaits) << "each wait got its own release, in order";

    DWORD lastError = ERROR_SUCCESS;
    std::thread last([&] {
        ULONG value = 0;
        lastError = Control(handle, TestWait, KSPROPERTY_TYPE_GET, &value);
    });
    // Makes sure the last wait has reached the driver, so that the close below cancels a pending
    // request and does not come before it.
    ULONG pending = 0;
    while (Control(handle, TestPendingCount, KSPROPERTY_TYPE_GET, &pending) == ERROR_SUCCESS && pending == 0)
        std::this_thread::yield();
    CloseHandle(handle);
    // The thread writes lastError and the join comes before the read, so the variable needs no
    // lock.
    last.join();
    EXPECT_EQ(lastError, ERROR_OPERATION_ABORTED);

    KsHostCloseUserHandles();
    KsPnpRemoveDevice(device);
    KsHostUnloadDriver(driver);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}
}
