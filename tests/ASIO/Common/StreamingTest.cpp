// Buffers and streaming against scripted devices: the buffer maps the kernel driver gets,
// the order in which the host gets the halves, time information and the driver's status.
#include "Platform/Core/Events.h"
#include "Platform/Core/Threads.h"
#include "tests/ASIO/Common/FakeDevices.h"
#include "tests/ASIO/Common/TestHost.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace
{
using namespace AsioTest;

constexpr int32_t kFrames = 64;

class AsioStreaming : public ::testing::Test
{
protected:
    void SetUp() override { host.Reset(); }
    void Open(std::vector<FakeDevice> devices)
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < devices.size(); ++i)
        {
            paths.push_back("dev" + std::to_string(i + 1));
            port.devices[paths.back()] = devices[i];
        }
        library = std::make_unique<FakeLibrary>(paths);
        driver = std::make_unique<Driver>(library->Services(&port));
        ASSERT_EQ((*driver)->init(nullptr), ASIOTrue);
        host.driver = driver->asio;
    }
    ASIOError Create(std::vector<ASIOBufferInfo>& infos)
    {
        return (*driver)->createBuffers(infos.data(), static_cast<int32_t>(infos.size()), kFrames, &host.callbacks);
    }
    size_t Count(ULONG id) { return port.Sent(StreamingPropertySet::Guid, id).size(); }
    void TearDown() override
    {
        host.onSwitch = nullptr;
        port.onRequest = nullptr;
        driver.reset();
        host.driver = nullptr;
    }

    TestHost& host = TestHost::Instance();
    FakeFilterPort port;
    std::unique_ptr<FakeLibrary> library;
    std::unique_ptr<Driver> driver;
};

// Only the device whose transport streams gets the buffers and their size: the others keep
// theirs.
TEST_F(AsioStreaming, TheStreamingDeviceGetsTheHalvesOfEveryChannel)
{
    Open({FakeDevice{4, 2}, FakeDevice{2, 2}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 1, {}}, {ASIOTrue, 3, {}}, {ASIOFalse, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    for (const ASIOBufferInfo& info : infos)
    {
        ASSERT_NE(info.buffers[0], nullptr);
        EXPECT_EQ(static_cast<int32_t*>(info.buffers[1]) - static_cast<int32_t*>(info.buffers[0]), kFrames);
    }
    auto inputMaps = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::InputBufferMap);
    auto outputMaps = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferMap);
    ASSERT_EQ(inputMaps.size(), 1u);
    ASSERT_EQ(outputMaps.size(), 1u);
    EXPECT_EQ(inputMaps[0].path, "dev1");
    BufferMapData input{}, output{};
    std::memcpy(&input, inputMaps[0].data.data(), sizeof input);
    std::memcpy(&output, outputMaps[0].data.data(), sizeof output);
    EXPECT_EQ(input.BytesPerHalf, kFrames * 4u);
    EXPECT_EQ(input.Buffers[0][0], nullptr);
    EXPECT_EQ(input.Buffers[1][0], infos[0].buffers[0]);
    EXPECT_EQ(input.Buffers[1][1], infos[0].buffers[1]);
    EXPECT_EQ(input.Buffers[3][0], infos[1].buffers[0]);
    EXPECT_EQ(output.Buffers[0][1], infos[2].buffers[1]);
    EXPECT_EQ(port.devices["dev1"].bufferSize, uint32_t(kFrames));
    EXPECT_EQ(port.devices["dev2"].bufferSize, 256u) << "a device that does not stream keeps its size";

    ASIOChannelInfo info{3, ASIOTrue, 0, 0, 0, {}};
    (*driver)->getChannelInfo(&info);
    EXPECT_EQ(info.isActive, ASIOTrue);
    EXPECT_EQ((*driver)->disposeBuffers(), ASE_OK);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferUnmap), 1u);
}

