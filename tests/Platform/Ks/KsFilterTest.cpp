// The filter level of the kernel-streaming library: programs' property and event requests
// against a filter's automation table, requests the driver keeps pending, and what a handle's
// close and its device's removal do to them. This process plays the program too.
#include "Platform/Ks/KsHost.h"
#include "Platform/Core/Events.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/Waits.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/Platform/Ks/KsRequestSupport.h"
#include "tests/Platform/Ks/TestFilter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using KsTest::Answer;
using KsTest::Property;
using KsTest::Submit;

const KSFILTER_DESCRIPTOR* const kFilters[] = {&TestFilterDescriptor};
// The null dispatch means a driver without device callbacks; adding, starting and stopping still
// have to work.
const KSDEVICE_DESCRIPTOR kDevice = {nullptr, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};
// The fixture's serial F1 appears as f1 here, and the two GUIDs are written in lower case. A
// lookup has to match the whole string.
const std::string kPath = "\\\\?\\usb#vid_1a2b&pid_00c4#f1#{dda54a40-1e4c-11d1-a050-405705c10000}\\"
                          "{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";

// Gives each test a loaded driver, a device that is added but not started, and one open handle on
// its filter. Tests send requests through that handle and read the answer object they get back,
// which can also complete later.
class KsFilterRequests : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &kDevice); },
                             u"\\Registry\\Machine\\System\\Test", &driver),
            STATUS_SUCCESS);
        ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "F1", -1}, &device), STATUS_SUCCESS);
        // Opened through the factory and not by path, so it works although the device has not been
        // started and offers no interface yet.
        ASSERT_EQ(KsOpenUserFile(KsDeviceGetFirstChildFilterFactory(device), &file), STATUS_SUCCESS);
    }
    void TearDown() override
    {
        // Null means the test has closed or removed the thing itself. The handle goes first, then
        // the device, then the driver, and the leak checks come last, when nothing may hold memory
        // or events any more.
        if (file)
            KsCloseUserFile(file);
        if (device)
            KsPnpRemoveDevice(device);
        KsHostUnloadDriver(driver);
        EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
        EXPECT_EQ(KernelReferencedObjectCount(), 0) << "every referenced event is released";
    }

    // Reads a property that must complete at once. The result is taken from the answer's own
    // output, as the local passed in is just the request's buffer and is not what the answer
    // fills.
    ULONG GetValue(ULONG id)
    {
        ULONG value = 0;
        auto answer = Property(file, id, KSPROPERTY_TYPE_GET, &value, sizeof value);
        EXPECT_EQ(answer->Status, STATUS_SUCCESS);
        EXPECT_EQ(answer->Information, sizeof value);
        std::memcpy(&value, answer->Output.data(), sizeof value);
        return value;
    }
    NTSTATUS SetValue(ULONG id, ULONG value)
    {
        return Property(file, id, KSPROPERTY_TYPE_SET, &value, sizeof value)->Status;
    }

    PDRIVER_OBJECT driver = nullptr;
    PKSDEVICE device = nullptr;
    KsUserFile* file = nullptr;
};

