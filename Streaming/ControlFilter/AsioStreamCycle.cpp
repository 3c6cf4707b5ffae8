// The per-period side of an ASIO client's stream: each engine period lands at the input
// period pointers (BufferFull, from the hub's cycle), playback periods go out of the half the
// host released, half events wake the host, and OutputReady gives a half back. Halves larger
// than a period are split into a power-of-two number of periods.
#include "Streaming/ControlFilter/AsioStreamClient.h"

#include "Platform/Kernel/Trace.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Engine/StreamHub.h"

namespace
{
constexpr ULONG kBytesPerSample = 4;
constexpr KPRIORITY kHalfEventBoost = 8;
}

void AsioStreamClient::RecomputePeriodsLocked()
{
    // A period carries at most what the layout allows in one piece.
    const ULONG most = mLayout.LayoutId == kNoLayoutId ? 0 : mLayout.SafetyMarginFrames;
    ULONG size = OwnBufferSize();
    ULONG periods = 1;
    if (most && size)
        while (size > most)
        {
            size >>= 1;
            periods <<= 1;
        }
    // Never a period of less than one frame.
    while (periods > 1 && mFramesPerHalf / periods == 0)
        periods >>= 1;
    mPeriods = periods;
    mInputPeriod = periods - 1;
}

void AsioStreamClient::ComputeInputPointersLocked()
{
    const ULONG offset = mFramesPerHalf / mPeriods * mInputPeriod * kBytesPerSample;
    for (ULONG channel = 0; channel < MaxStreamingChannels; ++channel)
    {
        BYTE* base = mHalfBase[0][channel][mInputHalf];
        mInputPointers[channel] = base ? base + offset : nullptr;
    }
}

void AsioStreamClient::ComputeOutputPointersLocked()
{
    const ULONG offset = mFramesPerHalf / mPeriods * mOutputPeriod * kBytesPerSample;
    for (ULONG channel = 0; channel < MaxStreamingChannels; ++channel)
    {
        BYTE* base = mHalfBase[1][channel][mOutputHalf];
        mOutputPointers[channel] = base ? base + offset : nullptr;
    }
}

void AsioStreamClient::PlayPeriodLocked(bool silent)
{
    // A delivery that fails (late, or the stream halting) is reported through Notify; the
    // half moves on either way so that playback keeps its place.
    (void)mStream->Deliver(silent ? nullptr : mOutputPointers);
    if (++mOutputPeriod == mPeriods)
    {
        mOutputReady[mOutputHalf] = 0;
        mOutputPeriod = 0;
        mOutputHalf ^= 1;
    }
    ComputeOutputPointersLocked();
}

void AsioStreamClient::BufferFull(WaveStream* stream)
{
    // Frames the device captured past this period while the host held the half after it: the
    // period's playback is due that long ago.
    const ULONG behind = stream->Available();
    bool submit = false;
    bool late = false;
    {
        SpinLockGuard guard(mStreamLock);
        if (stream != mStream || !IsStreaming())
            return;
        mSamplePosition += mFramesPerHalf / mPeriods;
        bool completed = false;
        if (++mInputPeriod == mPeriods)
        {
            mInputState[mInputHalf] = HalfComplete;
            mHalfEnd[mInputHalf] = mSamplePosition;
            mInputPeriod = 0;
            mInputHalf ^= 1;
            completed = true;
        }
        ComputeInputPointersLocked();

        if (mFirstPeriod)
        {
            // Playback starts one buffer ahead of where the stream was placed.
            Hub()->AdvancePosition(mStream, mFramesPerHalf / mPeriods);
            mFirstPeriod = false;
        }
        // The period's playback, when the host gave its half back: from where the stream is
        // placed for it, or as silence when the device has gone on so far past it (its capture
        // waited for the host) that the place may lie further behind the output than the
        // output's margin: mixed there, it would land round the ring on another period's place.
        if (mOutputReady[mOutputHalf])
        {
            late = behind > mLayout.SafetyMarginFrames;
            PlayPeriodLocked(late);
        }
        else
        {
            // The host has not given this half back yet: it goes out late, or not at all.
            TraceRecord(TraceStage::OutputLate, mOutputHalf);
            ++mPendingOutput;
        }

        // Half 0 complete sets the event registered second, half 1 the one registered first.
        if (completed)
            if (PKEVENT event = mHalfEvents[mInputHalf])
            {
                KeSetEvent(event, kHalfEventBoost, FALSE);
                TraceRecord(TraceStage::HalfEvent, mInputHalf);
            }

        // Capture pauses while the host still holds the half that comes next.
        if (mInputState[mInputHalf] != HalfComplete)
        {
            mInputState[mInputHalf] = HalfFilling;
            submit = true;
        }
    }
    if (late)
        SetStatusFlags(StreamStatusPlaybackLate);
    // Outside the lock: a stream whose ring already holds a period calls back at once.
    if (submit)
        mStream->SetBuffer(mInputPointers, 0);
}

