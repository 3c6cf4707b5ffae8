#include "Streaming/Common/DriverMemory.h"
#include "tests/Streaming/Engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
using namespace EngineTest;

constexpr ULONG FrameBytes = 8; // the device's stereo 32-bit frames
constexpr ULONG Margin = 512;

class EngineCycleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        engine->SetClient(&client);
        engine->SetLayout(DeviceLayout(0), 1); // 48000 Hz
        capacity = engine->RingCapacity();
    }

    void TearDown() override
    {
        engine.reset();
        EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
        EXPECT_EQ(KernelPoolOutstanding(kEngineOutputRingTag), 0);
    }

    // One cycle of `frames` silent frames, all of them sent.
    LONG Cycle(ULONG frames, ULONG extraOffset = 0)
    {
        std::vector<int32_t> input(frames * 2, 0);
        const BYTE* groups[] = {reinterpret_cast<const BYTE*>(input.data())};
        return engine->ProcessCycle(cycleId++, groups, frames, 0, frames, extraOffset);
    }

    // Mixes `frames` stereo frames of `value` at *position.
    HRESULT Mix(LONG* position, ULONG frames, int32_t value, ULONG layoutId = 0)
    {
        std::vector<int32_t> samples(frames * 2, value);
        const BYTE* sources[] = {reinterpret_cast<const BYTE*>(samples.data())};
        return engine->MixClientFrames(layoutId, position, sources, frames, kSampleInt32LE, 2, 0);
    }

    FakeOwner owner;
    FakeClient client;
    std::unique_ptr<AudioEngine> engine = std::make_unique<AudioEngine>(&owner);
    ULONG capacity = 0;
    ULONG cycleId = 100;
};

TEST_F(EngineCycleTest, StartUpDelayHoldsBackTheClientAndRestartsAreFlagged)
{
    engine->SetStartupDelay(15);
    engine->PrepareStart(true);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Cycle(48), 1) << "still starting at " << (i + 1) * 48 << " frames";
    EXPECT_TRUE(client.cycles.empty());
    EXPECT_EQ(Cycle(48), client.answer) << "720 frames: 15 ms at 48000 Hz";
    ASSERT_EQ(client.cycles.size(), 1u);
    // Clients write ahead of the device's read position by the rate's position offset.
    EXPECT_EQ(client.cycles[0].position, 14u * 48 + 50);
    EXPECT_EQ(client.cycles[0].flags, 0u) << "the first start is no discontinuity";

    Cycle(48, 7);
    EXPECT_EQ(client.cycles[1].position, 15u * 48 + 50 + 7) << "the transport's extra offset";

    // A restart of an engine that had been serving flags its first served cycle.
    engine->StreamingStopped(0);
    engine->PrepareStart(true);
    for (int i = 0; i < 15; ++i)
        Cycle(48);
    ASSERT_EQ(client.cycles.size(), 3u);
    EXPECT_EQ(client.cycles[2].flags, kCycleDiscontinuity);
    Cycle(48);
    EXPECT_EQ(client.cycles[3].flags, 0u);

    // Without a streaming client the answer says whether the control side wants streams.
    client.streaming = false;
    EXPECT_EQ(Cycle(48), -1);
    engine->SetEnabled(true);
    EXPECT_EQ(Cycle(48), 48);
}

TEST_F(EngineCycleTest, ClientWritesAreRefusedInsideTheSafetyMarginButStillMoveOn)
{
    struct Case
    {
        LONG position;
        ULONG frames;
        HRESULT result;
    };
    // The read index is at 0, so a position p has capacity - 1 - p free frames before it.
    const LONG lastFit = static_cast<LONG>(capacity - 1 - Margin - 64);
    const Case cases[] = {
        {0, 64, S_OK},
        {lastFit, 64, S_OK},
        {lastFit + 1, 64, AudioEngine::kMixNoRoom},
        {static_cast<LONG>(capacity - Margin), 64, AudioEngine::kMixTooLate},
        {static_cast<LONG>(capacity - 2), 4, AudioEngine::kMixTooLate},
    };
    for (const Case& c : cases)
    {
        LONG position = c.position;
        EXPECT_EQ(Mix(&position, c.frames, 1), c.result) << c.position;
        EXPECT_EQ(position, static_cast<LONG>((c.position + c.frames) % capacity)) << c.position;
    }

    LONG unplaced = -1;
    EXPECT_EQ(Mix(&unplaced, 16, 1), E_PENDING);
    EXPECT_EQ(unplaced, -1);
    LONG placed = 8;
    EXPECT_EQ(Mix(&placed, 16, 1, 2), E_PENDING) << "another layout";
    EXPECT_EQ(placed, 8);
}