TEST_F(AsioStreaming, RefusedChannelsAndSizesLeaveNoBuffersBehind)
{
    Open({FakeDevice{20, 2}});
    const std::vector<std::vector<ASIOBufferInfo>> refused = {
        {{ASIOTrue, 0, {}}, {ASIOTrue, 20, {}}},                          // a channel equal to the total
        std::vector<ASIOBufferInfo>(21, ASIOBufferInfo{ASIOTrue, 3, {}}), // more than there are
        // One channel twice: its halves would serve only one of the two buffers.
        {{ASIOTrue, 0, {}}, {ASIOTrue, 1, {}}, {ASIOTrue, 0, {}}},
        {{ASIOFalse, 1, {}}, {ASIOTrue, 1, {}}, {ASIOFalse, 1, {}}},
    };
    for (std::vector<ASIOBufferInfo> infos : refused)
        EXPECT_EQ(Create(infos), ASE_InvalidParameter) << infos.size();
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferMap), 0u);

    port.onRequest = [&](const std::string& path, const PropertyRequest& request) {
        if (request.id == DevicePropertySet::BufferSize && request.kind == PropertyKind::Get)
            port.devices[path].bufferSize = 96; // reads back another size than was set
    };
    std::vector<ASIOBufferInfo> one{{ASIOTrue, 0, {}}};
    EXPECT_EQ(Create(one), ASE_InvalidParameter);
    port.onRequest = nullptr;

    // A device that refuses the map: the buffers are unmapped and freed.
    port.Refuse(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferMap);
    EXPECT_EQ(Create(one), ASE_HWMalfunction);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferUnmap), 1u);
    ASIOChannelInfo info{0, ASIOTrue, 0, 0, 0, {}};
    (*driver)->getChannelInfo(&info);
    EXPECT_EQ(info.isActive, ASIOFalse);
}

// Buffers the devices still map are never freed under them: a second createBuffers disposes
// of the first one's buffers (unmapping them) before it makes its own, and a failed one
// undoes only what it made.
TEST_F(AsioStreaming, ASecondCreateUnmapsTheFirstsBuffersBeforeItFreesThem)
{
    Open({FakeDevice{4, 2}});
    std::vector<ASIOBufferInfo> first{{ASIOTrue, 0, {}}, {ASIOFalse, 1, {}}};
    ASSERT_EQ(Create(first), ASE_OK);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferUnmap), 0u);

    std::vector<ASIOBufferInfo> bad{{ASIOTrue, 1, {}}, {ASIOTrue, 9, {}}};
    EXPECT_EQ(Create(bad), ASE_InvalidParameter);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferUnmap), 1u) << "the first call's maps withdrawn";
    EXPECT_EQ(Count(StreamingPropertySet::OutputBufferUnmap), 1u);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferMap), 1u) << "the failed call mapped nothing";

    std::vector<ASIOBufferInfo> again{{ASIOTrue, 2, {}}};
    ASSERT_EQ(Create(again), ASE_OK);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferUnmap), 1u) << "nothing left to withdraw";
    ASIOChannelInfo info{0, ASIOTrue, 0, 0, 0, {}};
    (*driver)->getChannelInfo(&info);
    EXPECT_EQ(info.isActive, ASIOFalse) << "only the last call's channels are active";
    info.channel = 2;
    (*driver)->getChannelInfo(&info);
    EXPECT_EQ(info.isActive, ASIOTrue);
}

TEST_F(AsioStreaming, StartUndoesWhatItBeganWhenItCannotStream)
{
    Open({FakeDevice{}});
    EXPECT_EQ((*driver)->start(), ASE_NotPresent) << "no buffers, no callbacks";
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}, {ASIOFalse, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);

    Platform::FailThreadCreations(1);
    EXPECT_EQ((*driver)->start(), ASE_HWMalfunction);
    EXPECT_EQ(Count(StreamingPropertySet::StreamStop), 2u) << "one at open, one undoing the start";
    EXPECT_EQ(Count(StreamingPropertySet::StreamRun), 0u);

    port.Refuse(StreamingPropertySet::Guid, StreamingPropertySet::StreamStart);
    EXPECT_EQ((*driver)->start(), ASE_HWMalfunction);
    EXPECT_EQ(Count(StreamingPropertySet::StreamRun), 0u);
    port.refused.clear();

    port.Refuse(StreamingPropertySet::Guid, StreamingPropertySet::StreamRun);
    EXPECT_EQ((*driver)->start(), ASE_HWMalfunction);
    EXPECT_EQ((*driver)->stop(), ASE_OK);
    EXPECT_EQ((*driver)->stop(), ASE_OK) << "twice";
    EXPECT_EQ(Count(StreamingPropertySet::StreamHalt), 2u);
}

