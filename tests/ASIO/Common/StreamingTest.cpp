// Buffers and streaming against scripted devices: the buffer maps the kernel driver gets,
// the order in which the host gets the halves, time information and the driver's status.
#include "Platform/Core/Events.h"
#include "Platform/Core/Threads.h"
#include "tests/ASIO/Common/FakeDevices.h"
#include "tests/ASIO/Common/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace
{
using namespace AsioTest;

constexpr int32_t kFrames = 64;

class AsioStreaming : public ::testing::Test
{
protected:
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

TEST_F(AsioStreaming, EachDeviceGetsTheHalvesOfItsOwnChannels)
{
    Open({FakeDevice{4, 2}, FakeDevice{2, 2}});
    std::vector<ASIOBufferInfo> infos{{ASIOTrue, 1, {}}, {ASIOTrue, 5, {}}, {ASIOFalse, 0, {}}};
    ASSERT_EQ(Create(infos), ASE_OK);
    for (const ASIOBufferInfo& info : infos)
    {
        ASSERT_NE(info.buffers[0], nullptr);
        EXPECT_EQ(static_cast<int32_t*>(info.buffers[1]) - static_cast<int32_t*>(info.buffers[0]), kFrames);
    }
    auto inputMaps = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::InputBufferMap);
    auto outputMaps = port.Sent(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferMap);
    ASSERT_EQ(inputMaps.size(), 2u);
    ASSERT_EQ(outputMaps.size(), 2u);
    BufferMapData first{}, second{}, output{};
    std::memcpy(&first, inputMaps[0].data.data(), sizeof first);
    std::memcpy(&second, inputMaps[1].data.data(), sizeof second);
    std::memcpy(&output, outputMaps[0].data.data(), sizeof output);
    EXPECT_EQ(first.BytesPerHalf, kFrames * 4u);
    EXPECT_EQ(first.Buffers[0][0], nullptr);
    EXPECT_EQ(first.Buffers[1][0], infos[0].buffers[0]);
    EXPECT_EQ(first.Buffers[1][1], infos[0].buffers[1]);
    EXPECT_EQ(second.Buffers[1][0], infos[1].buffers[0]) << "global input 5 is the second device's input 1";
    EXPECT_EQ(output.Buffers[0][1], infos[2].buffers[1]);
    EXPECT_EQ(port.devices["dev2"].bufferSize, uint32_t(kFrames));

    ASIOChannelInfo info{5, ASIOTrue, 0, 0, 0, {}};
    (*driver)->getChannelInfo(&info);
    EXPECT_EQ(info.isActive, ASIOTrue);
    EXPECT_EQ((*driver)->disposeBuffers(), ASE_OK);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferUnmap), 2u);
}

TEST_F(AsioStreaming, RefusedChannelsAndSizesLeaveNoBuffersBehind)
{
    // Four devices of 20 inputs fill the 80-entry tables exactly.
    Open({FakeDevice{20, 2}, FakeDevice{20, 2}, FakeDevice{20, 2}, FakeDevice{20, 2}});
    std::vector<ASIOBufferInfo> equalToTotal{{ASIOTrue, 0, {}}, {ASIOTrue, 80, {}}};
    EXPECT_EQ(Create(equalToTotal), ASE_InvalidParameter);
    std::vector<ASIOBufferInfo> tooMany(81, ASIOBufferInfo{ASIOTrue, 3, {}});
    EXPECT_EQ(Create(tooMany), ASE_InvalidParameter);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferMap), 0u);

    port.onRequest = [&](const std::string& path, const PropertyRequest& request) {
        if (request.id == DevicePropertySet::BufferSize && request.kind == PropertyKind::Get && path == "dev3")
            port.devices[path].bufferSize = 96; // reads back another size than was set
    };
    std::vector<ASIOBufferInfo> one{{ASIOTrue, 0, {}}};
    EXPECT_EQ(Create(one), ASE_InvalidParameter);
    port.onRequest = nullptr;

    // A device that refuses the map: the others are unmapped and the buffers freed.
    port.Refuse(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferMap);
    EXPECT_EQ(Create(one), ASE_HWMalfunction);
    EXPECT_EQ(Count(StreamingPropertySet::InputBufferUnmap), 4u);
    ASIOChannelInfo info{0, ASIOTrue, 0, 0, 0, {}};
    (*driver)->getChannelInfo(&info);
    EXPECT_EQ(info.isActive, ASIOFalse);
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
