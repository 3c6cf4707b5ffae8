// The control filter of the driver in tolvar-devhost, reached by a program as the device
// control server reaches it: handles on the filter's interface path, DevicePropertySet and
// DeviceRequestPropertySet requests and their events, with a simulated pedal behind the driver.
#include "Platform/Core/Events.h"
#include "Platform/Core/Handles.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <memory>

namespace
{
using TestSupport::KsEnabledEvent;
using TestSupport::KsFilterClient;
namespace Dev = DevicePropertySet;

// Each test gets a new fixture, and with it a new host process and a newly plugged pedal, so
// settings made by one test, such as the driver-wide buffer size, do not reach the next. `server`
// stands for the device control server; tests that need a second client open another handle on
// `path`.
class ControlFilter : public testing::Test
{
protected:
    // The steps depend on each other: the host reports "ready", Plug gives the instance, the
    // instance gives the interface path, and only then can a handle open. A failed ASSERT here
    // makes gtest skip the test body but still run TearDown.
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        instance = host.Plug("1a2b 00c4 CF1");
        ASSERT_FALSE(instance.empty());
        path = TestSupport::ControlInterfacePath(instance);
        ASSERT_EQ(server.Open(path), ERROR_SUCCESS);
    }
    // The handle is closed while the host is still running. The host's exit result counts as part
    // of every test, so a run whose requests all passed still fails if the host does not end with
    // 0.
    void TearDown() override
    {
        server.Close();
        EXPECT_EQ(host.Terminate(), 0);
    }

    // The value starts as 0xDEADBEEF because many tests expect 0: a request that succeeds without
    // writing anything would otherwise look right. A failed request is reported but does not stop
    // the test. Ids belong to their set, so a property outside DevicePropertySet needs its set's
    // GUID as the last argument.
    ULONG GetU32(KsFilterClient& filter, ULONG id, const GUID& set = Dev::Guid)
    {
        ULONG value = 0xDEADBEEF;
        EXPECT_EQ(filter.Get(set, id, &value), ERROR_SUCCESS) << "id " << id;
        return value;
    }

    // Declared first, so it is constructed before the handle and destroyed after it. The clock is
    // in stepped mode, and no test here steps it.
    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    std::string instance;
    std::u16string path;
    KsFilterClient server;
};

TEST_F(ControlFilter, DescribesTheDevice)
{
    DeviceInfoData info;
    // Filling the structure with 0xAB shows which fields the driver wrote: the zeros expected
    // below cannot be left over from initialisation, and untouched entries keep the pattern.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_EQ(server.Get(Dev::Guid, Dev::DeviceInfo, &info), ERROR_SUCCESS);
    EXPECT_STREQ(info.ProductName, "Tolvar X");
    EXPECT_EQ(info.ProductId, 0x00C4u);
    EXPECT_EQ(info.AlwaysOne, 1u);
    EXPECT_EQ(info.AlwaysZero, 0u);
    EXPECT_EQ(info.Reserved, 0u);
    ASSERT_GT(info.InputChannels, 0u);
    EXPECT_EQ(info.InputKinds[0], 0x6C696E65u) << "'line'";
    // The entry just past the count exists only when fewer than 36 channels are in use; with 36
    // the index would run off the end of the list.
    if (info.InputChannels < 36)
    {
        EXPECT_EQ(info.InputKinds[info.InputChannels], 0xABABABABu) << "entries past the count are not written";
    }

    VersionInfoData version;
    ASSERT_EQ(server.Get(Dev::Guid, Dev::VersionInfo, &version), ERROR_SUCCESS);
    EXPECT_EQ(version.DriverVersion[0], 7u);
    EXPECT_EQ(version.DriverVersion[3], 3502u);
    EXPECT_EQ(version.DeviceVersion[3], 0u);

    EXPECT_EQ(GetU32(server, Dev::ClockStatus), ClockStatusValid) << "the internal clock";
    EXPECT_EQ(GetU32(server, Dev::StatusFlag), 0u);
    EXPECT_EQ(GetU32(server, Dev::StatusWord), 0u);
    EXPECT_EQ(GetU32(server, Dev::StreamingActive), 0u);
    // These three writes are judged by their result alone; nothing is read back.
    EXPECT_EQ(server.Set(Dev::Guid, Dev::ClientFlag, ULONG{1}), ERROR_SUCCESS);
    EXPECT_EQ(server.Set(Dev::Guid, Dev::DeviceOption, DeviceOptionData{1, 2}), ERROR_SUCCESS);
    EXPECT_EQ(server.Set(Dev::Guid, Dev::DeviceSetting, ULONG{1}), ERROR_GEN_FAILURE);

    // Both states are written and read back, so neither a constant answer nor an ignored write can
    // pass.
    for (ULONG enabled : {0u, 1u})
    {
        EXPECT_EQ(server.Set(Dev::Guid, Dev::EngineSwitch, enabled), ERROR_SUCCESS);
        EXPECT_EQ(GetU32(server, Dev::EngineSwitch), enabled);
    }
}

