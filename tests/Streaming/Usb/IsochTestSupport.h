#pragma once
// The isochronous streams of a transport on the simulated pedal, with a probe in the place of
// the audio engine (it plays a known sequence and keeps what it captures) and the pedal's
// taps recording every packet and every frame it played.
#include "Simulator/PedalConstants.h"
#include "Simulator/PedalSignal.h"
#include "tests/Streaming/Usb/TransportTestSupport.h"

#include <array>
#include <map>
#include <mutex>
#include <vector>

// The sample the probe plays on `channel` of its `frame`th frame: distinct and never 0.
inline int32_t PlayedSample(ULONGLONG frame, ULONG channel)
{
    return -static_cast<int32_t>((frame * 2 + channel + 1) * 16);
}

// What the transport hands the engine, as the engine would take it.
struct IsochProbe
{
    struct Capture
    {
        ULONG StartFrame;
        ULONG Frames;
        ULONG Flags;
        ULONG SentFrames;
        bool HasData;
    };

    IsochCallbacks Callbacks()
    {
        IsochCallbacks callbacks{};
        callbacks.PlaybackFill = [](PVOID self, ULONG, ULONG frames, ULONG, PUCHAR* buffer, ULONG, ULONG) {
            static_cast<IsochProbe*>(self)->Fill(frames, *buffer);
        };
        callbacks.PlaybackDone = [](PVOID self, ULONG, ULONG, ULONG, PUCHAR) {
            ++static_cast<IsochProbe*>(self)->playbackDone;
        };
        callbacks.PlaybackContext = this;
        callbacks.CaptureData = [](PVOID self, ULONG start, ULONG frames, ULONG, const UCHAR* data, ULONG flags,
                                   ULONG sent,
                                   LONG) { static_cast<IsochProbe*>(self)->Take(start, frames, data, flags, sent); };
        callbacks.CaptureContext = this;
        callbacks.StreamError = [](PVOID self) { ++static_cast<IsochProbe*>(self)->streamErrors; };
        callbacks.ErrorContext = this;
        return callbacks;
    }

    void Fill(ULONG frames, PUCHAR buffer)
    {
        ++fills;
        auto* samples = reinterpret_cast<int32_t*>(buffer);
        for (ULONG f = 0; f < frames; ++f, ++filled)
            for (ULONG c = 0; c < Pedal::kChannels; ++c)
                samples[f * Pedal::kChannels + c] = PlayedSample(filled, c);
    }

    void Take(ULONG start, ULONG frames, const UCHAR* data, ULONG flags, ULONG sent)
    {
        captures.push_back({start, frames, flags, sent, data != nullptr});
        if (data)
        {
            const auto* samples = reinterpret_cast<const int32_t*>(data);
            captured.insert(captured.end(), samples, samples + frames * Pedal::kChannels);
        }
    }

    ULONGLONG filled = 0; // frames handed to playback
    ULONG fills = 0;
    ULONG playbackDone = 0;
    ULONG streamErrors = 0;
    std::vector<Capture> captures;
    std::vector<int32_t> captured; // interleaved, as handed over
};

// Frames per (micro)frame packet of the audio endpoints, bus frame by bus frame.
struct PacketLog
{
    struct Frame
    {
        std::array<ULONG, 8> Out{};
        std::array<ULONG, 8> In{};
        ULONG OutPackets = 0;
        ULONG InPackets = 0;
    };

    void Record(const PedalPacket& packet)
    {
        std::lock_guard<std::mutex> guard(lock);
        Frame& frame = frames[packet.Frame];
        ULONG count = packet.Length / Pedal::kFrameBytes;
        if (packet.Endpoint == Pedal::kPlaybackEndpoint)
        {
            frame.Out[packet.Microframe] = count;
            ++frame.OutPackets;
        }
        else if (packet.Endpoint == Pedal::kCaptureEndpoint)
        {
            frame.In[packet.Microframe] = count;
            ++frame.InPackets;
        }
    }

    std::mutex lock;
    std::map<ULONG, Frame> frames;
};

class IsochTest : public TransportTest
{
protected:
    // A pedal at `rate`, `ppm` off nominal, its streams open with the transport set to the rate.
    void OpenPedal(ULONG rate, LONG ppm)
    {
        PlugPedal();
        ASSERT_TRUE(pedal->SetClockDeviation(ppm));
        pedal->SetPacketTap([this](const PedalPacket& packet) { packets.Record(packet); });
        pedal->SetPlaybackTap([this](const int32_t* samples, ULONG frames) {
            played.insert(played.end(), samples, samples + frames * Pedal::kChannels);
        });
        ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
        ASSERT_EQ(transport->SetSampleRate(rate, /*force*/ true), STATUS_SUCCESS);
        ASSERT_EQ(pedal->Status().SampleRate, rate);
    }

    NTSTATUS Start() { return transport->StartStreams(probe.Callbacks(), kStartOption); }

    // Stops while the clock moves: the playback transfers end with their frames.
    void Stop()
    {
        RunWhileAdvancing([this] { transport->StopStreams(); });
        EXPECT_EQ(KernelPoolOutstanding(PoolTag("TrOb")), 0) << "every transfer came back and was freed";
    }

    void Advance(ULONG milliseconds) { KernelClockAdvance(static_cast<LONGLONG>(milliseconds) * kMs); }

    static constexpr ULONG kStartOption = 170; // the device's first cycles: about 170 ms

    IsochProbe probe;
    PacketLog packets;
    std::vector<int32_t> played; // every frame the pedal played, interleaved
};
