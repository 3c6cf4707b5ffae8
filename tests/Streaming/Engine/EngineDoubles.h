#pragma once
// What the audio engine's tests stand in for: the device's stream layouts, the USB control
// layer that owns the engine, a client in place of the stream hub, and a USB transport that
// drives the engine's cycles as the isochronous completions do.
#include "Streaming/Engine/AudioEngine.h"
#include "Streaming/Engine/StreamHub.h"
#include "tests/Streaming/CallLog.h"

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace EngineTest
{
// The device's layouts 0 to 5: 0 offers 44100, 48000, 88200 and 96000 Hz, 1 to 4 one of
// them each, 5 has no channels. Every layout with audio has one stereo 32-bit group each way.
StreamLayout DeviceLayout(ULONG index);

using ::CallLog;

// The USB control layer: records what the engine asks and defers nothing.
class FakeOwner : public IEngineOwner
{
public:
    bool IsStreaming() override { return streaming.load(); }
    void SetStreamLayout(const StreamLayout& layout) override;
    LONG SetSampleRate(ULONG layoutId, ULONG rateIndex) override;
    void SetStreaming(ULONG mode) override;
    ULONG GetMaxPacketFrames(ULONG rate) override { return rate / 1000 * 2 + 8; }
    ULONG GetSafetyValue() override { return safetyValue; }

    std::atomic<bool> streaming{false};
    ULONG safetyValue = 3;
    LONG sampleRateResult = S_OK;
    CallLog log;
};

// A client in place of the stream hub.
class FakeClient : public IEngineClient
{
public:
    struct Cycle
    {
        ULONG layoutId;
        ULONG frames;
        ULONG position;
        ULONG flags;
    };

    void FormatChanged(const StreamLayout& layout) override;
    LONG Process(ULONG layoutId, const BYTE* const* groupBuffers, ULONG frames, ULONG position, ULONG flags) override;
    void RateChanged(ULONG layoutId, ULONG rate) override;
    bool IsStreaming() override { return streaming; }
    void StateChanged(ULONG state) override;

    bool streaming = true;
    LONG answer = 10;
    std::vector<Cycle> cycles;
    // The stereo 32-bit frames of input group 1 of every cycle served, when asked for.
    bool recordSecondGroup = false;
    std::vector<int32_t> secondGroup;
    CallLog log;
};

// Owners of the hub's streaming objects: they log what the hub tells them and run the
// test's reaction, if any.
class WaveOwner : public IWaveStreamOwner
{
public:
    void BufferFull(WaveStream* stream) override;
    HRESULT LayoutChanged(WaveStream* stream, ULONG layoutId) override;
    void Notify(WaveStream* stream, ULONG code) override;

    std::function<void(WaveStream*)> onBufferFull;
    std::function<void(WaveStream*)> onLayoutChanged;
    CallLog log;
};

class BufferOwner : public IBufferClientOwner
{
public:
    void BufferDone(BufferClient* client) override;
    HRESULT LayoutChanged(BufferClient* client, ULONG layoutId) override;
    void Notify(BufferClient* client, ULONG code) override;
    void StateChanged(ULONG state) override;

    std::function<void(BufferClient*)> onBufferDone;
    std::function<void(BufferClient*)> onLayoutChanged;
    CallLog log;
};

// The sample the simulated device captures on channel `channel` of frame `frame`, and the
// one the tests play there: distinct, never 0.
int32_t CapturedSample(ULONG frame, ULONG channel);
int32_t PlayedSample(ULONG frame, ULONG channel);

// The isochronous streams of one stereo 32-bit group each way: transfers of one millisecond
// each, `inFlight` of them queued ahead. Each Step completes the oldest transfer (its frames
// are what the device plays), hands the millisecond's captured frames to the engine and
// queues the next transfer. Call from one thread.
class TransportDouble
{
public:
    TransportDouble(AudioEngine& engine, ULONG rate, ULONG inFlight = 8, bool forceCopy = false);
    ~TransportDouble() { Stop(); }

    void Start();
    // Returns the engine's answer to the cycle.
    LONG Step();
    void Stop();

    std::vector<int32_t> played; // interleaved stereo frames as the device played them
    ULONG capturedFrames = 0;    // frames of CapturedSample handed to the engine so far
    ULONG cycles = 0;
    ULONG extraOffset = 0; // handed to the engine with every cycle

private:
    static constexpr ULONG Channels = 2;
    static constexpr ULONG FrameBytes = Channels * 4;

    struct Transfer
    {
        ULONG cycleId;
        ULONG frames;
        BYTE* source;             // what the engine answered
        std::vector<BYTE> buffer; // the transport's own buffer
    };

    ULONG FramesOfMillisecond(ULONG millisecond) const;
    void Queue();

    AudioEngine& mEngine;
    const ULONG mRate;
    const ULONG mInFlight;
    const bool mForceCopy;
    bool mRunning = false;
    std::deque<Transfer> mTransfers;
    ULONG mNextMillisecond = 0; // the next transfer to queue
    ULONG mLastQueuedFrames = 0;
    std::vector<int32_t> mInput;
};
}
