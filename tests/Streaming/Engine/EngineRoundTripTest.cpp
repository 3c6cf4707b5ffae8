// A known signal through the engine both ways, at every rate of the device: captured frames
// from the simulated transport into a capture client's buffers, and a playback client's
// frames out to what the device plays, sample for sample.
#include "Streaming/Common/DriverMemory.h"
#include "tests/Streaming/Engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace
{
using namespace EngineTest;

constexpr ULONG StartupDelay = 15; // milliseconds, as the device sets it
constexpr ULONG Cycles = 300;

class EngineRoundTrip : public testing::TestWithParam<ULONG>
{
protected:
    void SetUp() override
    {
        ULONG index;
        ASSERT_TRUE(FindRate(layout, rate, &index));
        ASSERT_EQ(engine->SetLayout(layout, index), S_OK);
        engine->SetStartupDelay(StartupDelay);
        hub = new StreamHub(engine.get());
    }

    void TearDown() override
    {
        delete hub;
        engine.reset();
        EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
        EXPECT_EQ(KernelPoolOutstanding(kEngineOutputRingTag), 0);
        EXPECT_EQ(KernelPoolOutstanding(kWaveStreamRingTag), 0);
    }

    void Run()
    {
        TransportDouble transport(*engine, rate);
        transport.Start();
        for (ULONG i = 0; i < Cycles; ++i)
            ASSERT_GT(transport.Step(), 0) << "cycle " << i;
        transport.Stop();
        played = transport.played;
    }

    // The frame the first served cycle starts with: the start-up delay passes with the
    // fifteenth millisecond.
    ULONG FirstServedFrame() const { return (StartupDelay - 1) * rate / 1000; }

    // How far ahead of the device's read position clients write at this rate.
    ULONG PositionOffset() const
    {
        ULONG index = 0;
        FindRate(layout, rate, &index);
        return layout.PositionOffsets[index];
    }

    // Checks that the captured samples are CapturedSample from `firstFrame` on, without a gap.
    static void ExpectCaptured(const std::vector<int32_t>& captured, ULONG firstFrame, ULONG minimumFrames)
    {
        ASSERT_GE(captured.size(), minimumFrames * 2);
        for (size_t i = 0; i < captured.size(); ++i)
            ASSERT_EQ(captured[i], CapturedSample(firstFrame + static_cast<ULONG>(i / 2), i % 2)) << "sample " << i;
    }

    // Checks that the device played silence up to `firstFrame` and PlayedSample from there.
    void ExpectPlayed(ULONG firstFrame, ULONG minimumFrames)
    {
        ASSERT_GE(played.size(), (firstFrame + minimumFrames) * 2);
        for (size_t i = 0; i < played.size(); ++i)
        {
            const ULONG frame = static_cast<ULONG>(i / 2);
            ASSERT_EQ(played[i], frame < firstFrame ? 0 : PlayedSample(frame - firstFrame, i % 2)) << "sample " << i;
        }
    }

    // A render pin's buffer client of interleaved PlayedSample frames, submitted again each
    // time the engine has taken its buffer.
    BufferClient* StartPlayer()
    {
        playOwner.onBufferDone = [this](BufferClient* client) {
            FillPlayBuffer(); // the engine has taken the buffer: it can be written again
            EXPECT_EQ(client->SetBuffers(playTable, 0), S_OK);
            EXPECT_EQ(hub->SubmitBufferClient(client), E_PENDING);
        };
        BufferClient* player = hub->CreateBufferClient(&playOwner);
        EXPECT_EQ(player->Configure(layout, period, 4, 2, 0), S_OK);
        FillPlayBuffer();
        EXPECT_EQ(player->SetBuffers(playTable, 0), S_OK);
        EXPECT_EQ(hub->SubmitBufferClient(player), E_PENDING);
        return player;
    }

    void FillPlayBuffer()
    {
        for (ULONG f = 0; f < period; ++f, ++nextPlayedFrame)
            for (ULONG c = 0; c < 2; ++c)
                playBuffer[f * 2 + c] = PlayedSample(nextPlayedFrame, c);
    }

    const ULONG rate = GetParam();
    const ULONG period = rate / 100; // 10 ms buffers
    const StreamLayout layout = DeviceLayout(0);
    FakeOwner owner;
    std::unique_ptr<AudioEngine> engine = std::make_unique<AudioEngine>(&owner);
    StreamHub* hub = nullptr;
    std::vector<int32_t> played;
    BufferOwner playOwner;
    ULONG nextPlayedFrame = 0;
    std::vector<int32_t> playBuffer = std::vector<int32_t>(period * 2);
    BYTE* playTable[1] = {reinterpret_cast<BYTE*>(playBuffer.data())};
};

// A capture pin's wave stream and a render pin's buffer client, each with interleaved buffers.
TEST_P(EngineRoundTrip, PinsStreamTheSignalBothWays)
{
    WaveOwner captureOwner;
    std::vector<int32_t> captured;
    std::vector<int32_t> captureBuffer(period * 2);
    BYTE* captureTable[] = {reinterpret_cast<BYTE*>(captureBuffer.data())};
    captureOwner.onBufferFull = [&](WaveStream* stream) {
        captured.insert(captured.end(), captureBuffer.begin(), captureBuffer.end());
        EXPECT_EQ(stream->SetBuffer(captureTable, 0), S_OK);
    };
    WaveStream* capture = hub->CreateWaveStream(&captureOwner);
    ASSERT_EQ(capture->Configure(layout, period, 4, 2, 0), S_OK);
    ASSERT_EQ(capture->SetBuffer(captureTable, 0), S_OK);
    ASSERT_EQ(hub->SetStreamRunning(capture, /*run*/ true), S_OK);

    BufferClient* player = StartPlayer();

    Run();
    ExpectCaptured(captured, FirstServedFrame(), Cycles * rate / 1000 - 2 * FirstServedFrame());
    // The client was placed with the first served cycle, the rate's position offset ahead.
    ExpectPlayed(FirstServedFrame() + PositionOffset(), Cycles * rate / 1000 / 2);

    hub->DestroyBufferClient(player);
    hub->DestroyWaveStream(capture);
}

// The ASIO-style path: one notifying stream with a buffer per channel, whose owner hands
// over a playback period each time a capture period is complete.
TEST_P(EngineRoundTrip, NotifyingStreamDeliversPlaybackPerCapturedPeriod)
{
    WaveOwner owner;
    std::vector<int32_t> captured;
    std::vector<int32_t> inputs[2] = {std::vector<int32_t>(period), std::vector<int32_t>(period)};
    std::vector<int32_t> outputs[2] = {std::vector<int32_t>(period), std::vector<int32_t>(period)};
    BYTE* inputTable[] = {reinterpret_cast<BYTE*>(inputs[0].data()), reinterpret_cast<BYTE*>(inputs[1].data())};
    const BYTE* outputTable[] = {reinterpret_cast<const BYTE*>(outputs[0].data()),
                                 reinterpret_cast<const BYTE*>(outputs[1].data())};
    ULONG nextFrame = 0;
    bool firstPeriod = true;
    owner.onBufferFull = [&](WaveStream* stream) {
        for (ULONG f = 0; f < period; ++f)
            captured.insert(captured.end(), {inputs[0][f], inputs[1][f]});
        EXPECT_EQ(stream->SetBuffer(inputTable, 0), S_OK);
        // Playback runs one period behind the place the stream took.
        if (firstPeriod)
        {
            EXPECT_EQ(hub->AdvancePosition(stream, period), S_OK);
            firstPeriod = false;
        }
        for (ULONG f = 0; f < period; ++f, ++nextFrame)
            for (ULONG c = 0; c < 2; ++c)
                outputs[c][f] = PlayedSample(nextFrame, c);
        EXPECT_EQ(static_cast<NotifyingWaveStream*>(stream)->Deliver(outputTable), S_OK);
    };
    NotifyingWaveStream* stream = hub->CreateNotifyingWaveStream(&owner);
    ASSERT_EQ(stream->Configure(layout, period, 4, 0, 0), S_OK);
    ASSERT_EQ(stream->SetBuffer(inputTable, 0), S_OK);
    ASSERT_EQ(hub->SetStreamRunning(stream, /*run*/ true), S_OK);

    Run();
    // The stream takes its place in the first served cycle and captures from the next one.
    const ULONG placedFrame = StartupDelay * rate / 1000;
    ExpectCaptured(captured, placedFrame, Cycles * rate / 1000 - 2 * placedFrame);
    ExpectPlayed(FirstServedFrame() + PositionOffset() + period, Cycles * rate / 1000 / 2);

    hub->DestroyWaveStream(stream);
}

// One channel of what the device played, from its first sound: the silences between runs of
// consecutive samples of `sample`, and the samples that broke the run otherwise.
struct PlayedBreaks
{
    std::vector<ULONG> Silences; // frames each
    ULONG Damaged = 0;
};

PlayedBreaks FindBreaks(const std::vector<int32_t>& played, ULONG channel, int32_t (*sample)(ULONG, ULONG),
                        ULONG firstFrame)
{
    PlayedBreaks breaks;
    size_t i = channel;
    while (i < played.size() && played[i] == 0)
        i += 2;
    ULONG silent = 0;
    for (ULONG next = firstFrame; i < played.size(); i += 2)
    {
        if (played[i] == 0)
        {
            ++silent;
            continue;
        }
        if (silent)
            breaks.Silences.push_back(silent);
        silent = 0;
        if (played[i] != sample(next, channel))
            ++breaks.Damaged;
        ++next;
    }
    return breaks;
}

// The transport's extra lead rises, falls and rises again while a render pin's client plays
// (channel 1) and the captured input is monitored (channel 0): each writer moves on once by
// every rise beyond the lead it already honours, which is one silence in what the device
// plays, and never back when the lead falls. No frame is lost or repeated.
TEST_P(EngineRoundTrip, WritersMoveOnOncePerRiseOfTheExtraLead)
{
    const Gain monitorLeft[] = {kUnityGain, 0};
    const Gain playRight[] = {0, kUnityGain};
    const Gain nowhere[] = {0, 0};
    ASSERT_EQ(engine->SetMatrixRow(0, 0, 2, nowhere), S_OK);
    ASSERT_EQ(engine->SetMatrixRow(1, 0, 2, playRight), S_OK);
    ASSERT_EQ(engine->SetMatrixRow(2, 0, 2, monitorLeft), S_OK);
    ASSERT_EQ(engine->SetMatrixRow(3, 0, 2, nowhere), S_OK);
    BufferClient* player = StartPlayer();

    const ULONG leads[] = {0, 50, 20, 50, 80}; // frames, in turn for a fifth of the cycles each
    TransportDouble transport(*engine, rate);
    transport.Start();
    for (ULONG i = 0; i < Cycles; ++i)
    {
        transport.extraOffset = leads[i * std::size(leads) / Cycles];
        ASSERT_GT(transport.Step(), 0) << "cycle " << i;
    }
    transport.Stop();

    const std::vector<ULONG> rises = {50, 30};
    // Monitoring starts with the first served cycle's input, the client from its first frame.
    const PlayedBreaks monitored = FindBreaks(transport.played, 0, CapturedSample, FirstServedFrame());
    EXPECT_EQ(monitored.Silences, rises);
    EXPECT_EQ(monitored.Damaged, 0u);
    const PlayedBreaks fromClient = FindBreaks(transport.played, 1, PlayedSample, 0);
    EXPECT_EQ(fromClient.Silences, rises);
    EXPECT_EQ(fromClient.Damaged, 0u);
    hub->DestroyBufferClient(player);
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineRoundTrip, testing::Values(44100u, 48000u, 88200u, 96000u),
                         [](const testing::TestParamInfo<ULONG>& info) { return std::to_string(info.param); });
}
