// A program reaching a driver in tolvar-devhost through a device interface: CreateFileW on the
// interface path, property and event requests with DeviceIoControl, its events set from the
// host, its VirtualAlloc memory written by the driver in place, requests the driver keeps
// pending, and the trust domain on both ends of the connection.
#include "Platform/Access/LocalSocket.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"
#include "Platform/Core/Events.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "tests/Platform/Ks/TestFilter.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/Ks/StreamingBuffers.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using TestSupport::KsEnabledEvent;
using TestSupport::KsFilterClient;

// Each test gets a fresh host process with the test driver loaded, one plugged device and an open
// filter handle, and checks what comes back through that handle. Requests go from the test through
// the filter client to the host and driver, and the answer returns as a Win32 error code, as
// written memory or as a set event. Tests that need a request to stay pending issue it on a second
// thread and poll the driver's count of waits before they release, close or unplug. The last test
// forks processes under another user id to try each end of the connection.
class DeviceInterface : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        instance = host.Plug("1a2b 00c4 SN9");
        ASSERT_FALSE(instance.empty());
        path = TestSupport::ControlInterfacePath(instance);
        ASSERT_EQ(filter.Open(path), ERROR_SUCCESS);
    }
    // Runs even when an assertion in SetUp failed. The handle goes before the host is asked to
    // end, and the host's exit status must be 0 for the test to pass.
    void TearDown() override
    {
        filter.Close();
        EXPECT_EQ(host.Terminate(), 0);
    }

    // Until the filter holds `count` pending waits: each answer comes after the host served
    // every request before it, so no time passes in vain.
    bool PendingWaits(ULONG count)
    {
        // The bound turns a wait that never arrives into a failed assertion instead of a test that
        // hangs.
        for (int round = 0; round < 100000; ++round)
        {
            // Starts at a value no caller asks for, so an answer that left it unwritten could not
            // pass for a match.
            ULONG pending = ~0u;
            if (filter.Get(TestPropertySetId, TestPendingCount, &pending) != ERROR_SUCCESS)
                return false;
            if (pending == count)
                return true;
            std::this_thread::yield();
        }
        return false;
    }

    // Declared first and so destroyed last: the filter client below is gone before the host object
    // is.
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"),
                                        {"--stepped", "--driver", TestSupport::BuiltFile("libtolvar_test_driver.so")}};
    std::string instance;
    std::u16string path;
    KsFilterClient filter;
};

