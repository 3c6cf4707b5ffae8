// Audio through the whole driver on a started pedal: a capture stream and a playback client
// of the stream hub start the USB streams through the engine and the USB control layer, a
// known signal goes both ways at every rate, the rate stays while they run, and a stream
// error restarts the streams.
#include "Simulator/PedalSignal.h"
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"

#include <algorithm>
#include <mutex>

namespace
{
int32_t PlayedSample(ULONG frame, ULONG channel)
{
    return -static_cast<int32_t>((frame * 2 + channel + 1) * 16);
}

class WaveOwner : public IWaveStreamOwner
{
public:
    void BufferFull(WaveStream* stream) override
    {
        captured.insert(captured.end(), buffer.begin(), buffer.end());
        EXPECT_EQ(stream->SetBuffer(table, 0), S_OK);
    }
    HRESULT LayoutChanged(WaveStream*, ULONG) override { return S_OK; }
    void Notify(WaveStream*, ULONG code) override { discontinuities += (code & kCycleDiscontinuity) != 0; }

    std::vector<int32_t> buffer;
    BYTE* table[1] = {};
    std::vector<int32_t> captured;
    ULONG discontinuities = 0;
};

class PlayOwner : public IBufferClientOwner
{
public:
    void BufferDone(BufferClient* client) override
    {
        Fill();
        EXPECT_EQ(client->SetBuffers(table, 0), S_OK);
        EXPECT_EQ(hub->SubmitBufferClient(client), E_PENDING);
    }
    HRESULT LayoutChanged(BufferClient*, ULONG) override { return S_OK; }
    void Notify(BufferClient*, ULONG) override {}
    void StateChanged(ULONG) override {}

    void Fill()
    {
        for (size_t f = 0; f < buffer.size() / 2; ++f, ++next)
            for (ULONG c = 0; c < 2; ++c)
                buffer[f * 2 + c] = PlayedSample(next, c);
    }

    StreamHub* hub = nullptr;
    std::vector<int32_t> buffer;
    BYTE* table[1] = {};
    ULONG next = 0;
};

class DeviceStreaming : public PedalDeviceTest
{
protected:
    void Start(ULONG rate)
    {
        PlugAndStart();
        pedal->SetPlaybackTap([this](const int32_t* samples, ULONG frames) {
            std::lock_guard<std::mutex> guard(lock);
            played.insert(played.end(), samples, samples + frames * 2);
        });
        StreamLayout layout;
        audio->GetLayout(&layout);
        ASSERT_TRUE(FindRate(layout, rate, &rateIndex));
        ULONG layoutId = layout.LayoutId;
        ASSERT_EQ(hub->SetRate(&layoutId, rateIndex), rate);
        KernelRunUntilIdle();
        ASSERT_EQ(pedal->Status().SampleRate, rate);

        const ULONG period = rate / 100; // 10 ms buffers
        capture.buffer.assign(period * 2, 0);
        capture.table[0] = reinterpret_cast<BYTE*>(capture.buffer.data());
        stream = hub->CreateWaveStream(&capture);
        ASSERT_EQ(stream->Configure(layout, period, 4, 2, 0), S_OK);
        ASSERT_EQ(stream->SetBuffer(capture.table, 0), S_OK);
        play.hub = hub;
        play.buffer.assign(period * 2, 0);
        play.table[0] = reinterpret_cast<BYTE*>(play.buffer.data());
        player = hub->CreateBufferClient(&play);
        ASSERT_EQ(player->Configure(layout, period, 4, 2, 0), S_OK);
        play.Fill();
        ASSERT_EQ(player->SetBuffers(play.table, 0), S_OK);
        ASSERT_EQ(hub->SubmitBufferClient(player), E_PENDING);
        ASSERT_EQ(hub->SetStreamRunning(stream, /*run*/ true), S_OK);
        KernelRunUntilIdle();
        ASSERT_TRUE(control->IsStreaming());
    }

    // The last running client stops the USB streams (while the clock lets their transfers end).
    void Stop()
    {
        hub->StopBufferClient(player);
        hub->SetStreamRunning(stream, /*run*/ false);
        Advance(50);
        EXPECT_FALSE(control->IsStreaming());
        EXPECT_FALSE(control->GetTransport()->StreamsRunning());
        hub->DestroyBufferClient(player);
        hub->DestroyWaveStream(stream);
    }