TEST_F(ControlFilter, RatesAndClockSourcesByIndex)
{
    SampleRateInfoData info;
    ASSERT_EQ(server.Get(Dev::Guid, Dev::SampleRateInfo, &info), ERROR_SUCCESS);
    ASSERT_GT(info.RateCount, 0u);
    // This also guarantees that the loop meets the current index once; otherwise the comparison
    // with the rate in force would be skipped without a failure.
    ASSERT_LT(info.CurrentIndex, info.RateCount);
    SampleRateItemData item;
    for (ULONG i = 0; i < info.RateCount; ++i)
    {
        ASSERT_EQ(server.GetIndexed(Dev::Guid, Dev::SampleRateItem, i, &item, sizeof item), ERROR_SUCCESS);
        EXPECT_EQ(item.LayoutId, info.LayoutId);
        EXPECT_EQ(item.Index, i);
        if (i == info.CurrentIndex)
        {
            EXPECT_EQ(item.Rate, GetU32(server, Dev::SampleRate));
        }
    }
    // Valid indexes run from 0 to RateCount - 1, so RateCount itself is the first one to be
    // refused.
    EXPECT_EQ(server.GetIndexed(Dev::Guid, Dev::SampleRateItem, info.RateCount, &item, sizeof item), ERROR_GEN_FAILURE);

    ClockSourceItemData source;
    EXPECT_EQ(server.GetIndexed(Dev::Guid, Dev::ClockSourceItem, 0, &source, sizeof source), ERROR_SUCCESS);
    EXPECT_EQ(server.GetIndexed(Dev::Guid, Dev::ClockSourceItem, 1, &source, sizeof source), ERROR_GEN_FAILURE);
    // The nines make sure that the zeros expected below come from the driver.
    ClockSourceSelectData selection{9, 9, 9};
    ASSERT_EQ(server.Get(Dev::Guid, Dev::ClockSourceSelect, &selection), ERROR_SUCCESS);
    EXPECT_EQ(selection.ListId, 0u);
    EXPECT_EQ(selection.Count, 1u);
    EXPECT_EQ(selection.Selected, 0u);
    EXPECT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 1, 0}), ERROR_GEN_FAILURE)
        << "the internal clock is current already";
    // The list id is decided on first. Source 3 does not exist in list 0, which has one entry, but
    // the request names list 5 and so succeeds without the selection mattering.
    EXPECT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{5, 1, 3}), ERROR_SUCCESS)
        << "another list: nothing to do";
}

TEST_F(ControlFilter, SampleRateSetRaisesTheChangeEventOnEveryFilterEvenWhenRefused)
{
    KsFilterClient other;
    ASSERT_EQ(other.Open(path), ERROR_SUCCESS);
    // Both events are enabled before the first set, so that one change can be seen arriving at the
    // handle that made it and at one that did not.
    KsEnabledEvent mine(server, Dev::Guid, Dev::ChangedEvent);
    KsEnabledEvent theirs(other, Dev::Guid, Dev::ChangedEvent);
    ASSERT_EQ(mine.Error(), ERROR_SUCCESS);
    ASSERT_EQ(theirs.Error(), ERROR_SUCCESS);

    EXPECT_EQ(server.Set(Dev::Guid, Dev::SampleRate, ULONG{12345}), ERROR_GEN_FAILURE);
    // Each successful wait uses up its signal. Taking both here means that the later wait on
    // `theirs` needs a new signal, from the accepted rate.
    EXPECT_TRUE(mine.Signalled(10000));
    EXPECT_TRUE(theirs.Signalled(10000));

    SampleRateInfoData info;
    ASSERT_EQ(server.Get(Dev::Guid, Dev::SampleRateInfo, &info), ERROR_SUCCESS);
    SampleRateItemData item;
    // A rate taken from the driver's own list is one it must accept. Reading it back through the
    // other handle shows that the rate belongs to the device and not to the handle that set it.
    ASSERT_EQ(server.GetIndexed(Dev::Guid, Dev::SampleRateItem, info.RateCount - 1, &item, sizeof item), ERROR_SUCCESS);
    EXPECT_EQ(server.Set(Dev::Guid, Dev::SampleRate, item.Rate), ERROR_SUCCESS);
    EXPECT_TRUE(theirs.Signalled(10000));
    EXPECT_EQ(GetU32(other, Dev::SampleRate), item.Rate);
}