TEST_F(AsioStreaming, HalvesAlternateWhateverOrderTheEventsArriveIn)
{
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}, {ASIOFalse, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    // The driver moves to half 1 first (event 1): the host gets half 0.
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (request.id == StreamingPropertySet::StreamRun && *request.set == StreamingPropertySet::Guid)
            SetEvent(port.halfEvents[1]);
    };
    host.onSwitch = [&](const Switch& s) {
        static int calls = 0;
        ++calls;
        if (calls == 1)
            SetEvent(port.halfEvents[0]);
        if (calls == 2)
        {
            // Event 1 expected next, but both are pending: half 0 first, then half 1.
            SetEvent(port.halfEvents[1]);
            SetEvent(port.halfEvents[0]);
        }
        if (calls == 4) // only event 0 while 1 is expected: half 1
            SetEvent(port.halfEvents[0]);
        if (calls == 5)
            SetEvent(port.halfEvents[1]);
    };
    ASSERT_EQ((*driver)->start(), ASE_OK);
    auto switches = host.WaitForSwitches(6);
    (*driver)->stop();
    ASSERT_GE(switches.size(), 6u);
    std::vector<int> halves;
    for (size_t i = 0; i < 6; ++i)
    {
        halves.push_back(switches[i].half);
        EXPECT_EQ(switches[i].position, (i + 1) * kFrames);
    }
    EXPECT_EQ(halves, (std::vector<int>{0, 1, 0, 1, 1, 0}));
    // Each half was reported done, with its number.
    auto done = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::OutputReady);
    ASSERT_GE(done.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(done[i].data[0], halves[i]);
}

TEST_F(AsioStreaming, TimeInformationFlagsARateChangeOnce)
{
    host.supportsTimeInfo = 1;
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    int event = 1;
    auto next = [&] {
        SetEvent(port.halfEvents[event]);
        event = 1 - event;
    };
    // Only the first run starts a half; the one after the rate change waits for the test.
    std::atomic<bool> firstRun{true};
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (request.id == StreamingPropertySet::StreamRun && *request.set == StreamingPropertySet::Guid &&
            firstRun.exchange(false))
            next();
    };
    ASSERT_EQ((*driver)->start(), ASE_OK);
    host.WaitForSwitches(1);
    EXPECT_EQ((*driver)->setSampleRate(96000), ASE_OK);
    next();
    host.WaitForSwitches(2);
    next();
    auto switches = host.WaitForSwitches(3);
    (*driver)->stop();
    ASSERT_EQ(switches.size(), 3u);
    EXPECT_EQ(switches[0].flags, 7u);
    EXPECT_EQ(switches[1].flags, 7u | kSampleRateChanged);
    EXPECT_EQ(switches[2].flags, 7u);
    EXPECT_EQ(Count(StreamingPropertySet::StreamRun), 2u) << "the rate change halted and ran the stream again";
}