    // Every captured sample is the pedal's signal, frame after frame, from `from` on.
    void ExpectCaptured(size_t from, size_t minimumFrames)
    {
        const std::vector<int32_t>& captured = capture.captured;
        ASSERT_GE(captured.size() - from, minimumFrames * 2);
        const ULONG first = PedalSignal::IndexOf(0, captured[from]);
        for (size_t i = from; i < captured.size(); ++i)
            ASSERT_EQ(captured[i], PedalSignal::Sample(i % 2, first + (i - from) / 2)) << "sample " << i;
    }

    // The pedal played silence, then the client's frames from its first on, without a gap.
    void ExpectPlayed(size_t minimumFrames)
    {
        std::lock_guard<std::mutex> guard(lock);
        auto sound = std::find_if(played.begin(), played.end(), [](int32_t s) { return s != 0; });
        ASSERT_NE(sound, played.end());
        const size_t start = sound - played.begin();
        ASSERT_GE(played.size() - start, minimumFrames * 2);
        for (size_t i = start; i < played.size(); ++i)
            ASSERT_EQ(played[i], PlayedSample(static_cast<ULONG>((i - start) / 2), i % 2)) << "played sample " << i;
    }

    ULONG rateIndex = 0;
    WaveOwner capture;
    PlayOwner play;
    WaveStream* stream = nullptr;
    BufferClient* player = nullptr;
    std::mutex lock;
    std::vector<int32_t> played;
};

class DeviceStreamingAtRate : public DeviceStreaming, public testing::WithParamInterface<ULONG>
{};

TEST_P(DeviceStreamingAtRate, KnownSignalBothWaysThroughTheEngine)
{
    const ULONG rate = GetParam();
    Start(rate);
    Advance(2000);
    // While a client runs the rate stays.
    ULONG layoutId = 0;
    EXPECT_EQ(hub->SetRate(&layoutId, (rateIndex + 1) % 4), rate);
    KernelRunUntilIdle();
    EXPECT_EQ(pedal->Status().SampleRate, rate);
    EXPECT_NEAR(control->GetTransport()->MeasuredRate(), rate * (1 + Pedal::kDefaultClockPpm / 1e6), 1.0);
    Stop();

    ExpectCaptured(0, rate * 3 / 2);
    ExpectPlayed(rate * 3 / 2);
    EXPECT_EQ(pedal->Status().Audio.Underruns, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, DeviceStreamingAtRate, testing::Values(44100u, 48000u, 88200u, 96000u),
                         [](const testing::TestParamInfo<ULONG>& info) { return std::to_string(info.param); });

// A stream error (the capture completions came too late) restarts the streams: audio flows
// again, and the clients hear of the break.
TEST_F(DeviceStreaming, StreamErrorRestartsTheStreams)
{
    Start(48000);
    Advance(500);
    const size_t before = capture.captured.size();
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, 30);
    Advance(35);
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, 0);
    Advance(1000);
    EXPECT_TRUE(control->GetTransport()->StreamsRunning());
    EXPECT_EQ(capture.discontinuities, 1u);
    const size_t after = capture.captured.size();
    ASSERT_GT(after - before, 2u * 48 * 500) << "captured again after the restart";
    // From the break on, the signal runs without a gap again.
    const size_t restart = after - 2 * 48 * 400;
    ExpectCaptured(restart - restart % 2, 48 * 300);
    Stop();
}

// With streaming enabled by the control side the USB streams run without a client. A rate
// change then stops them, sets the device's clock and starts them again at the new rate.
TEST_F(PedalDeviceTest, RateChangeStopsSetsTheClockAndRestarts)
{
    PlugAndStart();
    ASSERT_EQ(audio->SetEnabled(true), STATUS_SUCCESS);
    Advance(300);
    UsbTransport* transport = control->GetTransport();
    ASSERT_TRUE(transport->StreamsRunning());
    ASSERT_EQ(transport->NominalRate(), 44100u);
    ULONG layoutId = 0;
    EXPECT_EQ(hub->SetRate(&layoutId, 3), 96000u);
    Advance(1500);
    EXPECT_EQ(pedal->Status().SampleRate, 96000u);
    EXPECT_TRUE(transport->StreamsRunning());
    EXPECT_EQ(transport->NominalRate(), 96000u);
    EXPECT_NEAR(transport->MeasuredRate(), 96000 * (1 + Pedal::kDefaultClockPpm / 1e6), 1.0);
}

// The device's own stop (here an orderly removal) stops streams that still run.
TEST_F(PedalDeviceTest, RemovingTheDeviceStopsRunningStreams)
{
    PlugAndStart();
    ASSERT_EQ(audio->SetEnabled(true), STATUS_SUCCESS);
    Advance(300);
    ASSERT_TRUE(control->GetTransport()->StreamsRunning());
    StopAndRemove();
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("TrOb")), 0);
}
}