TEST_F(KsFilterRequests, RefusedRequestsNeverReachAHandler)
{
    const GUID unknownSet = {1, 2, 3, {4}};
    // Each case spoils one thing in a request that is otherwise well formed. KSPROPERTY takes 24
    // bytes, so 20 is too short, and an indexed item needs more than 24 because its index follows.
    // A ULONG value needs 4 bytes, so 3 is too few. A length of 0 is no mistake but a question:
    // the answer is an overflow status with the needed size in Information.
    struct Case
    {
        const char* what;
        ULONG code;
        KSPROPERTY property;
        ULONG propertyLength;
        ULONG dataLength;
        NTSTATUS expected;
        ULONG_PTR information;
    };
    // clang-format off
    const Case cases[] = {
        {"short property", IOCTL_KS_PROPERTY, {TestPropertySetId, TestValue, KSPROPERTY_TYPE_GET}, 20, 4, STATUS_INVALID_BUFFER_SIZE, 0},
        {"unknown set", IOCTL_KS_PROPERTY, {unknownSet, TestValue, KSPROPERTY_TYPE_GET}, 24, 4, STATUS_PROPSET_NOT_FOUND, 0},
        {"unknown id", IOCTL_KS_PROPERTY, {TestPropertySetId, 99, KSPROPERTY_TYPE_GET}, 24, 4, STATUS_NOT_FOUND, 0},
        {"neither get nor set", IOCTL_KS_PROPERTY, {TestPropertySetId, TestValue, 3}, 24, 4, STATUS_INVALID_PARAMETER, 0},
        {"get of a set-only item", IOCTL_KS_PROPERTY, {TestPropertySetId, TestRelease, KSPROPERTY_TYPE_GET}, 24, 4, STATUS_INVALID_DEVICE_REQUEST, 0},
        {"indexed item without its index", IOCTL_KS_PROPERTY, {TestPropertySetId, TestIndexed, KSPROPERTY_TYPE_GET}, 24, 4, STATUS_INVALID_BUFFER_SIZE, 0},
        {"data below the minimum", IOCTL_KS_PROPERTY, {TestPropertySetId, TestValue, KSPROPERTY_TYPE_SET}, 24, 3, STATUS_BUFFER_TOO_SMALL, 0},
        {"no data: the size is asked for", IOCTL_KS_PROPERTY, {TestPropertySetId, TestFill, KSPROPERTY_TYPE_SET}, 24, 0, STATUS_BUFFER_OVERFLOW, sizeof(TestFillData)},
        {"method request", 0x002F000F, {TestPropertySetId, TestValue, KSPROPERTY_TYPE_GET}, 24, 4, STATUS_INVALID_DEVICE_REQUEST, 0},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        // Larger than KSPROPERTY and zeroed, so the length passed along decides what is valid and
        // not the buffer's real size.
        BYTE property[32] = {};
        std::memcpy(property, &c.property, sizeof c.property);
        BYTE data[8] = {0xAA, 0xAA, 0xAA, 0xAA};
        auto answer = Submit(file, c.code, property, c.propertyLength, data, c.dataLength);
        EXPECT_EQ(answer->Status, c.expected) << c.what;
        EXPECT_EQ(answer->Information, c.information) << c.what;
        // A refusal completes the request too, and exactly once; a second completion would touch a
        // request that is already finished.
        EXPECT_EQ(answer->Completions, 1) << c.what;
    }
    // Checked once after the loop, so it speaks for all the cases together.
    EXPECT_EQ(TestFilterHandlerCalls(), 0);
}

TEST_F(KsFilterRequests, HandlersWorkOnTheCallersPropertyAndData)
{
    EXPECT_EQ(SetValue(TestValue, 0x1234), STATUS_SUCCESS);
    EXPECT_EQ(GetValue(TestValue), 0x1234u);

    // The index travels behind the property header. Index 7 is answered with 70, which shows that
    // the handler received the caller's extra field and not just the header.
    IndexedProperty indexed = {{TestPropertySetId, TestIndexed, KSPROPERTY_TYPE_GET}, 7, 0};
    ULONG value = 0;
    auto answer = Submit(file, IOCTL_KS_PROPERTY, &indexed, sizeof indexed, &value, sizeof value);
    ASSERT_EQ(answer->Status, STATUS_SUCCESS);
    std::memcpy(&value, answer->Output.data(), sizeof value);
    EXPECT_EQ(value, 70u);

    // A second handle is a filter of its own.
    KsUserFile* other;
    ASSERT_EQ(KsOpenUserFile(KsDeviceGetFirstChildFilterFactory(device), &other), STATUS_SUCCESS);
    // Sets the same property through the other handle. The first handle must still read 0x1234, so
    // the value belongs to the filter and not to the device.
    ULONG otherValue = 5;
    EXPECT_EQ(Property(other, TestValue, KSPROPERTY_TYPE_SET, &otherValue, sizeof otherValue)->Status, STATUS_SUCCESS);
    EXPECT_EQ(GetValue(TestValue), 0x1234u);
    KsCloseUserFile(other);
}

TEST_F(KsFilterRequests, APendingRequestCompletesWhenReleasedAndIsCancelledWithItsHandle)
{
    ULONG out = 0;
    // Both answers are kept, because these requests are still open when Property returns and
    // complete later through the same objects.
    auto first = Property(file, TestWait, KSPROPERTY_TYPE_GET, &out, sizeof out);
    auto second = Property(file, TestWait, KSPROPERTY_TYPE_GET, &out, sizeof out);
    EXPECT_EQ(first->Completions, 0);
    // A further request on the same handle is answered while two are pending, so a waiting request
    // does not block the handle.
    EXPECT_EQ(GetValue(TestPendingCount), 2u);

    EXPECT_EQ(SetValue(TestRelease, 42), STATUS_SUCCESS);
    ASSERT_EQ(first->Completions, 1) << "the oldest wait goes first";
    EXPECT_EQ(first->Status, STATUS_SUCCESS);
    EXPECT_EQ(first->Information, sizeof(ULONG));
    ULONG released;
    std::memcpy(&released, first->Output.data(), sizeof released);
    EXPECT_EQ(released, 42u);
    EXPECT_EQ(second->Completions, 0);

    // Closing the handle has to finish what is still pending, with a cancelled status. The pointer
    // is cleared so that TearDown does not close it again.
    KsCloseUserFile(file);
    file = nullptr;
    EXPECT_EQ(second->Completions, 1);
    EXPECT_EQ(second->Status, STATUS_CANCELLED);
}