TEST_F(DeviceInterface, AHandleReachesItsOwnFilterWithPropertyRequests)
{
    EXPECT_EQ(filter.Set(TestPropertySetId, TestValue, ULONG{0xBEEF}), ERROR_SUCCESS);
    ULONG value = 0;
    ULONG returned = 0;
    EXPECT_EQ(filter.Get(TestPropertySetId, TestValue, &value, sizeof value, &returned), ERROR_SUCCESS);
    EXPECT_EQ(value, 0xBEEFu);
    EXPECT_EQ(returned, sizeof value);
    EXPECT_EQ(filter.GetIndexed(TestPropertySetId, TestIndexed, 4, &value, sizeof value), ERROR_SUCCESS);
    EXPECT_EQ(value, 40u);

    // The first handle has just stored 0xBEEF. A second open of the same path must read 0, which
    // shows that the value belongs to the handle's filter and not to the device.
    KsFilterClient second;
    ASSERT_EQ(second.Open(path), ERROR_SUCCESS);
    EXPECT_EQ(second.Get(TestPropertySetId, TestValue, &value), ERROR_SUCCESS);
    EXPECT_EQ(value, 0u) << "a filter of its own";

    // A set the driver does not have and a property missing from a set it does have give different
    // errors, so a caller can tell the two apart.
    const GUID unknown = {1, 2, 3, {4}};
    EXPECT_EQ(filter.Get(unknown, 0, &value), ERROR_SET_NOT_FOUND);
    EXPECT_EQ(filter.Get(TestPropertySetId, 77, &value), ERROR_NOT_FOUND);
    // With no output buffer the request fails with ERROR_MORE_DATA, yet the returned count is
    // still filled in, here with the size of TestFillData.
    KSPROPERTY fill = {TestPropertySetId, TestFill, KSPROPERTY_TYPE_SET};
    EXPECT_EQ(filter.Request(&fill, sizeof fill, nullptr, 0, &returned), ERROR_MORE_DATA);
    EXPECT_EQ(returned, sizeof(TestFillData)) << "the size a request needs";

    KSPROPERTY property = {TestPropertySetId, TestValue, KSPROPERTY_TYPE_GET};
    DWORD bytes;
    // Only has to be non-null. It points at a four-byte DWORD, not at a real OVERLAPPED, so the
    // call must refuse it without using what it points to.
    OVERLAPPED* overlapped = reinterpret_cast<OVERLAPPED*>(&bytes);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    struct Case
    {
        const char* what;
        HANDLE handle;
        void* output;
        DWORD outputSize;
        LPDWORD returnedBytes;
        OVERLAPPED* overlapped;
        DWORD expected;
    };
    // Each row spoils one argument and keeps the others usable, so the expected error can only
    // come from that argument. The "too large" row claims 1 GiB for a four-byte variable and must
    // be refused before anything is written there.
    const Case cases[] = {
        {"overlapped", filter.Handle(), &value, 4, &bytes, overlapped, ERROR_INVALID_PARAMETER},
        {"no count", filter.Handle(), &value, 4, nullptr, nullptr, ERROR_INVALID_PARAMETER},
        {"no buffer", filter.Handle(), nullptr, 4, &bytes, nullptr, ERROR_NOACCESS},
        {"too large", filter.Handle(), &value, 1u << 30, &bytes, nullptr, ERROR_INVALID_PARAMETER},
        {"not a device", event, &value, 4, &bytes, nullptr, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(DeviceIoControl(c.handle, IOCTL_KS_PROPERTY, &property, sizeof property, c.output, c.outputSize,
                                     c.returnedBytes, c.overlapped))
            << c.what;
        EXPECT_EQ(GetLastError(), c.expected) << c.what;
    }
    CloseHandle(event);

    // The path is well formed but names a device instance that was not plugged in, so the open
    // fails for want of a device and not for bad syntax.
    KsFilterClient nowhere;
    EXPECT_EQ(nowhere.Open(u"\\\\?\\usb#vid_1a2b&pid_00c4#none#{dda54a40-1e4c-11d1-a050-405705c10000}"),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(DeviceInterface, AnEnabledEventIsSetFromTheHostUntilDisabled)
{
    KsEnabledEvent raised(filter, TestPropertySetId, TestRaisedEvent);
    ASSERT_EQ(raised.Error(), ERROR_SUCCESS);
    EXPECT_FALSE(raised.Signalled());
    EXPECT_EQ(filter.Set(TestPropertySetId, TestRaise, ULONG{0}), ERROR_SUCCESS);
    EXPECT_TRUE(raised.Signalled()) << "set before the request was answered";
    EXPECT_EQ(raised.Disable(), ERROR_SUCCESS);
    EXPECT_EQ(filter.Set(TestPropertySetId, TestRaise, ULONG{0}), ERROR_SUCCESS);
    // This holds only if the disable took effect and the earlier check also used up the first
    // signal; an event still set from the first raise would fail here too.
    EXPECT_FALSE(raised.Signalled());

    // Only events of this process can be named: a handle of something else is refused.
    KSEVENT enable = {TestPropertySetId, TestRaisedEvent, KSEVENT_TYPE_ENABLE};
    // The handle is valid and open, but it is a filter and not an event, so the refusal rests on
    // the kind of object.
    KSEVENTDATA data = {KSEVENTF_EVENT_HANDLE, 0, {filter.Handle(), {0, 0}}};
    DWORD bytes;
    EXPECT_FALSE(DeviceIoControl(filter.Handle(), IOCTL_KS_ENABLE_EVENT, &enable, sizeof enable, &data, sizeof data,
                                 &bytes, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DeviceInterface, TheDriverWritesIntoTheProgramsBuffersInPlaceAndSetsItsEvents)
{
    // Three channels with two halves of 256 samples each. The request carries only addresses, so
    // the markers can reach these halves only by a write into this process's memory. Samples 0 and
    // 255 are the first and last of a half, which shows that its whole length is reachable.
    TestSupport::HalfBuffers buffers(3, 256);
    ASSERT_TRUE(buffers.Valid());
    BufferMapData map = buffers.Map();
    ASSERT_EQ(filter.Set(TestPropertySetId, TestMapHalves, map), ERROR_SUCCESS);
    for (ULONG channel = 0; channel < 3; ++channel)
        for (ULONG half = 0; half < 2; ++half)
        {
            const int32_t* samples = buffers.Half(channel, half);
            EXPECT_EQ(static_cast<uint32_t>(samples[0]), TestHalfMarker(channel, half));
            EXPECT_EQ(static_cast<uint32_t>(samples[255]), TestHalfMarker(channel, half));
        }

    int32_t onTheStack[256] = {};
    // One bad address among otherwise good ones fails the whole request. The array starts zeroed
    // so that a stray marker would show in its first sample.
    map.Buffers[1][1] = onTheStack;
    EXPECT_EQ(filter.Set(TestPropertySetId, TestMapHalves, map), ERROR_NOACCESS)
        << "memory not from VirtualAlloc cannot be locked";
    EXPECT_EQ(onTheStack[0], 0);

    TestSupport::HalfEvents halves;
    EXPECT_EQ(filter.Set(TestPropertySetId, TestSignal, halves.Start()), ERROR_SUCCESS);
    EXPECT_EQ(halves.WaitHalf(0), 0) << "the driver set the event of half 0";
    // One request signals once: the first wait took the signal, so the second finds none and
    // returns -1.
    EXPECT_EQ(halves.WaitHalf(0), -1);
}

TEST_F(DeviceInterface, APendingRequestEndsWhenReleasedOrWhenItsHandleCloses)
{
    // Starts as a failure, so the success expected below must have been stored by the waiting
    // thread.
    DWORD waitError = ERROR_GEN_FAILURE;
    ULONG released = 0;
    // Get does not return until the driver completes the wait, so it needs its own thread. The
    // pending count is checked before the release, since a release sent earlier could find nothing
    // to complete. The join comes before the results are read because the thread writes them by
    // reference.
    std::thread waiter([&] { waitError = filter.Get(TestPropertySetId, TestWait, &released); });
    ASSERT_TRUE(PendingWaits(1)) << "other requests pass while one is pending";
    EXPECT_EQ(filter.Set(TestPropertySetId, TestRelease, ULONG{77}), ERROR_SUCCESS);
    waiter.join();
    EXPECT_EQ(waitError, ERROR_SUCCESS);
    EXPECT_EQ(released, 77u);

    waiter = std::thread([&] { waitError = filter.Get(TestPropertySetId, TestWait, &released); });
    ASSERT_TRUE(PendingWaits(1));
    // Closes the handle under the waiting request. Nobody releases the wait this time, so the
    // close itself has to end it, and the request reports an abort.
    CloseHandle(filter.Handle());
    waiter.join();
    EXPECT_EQ(waitError, ERROR_OPERATION_ABORTED);
}

TEST_F(DeviceInterface, AnUnpluggedDevicesHandleFailsUntilClosed)
{
    // Starts as success, so the abort expected below must come from the waiting request.
    DWORD waitError = ERROR_SUCCESS;
    std::thread waiter([&] {
        ULONG value;
        waitError = filter.Get(TestPropertySetId, TestWait, &value);
    });
    ASSERT_TRUE(PendingWaits(1));
    EXPECT_EQ(host.Ask("unplug " + instance), "ok");
    waiter.join();
    EXPECT_EQ(waitError, ERROR_OPERATION_ABORTED) << "cancelled with its filter";
    ULONG value;
    // The old handle is still open but its device is gone, which gives a different error from
    // opening the path anew, where nothing is found at all.
    EXPECT_EQ(filter.Get(TestPropertySetId, TestValue, &value), ERROR_DEVICE_NOT_CONNECTED);
    KsFilterClient late;
    EXPECT_EQ(late.Open(path), ERROR_FILE_NOT_FOUND);
}

TEST_F(DeviceInterface, BothEndsRefusePeersOutsideTheAccessGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    gid_t accessGroup = 0;
    Platform::AccessGroupId(&accessGroup);
    // The outsider takes group 65534. If that were the access group, it would count as a member
    // and nothing would be refused.
    if (accessGroup == 65534)
        GTEST_SKIP() << "the outsider's group is the access group";
    // The folders are the access group's; an outsider reaches the sockets only through the
    // connection checks, which this test opens up for it.
    std::string folder = Platform::DeviceIo::InterfaceFolder();
    auto socketOf = [](const std::u16string& interface) {
        return Platform::DeviceIo::InterfaceSocketName(std::string(interface.begin(), interface.end()));
    };
    // Without this, file permissions could turn the outsider away first, and the expected
    // ERROR_ACCESS_DENIED would say nothing about the check made on the connection.
    for (const std::string& open : {Platform::MachineRoot(), Platform::RunFolder(), folder})
        chmod(open.c_str(), 0777);
    chmod((folder + "/" + socketOf(path)).c_str(), 0777);

    // An outsider asks the host.
    pid_t child = fork();
    if (child == 0)
    {
        // Groups are dropped before the user id, because after setuid the process no longer has
        // the privilege to change them. The child leaves with _exit so that it does not run the
        // parent's test teardown or exit handlers.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        KsFilterClient outsider;
        _exit(outsider.Open(path) == ERROR_ACCESS_DENIED ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "3: could not become an outsider, 5: was served";

    // An outsider plays a host: this process does not talk to it.
    const std::u16string fake = u"\\\\?\\usb#vid_0000&pid_0000#fake#{dda54a40-1e4c-11d1-a050-405705c10000}";
    // The child writes one byte once its attempt to listen is over, and the parent blocks on it.
    // Otherwise the open below could run before the socket exists and fail for a different reason.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child = fork();
    if (child == 0)
    {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        std::string error;
        int listener = Platform::ListenLocalSocket(folder, socketOf(fake), &error);
        char done = listener >= 0 ? 1 : 0;
        if (write(ready[1], &done, 1) != 1 || listener < 0)
            _exit(4);
        // Keeps the listening socket open until the parent kills this process.
        pause();
        _exit(0);
    }
    // With its own write end closed, the parent's read returns 0 instead of blocking forever if
    // the child ends without writing.
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 1) << "the outsider could not listen";
    KsFilterClient trusting;
    EXPECT_EQ(trusting.Open(fake), ERROR_ACCESS_DENIED);
    kill(child, SIGKILL);
    // Reaps the killed child so that it does not remain as a zombie.
    waitpid(child, nullptr, 0);
    close(ready[0]);
}
}