// A rate change halts the stream and runs it again, which gives the kernel driver both halves
// back. A half the streaming thread took up before it still reaches the host, as a half of the
// stream before (no change flagged, its position one buffer on), but is not given back into
// the new run: there it would stand for the new run's first half, and the driver and the host
// would stay a half apart for good.
TEST_F(AsioStreaming, AHalfTakenUpBeforeARateChangeIsNotGivenBackIntoTheRunAfterIt)
{
    host.supportsTimeInfo = 1;
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    std::atomic<bool> firstRun{true}, firstLook{true};
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (*request.set != StreamingPropertySet::Guid)
            return;
        if (request.id == StreamingPropertySet::StreamRun && firstRun.exchange(false))
            SetEvent(port.halfEvents[1]);
        // The thread woke for half 0 and reads the device's position: the rate changes now.
        if (request.id == StreamingPropertySet::SamplePosition && firstLook.exchange(false))
            std::async(std::launch::async, [&] { EXPECT_EQ((*driver)->setSampleRate(96000), ASE_OK); }).get();
    };
    ASSERT_EQ((*driver)->start(), ASE_OK);
    host.WaitForSwitches(1);
    SetEvent(port.halfEvents[0]);
    auto switches = host.WaitForSwitches(2);
    const auto given = [&](int half) {
        for (const auto& request : port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::OutputReady))
            if (request.data[0] == half)
                return true;
        return false;
    };
    EXPECT_TRUE(TestSupport::Eventually([&] { return given(1); })) << "half 1 was not given back";
    (*driver)->stop();
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[0].half, 0);
    EXPECT_EQ(switches[0].flags, 7u) << "the stream before the change has no change to tell";
    EXPECT_EQ(switches[1].half, 1);
    EXPECT_EQ(switches[1].flags, 7u | kSampleRateChanged);
    EXPECT_EQ(switches[1].position, switches[0].position + kFrames);
    auto done = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::OutputReady);
    ASSERT_EQ(done.size(), 1u) << "half 0 was given back into the run after the change";
    EXPECT_EQ(done[0].data[0], 1) << "the new run's first half is the first given back into it";
}

// The rate in the time information is the one the device streams at, also when another program
// (the panel, another host) changed it while this object streamed nothing.
TEST_F(AsioStreaming, TimeInformationCarriesTheRateTheDeviceStreamsAt)
{
    host.supportsTimeInfo = 1;
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    port.devices["dev1"].rateIndex = 2;
    ASSERT_EQ((*driver)->start(), ASE_OK);
    SetEvent(port.halfEvents[1]);
    auto switches = host.WaitForSwitches(1);
    (*driver)->stop();
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].rate, 96000);
    EXPECT_EQ(switches[0].flags & kSampleRateValid, kSampleRateValid);
}

// A host's init again, while it streams or once it has made its buffers, changes nothing: the
// buffer switches go on, and a stream started afterwards counts its buffers' size.
TEST_F(AsioStreaming, ASecondInitLeavesTheStreamAndTheBuffersSizeAsTheyAre)
{
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    ASSERT_EQ((*driver)->start(), ASE_OK);
    SetEvent(port.halfEvents[1]);
    ASSERT_EQ(host.WaitForSwitches(1).size(), 1u);
    EXPECT_EQ((*driver)->init(nullptr), ASIOTrue);
    SetEvent(port.halfEvents[0]);
    EXPECT_EQ(host.WaitForSwitches(2).size(), 2u) << "the stream went on after the second init";
    (*driver)->stop();

    // Unread, the device's count goes on by the stream's buffer size.
    port.Refuse(StreamingPropertySet::Guid, StreamingPropertySet::SamplePosition);
    host.Reset();
    host.driver = driver->asio;
    EXPECT_EQ((*driver)->init(nullptr), ASIOTrue);
    ASSERT_EQ((*driver)->start(), ASE_OK);
    SetEvent(port.halfEvents[1]);
    ASSERT_EQ(host.WaitForSwitches(1).size(), 1u);
    SetEvent(port.halfEvents[0]);
    auto switches = host.WaitForSwitches(2);
    (*driver)->stop();
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[1].position - switches[0].position, static_cast<uint64_t>(kFrames));
}

