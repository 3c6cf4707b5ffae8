/*
 * Supplies fixed stream layouts, callback doubles that log what they are told, and a simulated
 * transport that runs the engine without hardware. The transport reserves output for each transfer
 * when queuing it, then on completion collects the played samples, releases the buffer, runs one
 * engine cycle with generated input and queues a successor. Sample values encode their frame and
 * channel, so a test can tell lost, repeated or swapped frames from the numbers alone.
 */
#include "tests/Streaming/Engine/EngineDoubles.h"

#include <cstring>

namespace EngineTest
{
namespace
{
constexpr ULONG LineKind = 0x6C696E65; // 'line'
const ULONG Kinds[] = {LineKind, LineKind};
const WCHAR* const OutputNames[] = {u"Out 1", u"Out 2"};
const WCHAR* const InputNames[] = {u"In 1", u"In 2"};
const ChannelGroup StereoGroup[] = {{kSampleInt32LE, 2, 0, 0}};

struct RateRow
{
    ULONG count;
    ULONG rates[4];
    ULONG offsets[4];
};
// Indexed by layout number; count says how many leading entries are valid, and the rest are zero.
// Each offset belongs to the rate in the same column, such as 50 frames for 48000 Hz in rows 0 and
// 2.
const RateRow RateRows[] = {
    {4, {44100, 48000, 88200, 96000}, {46, 50, 91, 99}},
    {1, {44100}, {46}},
    {1, {48000}, {50}},
    {1, {88200}, {91}},
    {1, {96000}, {99}},
    {1, {44100}, {46}},
};
const ULONG MinimumFrames[] = {16, 16, 16, 16};
}

StreamLayout DeviceLayout(ULONG index)
{
    const bool audio = index != 5;
    const ULONG channels = audio ? 2 : 0;
    // The pointers set below refer to tables with static storage, so copies of the layout stay
    // usable after the return. Layout 5 keeps its group pointers but has group counts of 0.
    StreamLayout layout = {};
    layout.LayoutId = index;
    layout.OutputChannels = channels;
    layout.PlaybackChannels = channels;
    layout.OutputKinds = Kinds;
    layout.OutputNames = OutputNames;
    layout.OutputGroupCount = audio ? 1 : 0;
    layout.OutputGroups = StereoGroup;
    layout.OutputReserved2 = 2;
    layout.InputChannelsBeforeLoopback = channels;
    layout.CaptureChannels = channels;
    layout.InputKinds = Kinds;
    layout.InputNames = InputNames;
    layout.InputGroupCount = audio ? 1 : 0;
    layout.InputGroups = StereoGroup;
    layout.RateCount = RateRows[index].count;
    layout.Rates = RateRows[index].rates;
    layout.PositionOffsets = RateRows[index].offsets;
    layout.MinimumBufferFrames = MinimumFrames;
    layout.MaximumBufferFrames = 2048;
    layout.SafetyMarginFrames = 512;
    return layout;
}

void FakeOwner::SetStreamLayout(const StreamLayout& layout)
{
    log.Add("SetStreamLayout " + std::to_string(layout.LayoutId));
}

LONG FakeOwner::SetSampleRate(ULONG layoutId, ULONG rateIndex)
{
    log.Add("SetSampleRate " + std::to_string(layoutId) + " " + std::to_string(rateIndex));
    return sampleRateResult;
}

void FakeOwner::SetStreaming(ULONG mode)
{
    log.Add("SetStreaming " + std::to_string(mode));
}

void FakeClient::FormatChanged(const StreamLayout& layout)
{
    log.Add("FormatChanged " + std::to_string(layout.LayoutId));
}

LONG FakeClient::Process(ULONG layoutId, const BYTE* const* groupBuffers, ULONG frames, ULONG position, ULONG flags)
{
    cycles.push_back({layoutId, frames, position, flags});
    if (recordSecondGroup)
    {
        // Needs a layout with at least two input groups, the second in stereo 32-bit samples;
        // otherwise this reads a wrong or absent buffer. Hence recording is off by default.
        const auto* samples = reinterpret_cast<const int32_t*>(groupBuffers[1]);
        secondGroup.insert(secondGroup.end(), samples, samples + frames * 2);
    }
    return answer;
}

void FakeClient::RateChanged(ULONG layoutId, ULONG rate)
{
    log.Add("RateChanged " + std::to_string(layoutId) + " " + std::to_string(rate));
}

void FakeClient::StateChanged(ULONG state)
{
    log.Add("StateChanged " + std::to_string(state));
}

void WaveOwner::BufferFull(WaveStream* stream)
{
    log.Add("BufferFull");
    // Calling an empty std::function throws, so a test that sets no reaction gets the log entry
    // alone.
    if (onBufferFull)
        onBufferFull(stream);
}

HRESULT WaveOwner::LayoutChanged(WaveStream* stream, ULONG layoutId)
{
    log.Add("LayoutChanged " + std::to_string(layoutId));
    if (onLayoutChanged)
        onLayoutChanged(stream);
    return S_OK;
}

void WaveOwner::Notify(WaveStream*, ULONG code)
{
    log.Add("Notify " + std::to_string(code));
}

void BufferOwner::BufferDone(BufferClient* client)
{
    log.Add("BufferDone");
    if (onBufferDone)
        onBufferDone(client);
}

HRESULT BufferOwner::LayoutChanged(BufferClient* client, ULONG layoutId)
{
    log.Add("LayoutChanged " + std::to_string(layoutId));
    if (onLayoutChanged)
        onLayoutChanged(client);
    return S_OK;
}

void BufferOwner::Notify(BufferClient*, ULONG code)
{
    log.Add("Notify " + std::to_string(code));
}

void BufferOwner::StateChanged(ULONG state)
{
    log.Add("StateChanged " + std::to_string(state));
}

// Adding 1 keeps the first sample from being 0: frame 0 channel 0 gives 256, frame 3 channel 1
// gives 2048. As a multiple of 256 it can be halved exactly, which lets a test recover the frame
// number after mixing at half gain.
int32_t CapturedSample(ULONG frame, ULONG channel)
{
    return static_cast<int32_t>((frame * 2 + channel + 1) * 256);
}

// The negative sign keeps these apart from captured samples: frame 1 channel 1 gives -64.
int32_t PlayedSample(ULONG frame, ULONG channel)
{
    return -static_cast<int32_t>((frame * 2 + channel + 1) * 16);
}

// Keeps a reference to the engine, which must outlive this object because the destructor may still
// call it.
TransportDouble::TransportDouble(AudioEngine& engine, ULONG rate, ULONG inFlight, bool forceCopy)
    : mEngine(engine), mRate(rate), mInFlight(inFlight), mForceCopy(forceCopy)
{
}

// Subtracts two rounded-down running totals, so rounding never accumulates: at 44100 Hz,
// millisecond 9 gives 441 - 396 = 45 frames. The 64-bit product keeps long runs from overflowing.
ULONG TransportDouble::FramesOfMillisecond(ULONG millisecond) const
{
    // 44100 Hz: 44 frames, and 45 in every tenth millisecond.
    return static_cast<ULONG>((ULONGLONG(millisecond) + 1) * mRate / 1000 - ULONGLONG(millisecond) * mRate / 1000);
}

void TransportDouble::Start()
{
    // The engine is prepared before the first buffers are requested. The millisecond counter is
    // not reset, so cycle numbers keep rising across restarts.
    mEngine.PrepareStart(true);
    mRunning = true;
    mTransfers.clear();
    for (ULONG i = 0; i < mInFlight; ++i)
        Queue();
}

void TransportDouble::Queue()
{
    const ULONG millisecond = mNextMillisecond++;
    Transfer transfer;
    transfer.cycleId = 1000 + millisecond; // the bus frame the transfer is scheduled for
    transfer.frames = FramesOfMillisecond(millisecond);
    // The filler differs from silence, so a buffer the engine left unwritten shows up in the
    // played samples.
    transfer.buffer.assign(transfer.frames * FrameBytes, 0xEE);
    BYTE* address = transfer.buffer.data();
    const KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    // The last two arguments describe the preceding transfer, by cycle number and length; the very
    // first call passes 999 and 0.
    mEngine.AcquireCycleBuffer(transfer.cycleId, transfer.frames, 0, &address, mForceCopy, transfer.cycleId - 1,
                               mLastQueuedFrames);
    KeLowerIrql(old);
    transfer.source = address;
    mLastQueuedFrames = transfer.frames;
    mTransfers.push_back(std::move(transfer));
}

LONG TransportDouble::Step()
{
    // Needs a queued transfer, so Start must have run with a nonzero inFlight.
    Transfer done = std::move(mTransfers.front());
    mTransfers.pop_front();
    // The bytes leave for the device now; the engine may have pointed into its ring (the
    // deque moved the vector, whose heap block stays where it was).
    const size_t samples = done.frames * Channels;
    const size_t first = played.size();
    // The new samples start at zero, so a transfer for which the engine returned no address plays
    // as silence.
    played.resize(first + samples);
    if (done.source)
        std::memcpy(&played[first], done.source, samples * sizeof(int32_t));

    mInput.resize(samples);
    for (ULONG f = 0; f < done.frames; ++f)
        for (ULONG c = 0; c < Channels; ++c)
            mInput[f * Channels + c] = CapturedSample(capturedFrames + f, c);
    capturedFrames += done.frames;
    const BYTE* groups[] = {reinterpret_cast<const BYTE*>(mInput.data())};

    const KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    // Passes the transport's own buffer even if the engine answered with a ring address. It comes
    // before the buffer is freed at the end of this step, since the engine may write later mixes
    // into a copy it still tracks.
    mEngine.ReleaseCycleBuffer(done.cycleId, done.frames, 0, done.buffer.data());
    const LONG answer = mEngine.ProcessCycle(done.cycleId, groups, done.frames, 0, done.frames, extraOffset);
    KeLowerIrql(old);
    ++cycles;
    // Replaces the completed transfer, which keeps the number in flight constant.
    Queue();
    return answer;
}

void TransportDouble::Stop()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit Stop.
    if (!mRunning)
        return;
    mRunning = false;
    // Every pending buffer is released before clear frees its memory.
    for (Transfer& transfer : mTransfers)
        mEngine.ReleaseCycleBuffer(transfer.cycleId, transfer.frames, 0, transfer.buffer.data());
    mTransfers.clear();
    mEngine.StreamingStopped(0);
}
}