TEST_F(EngineCycleTest, PacketAcrossABlockIsCopiedAndRefreshedUntilReleased)
{
    std::vector<BYTE> first(500 * FrameBytes);
    std::vector<BYTE> second(48 * FrameBytes, 0xEE);
    BYTE* address = first.data();
    engine->AcquireCycleBuffer(7, 500, 0, &address, /*forceCopy*/ false, 6, 0);
    BYTE* const ringStart = address; // frames 0 to 499 lie in the first 4096 bytes
    EXPECT_NE(ringStart, first.data());

    // Frames 500 to 547 cross the block at frame 512: the transport gets a copy.
    address = second.data();
    engine->AcquireCycleBuffer(8, 48, 0, &address, /*forceCopy*/ false, 7, 500);
    EXPECT_EQ(address, second.data());
    EXPECT_EQ(second, std::vector<BYTE>(second.size(), 0)) << "the ring's silence";

    // A client mixing into those frames later reaches the copy.
    LONG position = 520;
    EXPECT_EQ(Mix(&position, 10, 0x1234), S_OK);
    const int32_t* samples = reinterpret_cast<const int32_t*>(second.data());
    EXPECT_EQ(samples[2 * 19], 0);
    EXPECT_EQ(samples[2 * 20], 0x1234);
    EXPECT_EQ(samples[2 * 29 + 1], 0x1234);
    EXPECT_EQ(samples[2 * 30], 0);
    EXPECT_EQ(std::memcmp(second.data(), ringStart + 500 * FrameBytes, second.size()), 0);

    // Releasing another buffer changes nothing; once released, the copy is left alone.
    BYTE stranger[8];
    engine->ReleaseCycleBuffer(8, 48, 0, stranger);
    position = 530;
    Mix(&position, 2, 0x55);
    EXPECT_EQ(samples[2 * 30], 0x55);
    engine->ReleaseCycleBuffer(8, 48, 0, second.data());
    position = 540;
    Mix(&position, 2, 0x66);
    EXPECT_EQ(samples[2 * 40], 0);

    // A forced copy is a copy even within a block; a stale cycle gets nothing.
    std::vector<BYTE> third(16 * FrameBytes);
    address = third.data();
    engine->AcquireCycleBuffer(9, 16, 0, &address, /*forceCopy*/ true, 8, 48);
    EXPECT_EQ(address, third.data());
    address = third.data();
    engine->AcquireCycleBuffer(5, 16, 0, &address, /*forceCopy*/ false, 4, 16);
    EXPECT_EQ(address, nullptr);
}

TEST_F(EngineCycleTest, MonitoringMixesTheCapturedChannelsThroughTheMatrix)
{
    // Input 1 at half gain to output 1; input 2 nowhere.
    const Gain half[] = {kUnityGain / 2, 0};
    ASSERT_EQ(engine->SetMatrixRow(2, 0, 2, half), S_OK);
    client.streaming = false;
    TransportDouble transport(*engine, 48000);
    transport.Start();
    for (int i = 0; i < 40; ++i)
        transport.Step();

    // Every monitored frame went out once, in order, on channel 0 only.
    std::vector<int32_t> left;
    for (size_t i = 0; i < transport.played.size(); i += 2)
    {
        EXPECT_EQ(transport.played[i + 1], 0);
        if (transport.played[i] != 0)
            left.push_back(transport.played[i]);
    }
    ASSERT_GT(left.size(), 1000u);
    const ULONG first = static_cast<ULONG>(left[0] / 128 - 1) / 2;
    for (size_t n = 0; n < left.size(); ++n)
        ASSERT_EQ(left[n], CapturedSample(first + static_cast<ULONG>(n), 0) / 2) << n;
}