TEST_F(AsioStreaming, DriverStatusBecomesBufferSizeAndResetMessages)
{
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    port.devices["dev1"].limits.Preferred = 512;
    port.devices["dev1"].streamStatus = StreamStatusBufferSizeChanged;
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (request.id == StreamingPropertySet::StreamRun && *request.set == StreamingPropertySet::Guid)
            SetEvent(port.halfEvents[1]);
    };
    host.onSwitch = [&](const Switch&) {
        static int calls = 0;
        if (++calls == 1)
        {
            // The stream restarted too: a reset request of its own.
            port.devices["dev1"].streamStatus |= StreamStatusRestarted;
            SetEvent(port.halfEvents[0]);
        }
    };
    ASSERT_EQ((*driver)->start(), ASE_OK);
    host.WaitForSwitches(2);
    (*driver)->stop();
    std::vector<std::pair<int32_t, int32_t>> messages;
    for (const Message& m : host.Messages())
        if (m.selector != kAsioSupportsTimeInfo)
            messages.push_back({m.selector, m.value});
    // The host did not take the new size, so it is asked to reset; the second half went
    // through without a status.
    EXPECT_EQ(messages, (std::vector<std::pair<int32_t, int32_t>>{
                            {kAsioBufferSizeChange, 512}, {kAsioResetRequest, 0}, {kAsioResetRequest, 0}}));
}

// A host whose buffer switch calls the driver back while another thread stops the stream, and
// whose rate notice waits for a thread of its own that calls the driver: the stop ends.
TEST_F(AsioStreaming, ACallbackThatCallsTheDriverDuringAStopEnds)
{
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    std::mutex lock;
    std::condition_variable changed;
    bool halted = false;
    std::atomic<bool> firstRun{true};
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (*request.set != StreamingPropertySet::Guid)
            return;
        if (request.id == StreamingPropertySet::StreamRun && firstRun.exchange(false))
            SetEvent(port.halfEvents[1]);
        if (request.id == StreamingPropertySet::StreamHalt)
        {
            std::lock_guard<std::mutex> guard(lock);
            halted = true;
            changed.notify_all();
        }
    };
    std::atomic<int> answered{0};
    host.onRateChange = [&](double) {
        std::thread elsewhere([&] {
            ASIOChannelInfo info{0, ASIOTrue, 0, 0, 0, {}};
            if (driver->asio->getChannelInfo(&info) == ASE_OK)
                ++answered;
        });
        elsewhere.join();
    };
    std::atomic<bool> first{true};
    std::promise<void> inCallback;
    host.onSwitch = [&](const Switch&) {
        if (!first.exchange(false))
            return;
        inCallback.set_value();
        // Once the stop has begun (it halts the transport first), call the driver.
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::seconds(30), [&] { return halted; });
        }
        if (driver->asio->setSampleRate(96000) == ASE_OK)
            ++answered;
        if (driver->asio->future(kAsioCanTimeInfo, nullptr) == ASE_SUCCESS)
            ++answered;
        driver->asio->setClockSource(0); // the fake device lists no source: only that it returns
        ++answered;
    };
    ASSERT_EQ((*driver)->start(), ASE_OK);
    // The stop comes while the host is inside its first buffer switch.
    inCallback.get_future().wait();
    std::promise<ASIOError> stopped;
    std::thread stopping([&] { stopped.set_value((*driver)->stop()); });
    auto result = stopped.get_future();
    bool ended = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the stop waited for a callback that waited for the driver";
    if (!ended)
        std::_Exit(1); // both threads are stuck: nothing more can be checked
    stopping.join();
    EXPECT_EQ(result.get(), ASE_OK);
    EXPECT_EQ(answered, 4);
    EXPECT_EQ(host.RateChanges(), std::vector<double>{96000});
    host.onRateChange = nullptr;
}