TEST_F(KsFilterRequests, EventsAreSignalledUntilDisabledByTheirBufferOrTheirHandle)
{
    // An auto-reset event: the successful wait uses up the signal, so the later timeout proves
    // that the second raise did not reach it.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KSEVENT enable = {TestPropertySetId, TestRaisedEvent, KSEVENT_TYPE_ENABLE};
    KSEVENTDATA data = {KSEVENTF_EVENT_HANDLE, 0, {event, {0, 0}}};
    auto enabled = Submit(file, IOCTL_KS_ENABLE_EVENT, &enable, sizeof enable, &data, sizeof data);
    ASSERT_EQ(enabled->Status, STATUS_SUCCESS);
    // Enabling holds one reference on the program's event. It is the count to watch, as both
    // disabling and closing must bring it back to 0.
    EXPECT_EQ(KernelReferencedObjectCount(), 1);

    EXPECT_EQ(SetValue(TestRaise, 0), STATUS_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "raised in the driver, set in this process";

    KSEVENTDATA copy = data; // the same contents in another buffer name no enabled event
    EXPECT_EQ(Submit(file, IOCTL_KS_DISABLE_EVENT, &copy, sizeof copy, nullptr, 0)->Status, STATUS_UNSUCCESSFUL);
    // The address of the data given when enabling identifies the event, so that buffer has to stay
    // in place until the event is disabled or the handle closed.
    EXPECT_EQ(Submit(file, IOCTL_KS_DISABLE_EVENT, &data, sizeof data, nullptr, 0)->Status, STATUS_SUCCESS);
    EXPECT_EQ(KernelReferencedObjectCount(), 0);
    EXPECT_EQ(SetValue(TestRaise, 0), STATUS_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // Enabled again, and left for the handle's close to release.
    ASSERT_EQ(Submit(file, IOCTL_KS_ENABLE_EVENT, &enable, sizeof enable, &data, sizeof data)->Status, STATUS_SUCCESS);
    // The handle is closed with the event still enabled, so the close itself has to drop the
    // reference; no disable request is sent.
    KsCloseUserFile(file);
    file = nullptr;
    EXPECT_EQ(KernelReferencedObjectCount(), 0);
    CloseHandle(event);
}

TEST_F(KsFilterRequests, EnablingRefusesWhatNamesNoEventOfTheCaller)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A value that is no open handle in this process, used to make the lookup of the event fail.
    HANDLE notAnEvent = reinterpret_cast<HANDLE>(0x7FFFFFFC);
    struct Case
    {
        const char* what;
        KSEVENT enable;
        KSEVENTDATA data;
        ULONG dataLength;
        NTSTATUS expected;
    };
    // clang-format off
    const Case cases[] = {
        {"unknown event", {TestPropertySetId, 9, KSEVENT_TYPE_ENABLE}, {KSEVENTF_EVENT_HANDLE, 0, {event, {}}}, 32, STATUS_NOT_FOUND},
        {"not an enable", {TestPropertySetId, TestRaisedEvent, 0}, {KSEVENTF_EVENT_HANDLE, 0, {event, {}}}, 32, STATUS_INVALID_PARAMETER},
        {"short event data", {TestPropertySetId, TestRaisedEvent, KSEVENT_TYPE_ENABLE}, {KSEVENTF_EVENT_HANDLE, 0, {event, {}}}, 16, STATUS_BUFFER_TOO_SMALL},
        {"kernel object notification", {TestPropertySetId, TestRaisedEvent, KSEVENT_TYPE_ENABLE}, {KSEVENTF_EVENT_OBJECT, 0, {event, {}}}, 32, STATUS_INVALID_PARAMETER},
        {"handle of nothing", {TestPropertySetId, TestRaisedEvent, KSEVENT_TYPE_ENABLE}, {KSEVENTF_EVENT_HANDLE, 0, {notAnEvent, {}}}, 32, STATUS_INVALID_HANDLE},
        {"the add handler refuses", {TestPropertySetId, TestRefusedEvent, KSEVENT_TYPE_ENABLE}, {KSEVENTF_EVENT_HANDLE, 0, {event, {}}}, 32, STATUS_UNSUCCESSFUL},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        // A copy for each case, because the cases are const and the request takes a buffer it may
        // write to. The length comes from the case: 32 covers the whole structure, 16 cuts it off.
        KSEVENTDATA data = c.data;
        EXPECT_EQ(Submit(file, IOCTL_KS_ENABLE_EVENT, &c.enable, sizeof c.enable, &data, c.dataLength)->Status,
                  c.expected)
            << c.what;
        // This matters most where the add handler refuses: the handle is a good one there, so a
        // reference taken before the handler ran has to be dropped again.
        EXPECT_EQ(KernelReferencedObjectCount(), 0) << c.what << ": nothing stays referenced";
    }
    CloseHandle(event);
}

TEST_F(KsFilterRequests, TheDriverLocksOnlyTheCallersSharedMemory)
{
    auto* block = static_cast<BYTE*>(VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    // Fills 5000 bytes from offset 100, so 100 to 5099, which crosses the page boundary at 4096.
    // The bytes on either side, 99 and 5100, must remain 0.
    TestFillData fill = {block + 100, 5000, 0x5A};
    EXPECT_EQ(Property(file, TestFill, KSPROPERTY_TYPE_SET, &fill, sizeof fill)->Status, STATUS_SUCCESS);
    EXPECT_EQ(block[99], 0);
    EXPECT_EQ(block[100], 0x5A);
    EXPECT_EQ(block[5099], 0x5A);
    EXPECT_EQ(block[5100], 0);

    BYTE onTheStack[64] = {};
    // The driver could write to this address directly, since it runs in the same process. It is
    // refused because the stack is not shared memory, and the first byte shows that nothing was
    // written before the refusal.
    TestFillData elsewhere = {onTheStack, sizeof onTheStack, 0x5A};
    EXPECT_EQ(Property(file, TestFill, KSPROPERTY_TYPE_SET, &elsewhere, sizeof elsewhere)->Status,
              STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(onTheStack[0], 0);
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("Mdl ")), 0) << "no descriptor stays behind";
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST_F(KsFilterRequests, RemovalClosesAnOpenHandleOnceAndLaterRequestsFail)
{
    ULONG out = 0;
    auto waiting = Property(file, TestWait, KSPROPERTY_TYPE_GET, &out, sizeof out);
    // Removes the device beneath an open handle with a request pending. The request is cancelled
    // and the filter freed at once, without waiting for the handle to be closed.
    KsPnpRemoveDevice(device);
    device = nullptr;
    EXPECT_EQ(waiting->Status, STATUS_CANCELLED);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0) << "the filter went with its device";
    // The handle itself is still a valid object, so a request on it gets an error instead of
    // reaching freed memory.
    EXPECT_EQ(Property(file, TestValue, KSPROPERTY_TYPE_GET, &out, sizeof out)->Status, STATUS_DEVICE_NOT_CONNECTED);
    // The handle's own close finds its filter closed already: TearDown closes it.
}

TEST_F(KsFilterRequests, AnInterfacePathOpensTheFilterOnlyWhileItsDeviceOffersIt)
{
    KsUserFile* opened;
    // The device has been added and its filter can be opened through the factory, yet the path is
    // unknown until the start.
    EXPECT_EQ(KsOpenInterface(kPath, &opened), STATUS_OBJECT_NAME_NOT_FOUND) << "not started yet";
    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    ASSERT_EQ(KsOpenInterface(kPath, &opened), STATUS_SUCCESS);
    ULONG value = 9;
    EXPECT_EQ(Property(opened, TestValue, KSPROPERTY_TYPE_SET, &value, sizeof value)->Status, STATUS_SUCCESS);
    KsUserFile* late;
    // One character more and the name is not found, so the beginning of a path is not enough.
    EXPECT_EQ(KsOpenInterface(kPath + "x", &late), STATUS_OBJECT_NAME_NOT_FOUND);
    // Stopping takes the path away for new opens but leaves existing handles working.
    KsPnpStopDevice(device);
    EXPECT_EQ(KsOpenInterface(kPath, &late), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(Property(opened, TestValue, KSPROPERTY_TYPE_GET, &value, sizeof value)->Status, STATUS_SUCCESS)
        << "a handle outlives its interface";
    // The fixture closes just its own handle, so this second one has to be closed here.
    KsCloseUserFile(opened);
}
}