TEST_F(ControlFilter, ServerBufferSizeIsDriverWide)
{
    KsFilterClient other;
    ASSERT_EQ(other.Open(path), ERROR_SUCCESS);
    KsEnabledEvent changed(other, Dev::Guid, Dev::ChangedEvent);
    // 512 is the driver-wide size before anyone has set one.
    EXPECT_EQ(GetU32(other, Dev::BufferSize), 512u);

    EXPECT_EQ(server.Set(Dev::Guid, Dev::BufferSize, ULONG{256}), ERROR_SUCCESS);
    EXPECT_EQ(GetU32(other, Dev::BufferSize), 256u);
    EXPECT_TRUE(changed.Signalled(10000));

    // Legal sizes here run from 16 to 2048 in steps of 16. 100 falls between 96 and 112, and 0 is
    // below the minimum; both are refused and the 256 set before stays.
    EXPECT_EQ(server.Set(Dev::Guid, Dev::BufferSize, ULONG{100}), ERROR_GEN_FAILURE) << "not a legal size";
    EXPECT_EQ(server.Set(Dev::Guid, Dev::BufferSize, ULONG{0}), ERROR_GEN_FAILURE);
    EXPECT_EQ(GetU32(server, Dev::BufferSize), 256u);
    EXPECT_EQ(server.Set(Dev::Guid, Dev::BufferSize, ULONG{256}), ERROR_SUCCESS) << "no change";
    // The signal of the real change was taken above, so this shows that neither the two refused
    // sizes nor the repeated one raised another. This differs from the sample rate, where a
    // refused set raises the event too.
    EXPECT_FALSE(changed.Signalled(0));
}

TEST_F(ControlFilter, NotifyEventRegistrationPerHandle)
{
    KsFilterClient other;
    ASSERT_EQ(other.Open(path), ERROR_SUCCESS);
    // Both events are auto-reset and start unsignalled, so the waits after the unplug cannot
    // succeed without a signal from the driver.
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE second = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    // A handle that names no event fails and leaves the slot free.
    EXPECT_NE(server.Set(Dev::Guid, Dev::NotifyEventRegister, EventRegistrationData{reinterpret_cast<HANDLE>(0x7777)}),
              ERROR_SUCCESS);
    EXPECT_EQ(server.Set(Dev::Guid, Dev::NotifyEventRegister, EventRegistrationData{first}), ERROR_SUCCESS);
    // A handle has one slot, and a second event is refused rather than replacing the first. The
    // unplug below confirms that `first` is still the one registered.
    EXPECT_EQ(server.Set(Dev::Guid, Dev::NotifyEventRegister, EventRegistrationData{second}), ERROR_GEN_FAILURE);
    EXPECT_EQ(other.Set(Dev::Guid, Dev::NotifyEventRegister, EventRegistrationData{second}), ERROR_SUCCESS)
        << "the other handle has a slot of its own";
    // Unregistering frees the slot, which the next registration proves. That registration must
    // also stay in place, since `second` is expected to be signalled by the unplug.
    EXPECT_EQ(other.Set(Dev::Guid, Dev::NotifyEventUnregister, ULONG{0}), ERROR_SUCCESS);
    EXPECT_EQ(other.Set(Dev::Guid, Dev::NotifyEventRegister, EventRegistrationData{second}), ERROR_SUCCESS);

    // The registered events tell their programs that the device went away.
    EXPECT_EQ(host.Ask("unplug " + instance), "ok");
    EXPECT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
    other.Close();
    CloseHandle(first);
    CloseHandle(second);
}