// A host that starts again without a stop (or retries after a start the device did not run):
// the kernel driver gives up the old events before it takes the new ones, so the halves
// keep coming.
TEST_F(AsioStreaming, AStartAfterAStartWithdrawsTheOldEventsFirst)
{
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    port.Refuse(StreamingPropertySet::Guid, StreamingPropertySet::StreamRun);
    EXPECT_EQ((*driver)->start(), ASE_HWMalfunction);
    port.refused.clear();
    size_t stops = Count(StreamingPropertySet::StreamStop);
    ASSERT_EQ((*driver)->start(), ASE_OK);
    EXPECT_EQ(Count(StreamingPropertySet::StreamStop), stops + 1) << "the old events withdrawn";
    auto starts = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::StreamStart);
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ((*driver)->start(), ASE_OK);
    EXPECT_EQ(Count(StreamingPropertySet::StreamStop), stops + 2);
    SetEvent(port.halfEvents[1]);
    EXPECT_EQ(host.WaitForSwitches(1).size(), 1u) << "the last start's events are served";
    (*driver)->stop();
}

TEST_F(AsioStreaming, AfterTheHostsFirstOutputReadyTheDriverLeavesTheHalvesToIt)
{
    Open({FakeDevice{}});
    std::vector<ASIOBufferInfo> infos{{ASIOFalse, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (request.id == StreamingPropertySet::StreamRun && *request.set == StreamingPropertySet::Guid)
            SetEvent(port.halfEvents[1]);
    };
    host.onSwitch = [&](const Switch& s) {
        static int calls = 0;
        driver->asio->outputReady();
        if (++calls < 4)
            SetEvent(port.halfEvents[s.half]); // the driver moves on to the half just filled
    };
    ASSERT_EQ((*driver)->start(), ASE_OK);
    host.WaitForSwitches(4);
    (*driver)->stop();
    auto done = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::OutputReady);
    ASSERT_EQ(done.size(), 4u) << "one per half, all from the host";
    EXPECT_EQ(done[1].data[0], 1);
}
}

namespace
{
using namespace AsioTest;

// The host's sample position is the device's count of its frames, from the start on: where the
// device let a stretch go, the host sees the position jump by it. Frames the device lost (the
// host late with a half, a capture that overran, a break in the device's frames) come to the
// host as a resync request each time they are reported, also twice in a row.
TEST_F(AsioStreaming, TheHostIsToldOfEveryFrameTheDeviceLost)
{
    FakeDevice device;
    device.countsFrames = true;
    Open({device});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    // What the device reports as each half is handed over: its count, and what it lost.
    const struct
    {
        uint64_t position;
        uint32_t status;
    } halves[] = {{16, 0},                                              // the first half of a start
                  {16 + kFrames, 0},                                    //
                  {16 + 2 * kFrames + 100, StreamStatusCaptureOverrun}, // 100 frames let go
                  {16 + 3 * kFrames + 100, StreamStatusPlaybackLate},
                  {16 + 4 * kFrames + 100, StreamStatusPlaybackLate},
                  {16 + 5 * kFrames + 100, 0}};
    std::atomic<size_t> next{0};
    auto hand = [&] {
        const size_t i = next++;
        if (i >= std::size(halves))
            return;
        port.devices["dev1"].position = halves[i].position;
        port.devices["dev1"].streamStatus = halves[i].status;
        SetEvent(port.halfEvents[i % 2 == 0 ? 1 : 0]);
    };
    port.onRequest = [&](const std::string&, const PropertyRequest& request) {
        if (request.id == StreamingPropertySet::StreamRun && *request.set == StreamingPropertySet::Guid)
            hand();
    };
    host.onSwitch = [&](const Switch&) { hand(); };
    ASSERT_EQ((*driver)->start(), ASE_OK);
    auto switches = host.WaitForSwitches(std::size(halves));
    (*driver)->stop();
    ASSERT_EQ(switches.size(), std::size(halves));
    const uint64_t expected[] = {kFrames,           2 * kFrames,       3 * kFrames + 100,
                                 4 * kFrames + 100, 5 * kFrames + 100, 6 * kFrames + 100};
    for (size_t i = 0; i < std::size(halves); ++i)
        EXPECT_EQ(switches[i].position, expected[i]) << i;
    size_t resyncs = 0;
    for (const Message& m : host.Messages())
        resyncs += m.selector == kAsioResyncRequest;
    EXPECT_EQ(resyncs, 3u);
}
}