TEST_F(EngineCycleTest, MetersTakeThePeaksOfCapturedAndSentFrames)
{
    ULONG values[8];
    ULONG count = 8;
    ASSERT_TRUE(engine->ReadInputMeters(values, &count)); // switches metering on
    EXPECT_EQ(count, 4u) << "two playback channels, then two captured ones";
    count = 8;
    engine->ReadOutputMeters(values, &count);
    EXPECT_EQ(count, 2u);

    engine->PrepareStart(false);
    std::vector<int32_t> input = {100, -7, -300, 5};
    const BYTE* groups[] = {reinterpret_cast<const BYTE*>(input.data())};
    LONG position = 0;
    Mix(&position, 1, -0x4000);
    engine->ProcessCycle(1, groups, 2, 0, 2, 0);

    count = 8;
    engine->ReadInputMeters(values, &count);
    EXPECT_EQ(std::vector<ULONG>(values, values + count), (std::vector<ULONG>{0, 0, 299, 6}))
        << "negative samples count as their ones' complement";
    count = 8;
    engine->ReadOutputMeters(values, &count);
    EXPECT_EQ(std::vector<ULONG>(values, values + count), (std::vector<ULONG>{0x3FFF, 0x3FFF}));

    // A read takes the peaks away; a short read still starts every meter again.
    engine->ProcessCycle(2, groups, 2, 0, 2, 0);
    count = 3;
    engine->ReadInputMeters(values, &count);
    EXPECT_EQ(count, 3u);
    count = 8;
    engine->ReadInputMeters(values, &count);
    EXPECT_EQ(std::vector<ULONG>(values, values + count), (std::vector<ULONG>{0, 0, 0, 0}));
}

TEST_F(EngineCycleTest, LoopbackGroupsCarryTheFramesJustSent)
{
    // A second input group beyond the captured channels: it loops the output back.
    const ChannelGroup groups[] = {{kSampleInt32LE, 2, 0, 0}, {kSampleInt32LE, 2, 0, 0}};
    StreamLayout layout = DeviceLayout(0);
    layout.InputGroups = groups;
    layout.InputGroupCount = 2;
    layout.CaptureChannels = 4;
    ASSERT_EQ(engine->SetLayout(layout, 1), S_OK);
    client.recordSecondGroup = true;

    std::vector<int32_t> sent(96 * 2);
    for (ULONG i = 0; i < sent.size(); ++i)
        sent[i] = PlayedSample(i / 2, i % 2);
    const BYTE* sources[] = {reinterpret_cast<const BYTE*>(sent.data())};
    LONG position = 0;
    ASSERT_EQ(engine->MixClientFrames(0, &position, sources, 96, kSampleInt32LE, 2, 0), S_OK);

    engine->PrepareStart(false);
    std::vector<int32_t> input(48 * 2, 0);
    const BYTE* captured[] = {reinterpret_cast<const BYTE*>(input.data()), nullptr};
    engine->ProcessCycle(1, captured, 48, 0, 48, 0);
    engine->ProcessCycle(2, captured, 48, 0, 48, 0);
    EXPECT_EQ(client.secondGroup, sent);
}

TEST(EngineMeters, UnknownSampleFormatSkipsItsMeterInsteadOfStoppingTheSystem)
{
    const ChannelGroup groups[] = {{0x80000007, 1, 0, 0}, {kSampleInt32LE, 1, 0, 0}};
    StreamLayout layout = DeviceLayout(2);
    layout.InputGroups = groups;
    layout.InputGroupCount = 2;
    FakeOwner owner;
    AudioEngine engine(&owner);
    ASSERT_EQ(engine.SetLayout(layout, 0), S_OK);
    ULONG values[4];
    ULONG count = 4;
    engine.ReadInputMeters(values, &count);

    KernelDebugCapture(true);
    const ULONG bugChecks = KernelBugCheckCount();
    const int32_t unknown[] = {0x7FFFFFFF, 0x7FFFFFFF};
    const int32_t known[] = {-50, 40};
    const BYTE* buffers[] = {reinterpret_cast<const BYTE*>(unknown), reinterpret_cast<const BYTE*>(known)};
    engine.PrepareStart(false);
    engine.ProcessCycle(1, buffers, 2, 0, 2, 0);
    EXPECT_EQ(KernelBugCheckCount(), bugChecks);
    EXPECT_NE(TakeCapturedDebugOutput().find("unknown sample format"), std::string::npos);
    KernelDebugCapture(false);

    count = 4;
    engine.ReadInputMeters(values, &count);
    EXPECT_EQ(std::vector<ULONG>(values, values + count), (std::vector<ULONG>{0, 0, 0, 49}));
}
}
