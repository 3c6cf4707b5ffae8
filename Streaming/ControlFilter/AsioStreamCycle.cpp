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

void AsioStreamClient::WritePlaybackPeriodLocked()
{
    // A delivery that fails (late, or the stream halting) is reported through Notify; the
    // half moves on either way so that playback keeps its place.
    (void)mStream->Deliver(mOutputPointers);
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
    bool submit = false;
    {
        SpinLockGuard guard(mStreamLock);
        if (stream != mStream || !IsStreaming())
            return;
        mSamplePosition += mFramesPerHalf / mPeriods;
        bool completed = false;
        if (++mInputPeriod == mPeriods)
        {
            mInputState[mInputHalf] = HalfComplete;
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
        if (mOutputReady[mOutputHalf])
            WritePlaybackPeriodLocked();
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
    ULONG previous;
    ULONG half;
    {
        SpinLockGuard guard(mStreamLock);
        previous = mOutputToggle;
        mOutputToggle = previous ? 0 : 1;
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
    {
        SpinLockGuard guard(mStreamLock);
        mOutputReady[half] = 1;
        while (mOutputReady[mOutputHalf] && mPendingOutput)
        {
            WritePlaybackPeriodLocked();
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
    if (submit)
        mStream->SetBuffer(mInputPointers, 0);

    if (previous == 0 && __atomic_exchange_n(&mRestartPending, 0, __ATOMIC_ACQ_REL))
    {
        (void)Halt();
        (void)Run();
    }
    return status;
}

void AsioStreamClient::Notify(WaveStream*, ULONG code)
{
    // A discontinuity restarts the stream at the host's next OutputReady of half 1.
    if (code & kCycleDiscontinuity)
        __atomic_store_n(&mRestartPending, 1, __ATOMIC_RELEASE);
    else if (code)
        SetStatusFlags(code);
}