TEST_F(ControlFilter, DeviceDataBlockWindowsMustLieInsideTheBlock)
{
    auto block = std::make_unique<DeviceDataBlockData>();
    *block = {};
    block->FirstRow = 0;
    block->RowCount = 2;
    block->FirstColumn = 0;
    block->ColumnCount = 2;
    // These values expose any narrowing to 32 bits: 1 << 32 would come back as 0, and 1 << 31
    // would turn negative if kept as a signed 32-bit number.
    block->Cells[0][0] = 1ll << 32;
    block->Cells[1][1] = 1ll << 31;
    ASSERT_EQ(server.Set(Dev::Guid, Dev::DeviceDataBlock, block.get(), sizeof *block), ERROR_SUCCESS);
    *block = {};
    // The block was cleared first, so the cells compared below must come from the driver. The
    // clear also leaves FirstRow and FirstColumn at 0.
    block->RowCount = 2;
    block->ColumnCount = 2;
    ASSERT_EQ(server.Get(Dev::Guid, Dev::DeviceDataBlock, block.get(), sizeof *block), ERROR_SUCCESS);
    EXPECT_EQ(block->Cells[0][0], 1ll << 32);
    EXPECT_EQ(block->Cells[1][1], 1ll << 31);

    // In 32 bits 0xFFFFFFF0 + 0x20 gives 0x10 and 0xFFFFFFFF + 2 gives 1, small sums that would
    // pass a check of the end alone. The last two windows start inside but end at 65, just past a
    // side of 64.
    const struct
    {
        uint32_t Row, Rows, Column, Columns;
    } outside[] = {
        {0xFFFFFFF0, 0x20, 0, 1}, // wraps in 32 bits
        {0, 1, 0xFFFFFFFF, 2},
        {63, 2, 0, 1},
        {0, 1, 60, 5},
    };
    for (const auto& window : outside)
    {
        *block = {};
        block->FirstRow = window.Row;
        block->RowCount = window.Rows;
        block->FirstColumn = window.Column;
        block->ColumnCount = window.Columns;
        // The marker serves both requests: a refused get must leave it in the buffer, and a
        // refused set must not carry it into the driver's block, which the read after the loop
        // checks.
        block->Cells[0][0] = 0x1234;
        EXPECT_EQ(server.Set(Dev::Guid, Dev::DeviceDataBlock, block.get(), sizeof *block), ERROR_GEN_FAILURE)
            << window.Row << " " << window.Column;
        EXPECT_EQ(server.Get(Dev::Guid, Dev::DeviceDataBlock, block.get(), sizeof *block), ERROR_GEN_FAILURE);
        EXPECT_EQ(block->Cells[0][0], 0x1234) << "no row touched";
    }
    *block = {};
    block->RowCount = 1;
    block->ColumnCount = 1;
    ASSERT_EQ(server.Get(Dev::Guid, Dev::DeviceDataBlock, block.get(), sizeof *block), ERROR_SUCCESS);
    EXPECT_EQ(block->Cells[0][0], 1ll << 32) << "refused windows changed nothing";
}

TEST_F(ControlFilter, DeviceRequestsAreCheckedBeforeTheBus)
{
    DeviceRequestProperty request{};
    request.Property = {DeviceRequestPropertySet::Guid, DeviceRequestPropertySet::DeviceRequest, KSPROPERTY_TYPE_GET};
    request.Selector = DeviceRequestSelector;
    request.Request = 0x01; // CUR
    request.Value = 0x0100; // sampling frequency
    request.Index = 0x2900; // the clock source entity, interface 0
    // Four bytes, the size of a sampling frequency in this kind of request.
    request.TransferLength = 4;
    unsigned char data[DeviceRequestDataSize] = {};
    ULONG returned = 0;
    EXPECT_EQ(server.Request(&request, sizeof request, data, sizeof data, &returned), ERROR_SUCCESS);

    request.Selector = 4095;
    EXPECT_EQ(server.Request(&request, sizeof request, data, sizeof data), ERROR_GEN_FAILURE);
    // The selector is put back so that the length is the only thing left to refuse.
    request.Selector = DeviceRequestSelector;
    request.TransferLength = DeviceRequestDataSize + 1;
    unsigned char larger[DeviceRequestDataSize + 1] = {};
    EXPECT_EQ(server.Request(&request, sizeof request, data, sizeof data), ERROR_GEN_FAILURE)
        << "longer than the data buffer";
    // The same length passes once the buffer can hold it, so the limit is the caller's buffer and
    // not DeviceRequestDataSize itself.
    EXPECT_EQ(server.Request(&request, sizeof request, larger, sizeof larger), ERROR_SUCCESS);
}
}