NTSTATUS AsioStreamClient::OutputReady()
{
    // A power-down stops the device's streams under the running stream, which goes on at the
    // resume: a half the host gives back meanwhile is released as at any other time. Dropped,
    // capture would wait for it, and the host's next answer would release it in its stead: the
    // two would stay a half apart for good.
    if (!mDevice || (!mDevice->IsStarted() && mDevice->State() != PoweredDown) || !mDevice->Hardware() || !mStream ||
        !IsStreaming())
        return STATUS_UNSUCCESSFUL;
    ULONG half;
    {
        SpinLockGuard guard(mStreamLock);
        mOutputToggle ^= 1;
        half = mOutputToggle;
    }

    // The clock as its watch last saw it: asking the device would hold every half up.
    switch (static_cast<AudioDeviceBase*>(mDevice->Hardware())->GetClockStatus())
    {
    case ClockStatusNoValidClock:
        SetStatusFlags(StreamStatusNoValidClock);
        break;
    case ClockStatusOtherRate:
        SetStatusFlags(StreamStatusClockOtherRate);
        break;
    default:
        break;
    }
    // Any waiting flag sends the host to StreamStatus; the half is released all the same.
    const NTSTATUS status = __atomic_load_n(&mStatusFlags, __ATOMIC_ACQUIRE) ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;

    bool submit = false;
    bool dropped = false;
    {
        SpinLockGuard guard(mStreamLock);
        mOutputReady[half] = 1;
        // The periods the device went past while the host held the half go out at their places
        // when there is still time for them (the output mixes a period that came too late for
        // it as nothing); those the device is further past than the output's margin, as
        // silence: their places are each a period later than the one before, and the oldest is
        // as far back as the periods after it and the frames captured since the last of them.
        const ULONG since = mStream->FramesSinceBufferEnd();
        const ULONG period = mFramesPerHalf / mPeriods;
        while (mOutputReady[mOutputHalf] && mPendingOutput)
        {
            const ULONGLONG behind = ULONGLONG{mPendingOutput - 1} * period + since;
            const bool silent = behind > mLayout.SafetyMarginFrames;
            dropped = dropped || silent;
            PlayPeriodLocked(silent);
            --mPendingOutput;
        }
        mInputState[half] = HalfReleased;
        // Capture paused on the half just released: it goes on now. A half still being
        // filled, or one that the cycle is about to hand over, is left alone.
        if (mInputState[mInputHalf] == HalfReleased && !mStream->BufferIncomplete())
        {
            mInputState[mInputHalf] = HalfFilling;
            submit = true;
        }
    }
    if (dropped)
        SetStatusFlags(StreamStatusPlaybackLate);
    if (submit)
        mStream->SetBuffer(mInputPointers, 0);
    return status;
}

void AsioStreamClient::Notify(WaveStream* stream, ULONG code)
{
    if (code & kCycleDiscontinuity)
    {
        // The device's frames broke off: the hub placed the stream anew and its capture period
        // starts again. Playback goes on a buffer ahead of the new place, as after a run; what
        // the device had captured of the period counts in the position, and the host hears
        // that frames were lost both ways.
        const ULONG discarded = stream->TakeDiscarded();
        {
            SpinLockGuard guard(mStreamLock);
            if (stream == mStream)
            {
                mFirstPeriod = true;
                mSamplePosition += discarded;
            }
        }
        SetStatusFlags(StreamStatusPlaybackLate | StreamStatusCaptureOverrun);
    }
    code &= ~kCycleDiscontinuity;
    if (code)
        SetStatusFlags(code);
}