namespace
{
namespace Aux = AuxStreamingPropertySet;

// This device's MIDI layouts offer no port to raw clients: the set answers, and refuses
// every port.
TEST_F(ControlFilter, RawMidiPortsOfALayoutWithoutOfferedPorts)
{
    // Starting at 99 makes the expected 0 an answer of the driver; `mask` below does the same.
    ULONG count = 99;
    ASSERT_EQ(server.Get(Aux::Guid, Aux::MidiOutPortCount, &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(server.Get(Aux::Guid, Aux::MidiInPortCount, &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiInPortOpen, ULONG{0}), ERROR_GEN_FAILURE);
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiOutPortOpen, ULONG{0}), ERROR_GEN_FAILURE);
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiInPortOpen, ULONG{40}), ERROR_GEN_FAILURE);
    // Closing is lenient where opening is strict: port 40 cannot be opened, yet closing it
    // succeeds.
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiInPortClose, ULONG{40}), ERROR_SUCCESS) << "nothing to close";
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiPortsCloseAll, ULONG{0}), ERROR_SUCCESS);
    ULONG mask = 99;
    ASSERT_EQ(server.Get(Aux::Guid, Aux::MidiInPortsOpenMask, &mask), ERROR_SUCCESS);
    EXPECT_EQ(mask, 0u);
    MidiPortInfoData info;
    EXPECT_EQ(server.GetIndexed(Aux::Guid, Aux::MidiInPortInfo, 0, &info, sizeof info), ERROR_GEN_FAILURE);

    unsigned char bytes[3] = {0x90, 60, 100};
    MidiWriteData write{0, 0, bytes, sizeof bytes, 0};
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiWrite, write), ERROR_GEN_FAILURE) << "the port is closed";
    EXPECT_EQ(bytes[0], 0x90);
    // The buffer for the MIDI bytes is named inside the request, while the record comes back
    // through the separate output data.
    MidiReadProperty read{{Aux::Guid, Aux::MidiRead, KSPROPERTY_TYPE_GET}, 0, 0, bytes, sizeof bytes, 0};
    MidiReadData record{};
    EXPECT_EQ(server.Request(&read, sizeof read, &record, sizeof record), ERROR_GEN_FAILURE);

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiNotifyEventRegister, EventRegistrationData{event}), ERROR_SUCCESS);
    // A repeated registration succeeds here, unlike NotifyEventRegister of DevicePropertySet,
    // which refuses a second event while its slot is taken.
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiNotifyEventRegister, EventRegistrationData{event}), ERROR_SUCCESS)
        << "registered already: no change";
    EXPECT_EQ(server.Set(Aux::Guid, Aux::MidiNotifyEventUnregister, ULONG{0}), ERROR_SUCCESS);
    KsEnabledEvent unused(server, Aux::Guid, Aux::UnusedEvent);
    EXPECT_EQ(unused.Error(), ERROR_SUCCESS) << "can be enabled";
    CloseHandle(event);
}
}

namespace
{
namespace Asio = StreamingPropertySet;

// A handle becomes an ASIO client with its half events; its buffer size is its own, and the
// server's changes of the driver-wide size reach it as a status flag.
TEST_F(ControlFilter, AsioClientKeepsItsOwnBufferSizeAndHearsOfTheServers)
{
    KsFilterClient asio;
    ASSERT_EQ(asio.Open(path), ERROR_SUCCESS);
    HANDLE halves[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    ASSERT_EQ(asio.Set(Asio::Guid, Asio::StreamStart, StreamStartData{halves[0], halves[1]}), ERROR_SUCCESS);
    // The events are passed in swapped order, so this is a different pair; the call still
    // succeeds.
    EXPECT_EQ(asio.Set(Asio::Guid, Asio::StreamStart, StreamStartData{halves[1], halves[0]}), ERROR_SUCCESS)
        << "the first events stay";

    EXPECT_EQ(asio.Set(Dev::Guid, Dev::BufferSize, ULONG{128}), ERROR_SUCCESS);
    EXPECT_EQ(GetU32(asio, Dev::BufferSize), 128u);
    EXPECT_EQ(GetU32(server, Dev::BufferSize), 512u) << "the driver-wide size is not the ASIO client's";
    EXPECT_EQ(GetU32(asio, Asio::StreamStatus, Asio::Guid), 0u);

    EXPECT_EQ(server.Set(Dev::Guid, Dev::BufferSize, ULONG{1024}), ERROR_SUCCESS);
    EXPECT_EQ(GetU32(asio, Dev::BufferSize), 128u);
    EXPECT_EQ(GetU32(asio, Asio::StreamStatus, Asio::Guid), ULONG{StreamStatusBufferSizeChanged});
    EXPECT_EQ(GetU32(asio, Asio::StreamStatus, Asio::Guid), 0u) << "read and cleared";

    BufferSizeLimitsData limits{};
    ASSERT_EQ(asio.Get(Asio::Guid, Asio::BufferSizeLimits, &limits), ERROR_SUCCESS);
    EXPECT_EQ(limits.Minimum, 16u);
    EXPECT_EQ(limits.Maximum, 2048u);
    // The preferred size follows the driver-wide 1024 that the server has just set, not this
    // client's own 128.
    EXPECT_EQ(limits.Preferred, 1024u);
    EXPECT_EQ(limits.Granularity, 16u);
    // One size off the step of 16, one above the maximum and one below the minimum. Each is
    // refused, not moved to the nearest legal size.
    for (ULONG frames : {100u, 4096u, 8u})
        EXPECT_EQ(asio.Set(Dev::Guid, Dev::BufferSize, frames), ERROR_GEN_FAILURE) << frames;

    SamplePositionData position{99, 0};
    ASSERT_EQ(asio.Get(Asio::Guid, Asio::SamplePosition, &position), ERROR_SUCCESS);
    EXPECT_EQ(position.Position, 0u) << "not streaming";
    EXPECT_EQ(GetU32(asio, Asio::StreamRunning, Asio::Guid), 0u);
    ULONG reserved = 0;
    EXPECT_EQ(asio.Get(Asio::Guid, Asio::StreamReserved, &reserved), ERROR_GEN_FAILURE);
    EXPECT_EQ(asio.Set(Asio::Guid, Asio::StreamStop, ULONG{0}), ERROR_SUCCESS);
    asio.Close();
    CloseHandle(halves[0]);
    CloseHandle(halves[1]);
}

TEST_F(ControlFilter, ChannelInfoNamesAndGroupsTheLayoutsChannels)
{
    DeviceInfoData device;
    ASSERT_EQ(server.Get(Dev::Guid, Dev::DeviceInfo, &device), ERROR_SUCCESS);
    ChannelInfoData info;
    ASSERT_EQ(server.GetIndexed(Asio::Guid, Asio::InputChannelInfo, 0, &info, sizeof info), ERROR_SUCCESS);
    EXPECT_NE(info.Name[0], 0) << "named";
    EXPECT_EQ(info.Group, 0u);
    // The channel count is the first index past the end, as with the rates. `server` has sent no
    // StreamStart, so these questions need no ASIO client.
    EXPECT_EQ(server.GetIndexed(Asio::Guid, Asio::InputChannelInfo, device.InputChannels, &info, sizeof info),
              ERROR_GEN_FAILURE);
    EXPECT_EQ(server.GetIndexed(Asio::Guid, Asio::OutputChannelInfo, device.OutputChannels, &info, sizeof info),
              ERROR_GEN_FAILURE);

    SampleRateItemData item;
    ASSERT_EQ(server.GetIndexed(Dev::Guid, Dev::SampleRateItem, 0, &item, sizeof item), ERROR_SUCCESS);
    EXPECT_EQ(server.Set(Asio::Guid, Asio::SampleRateCheck, item.Rate), ERROR_SUCCESS);
    EXPECT_EQ(server.Set(Asio::Guid, Asio::SampleRateCheck, ULONG{12345}), ERROR_GEN_FAILURE);
    LatenciesData latencies{};
    ASSERT_EQ(server.Get(Asio::Guid, Asio::Latencies, &latencies), ERROR_SUCCESS);
    // No test step has changed the size, so the default 512 frames are the least the input latency
    // can be.
    EXPECT_GE(latencies.Input, 512u) << "the buffer is part of the latency";
}

TEST_F(ControlFilter, StatusWaitStaysPendingUntilReleased)
{
    std::atomic<bool> done{false};
    // A plain variable is enough: the waiter writes it before it ends, and it is read only after
    // the join.
    DWORD error = ~0u;
    std::thread waiter([&] {
        unsigned char data[StatusWaitDataSize] = {};
        error = server.Get(Asio::Guid, Asio::StatusWait, data, sizeof data);
        done = true;
    });
    // A release before the wait arrived finds nothing: release until it has ended.
    for (int round = 0; round < 100000 && !done; ++round)
    {
        // The release goes through the same handle as the pending wait, so the wait must not hold
        // up other requests on it. A release that finds no wait succeeds too.
        EXPECT_EQ(server.Set(Asio::Guid, Asio::StatusWaitRelease, ULONG{0}), ERROR_SUCCESS);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(error, ERROR_SUCCESS);
}
}
