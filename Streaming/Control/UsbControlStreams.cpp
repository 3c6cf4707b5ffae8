// The audio streams of the USB control layer: stream requests, the rate written to the
// device's clock, and the transport's callbacks that drive the audio engine.
#include "Streaming/Control/UsbControl.h"

#include "Platform/Kernel/Trace.h"

namespace
{
constexpr LONGLONG kMinimumRunTime = 101 * 10000LL; // 100 ns: a stop sooner than this is refused
constexpr NTSTATUS kStartAfterRateWrite = 0x60000001;

LONGLONG Now()
{
    return static_cast<LONGLONG>(KeQueryInterruptTime());
}

// The number of input groups that carry the device's captured channels (the groups after
// them carry the output back and are filled by the engine).
ULONG CaptureGroupCount(const StreamLayout& layout)
{
    ULONG groups = 0;
    for (ULONG first = 0; groups < layout.InputGroupCount && first < layout.InputChannelsBeforeLoopback; ++groups)
        first += layout.InputGroups[groups].ChannelCount;
    return groups;
}

// The bytes of a frame that the layout's group `lane` of one direction carries; 0 where the
// layout has no such group.
ULONG LaneFrameBytes(const StreamLayout& layout, bool capture, ULONG lane)
{
    ULONG groups = capture ? CaptureGroupCount(layout) : layout.OutputGroupCount;
    const ChannelGroup* group = capture ? layout.InputGroups : layout.OutputGroups;
    return lane < groups ? GroupBytesPerFrame(group[lane]) : 0;
}

void PlaybackFill(PVOID engine, ULONG startFrame, ULONG frames, ULONG lane, PUCHAR* buffer, ULONG previousStart,
                  ULONG previousFrames)
{
    static_cast<AudioEngine*>(engine)->AcquireCycleBuffer(startFrame, frames, lane, buffer, /*forceCopy*/ false,
                                                          previousStart, previousFrames);
}

void PlaybackDone(PVOID engine, ULONG startFrame, ULONG frames, ULONG lane, PUCHAR buffer)
{
    static_cast<AudioEngine*>(engine)->ReleaseCycleBuffer(startFrame, frames, lane, buffer);
}
}

NTSTATUS UsbControl::CheckStreams(const StreamLayout& layout)
{
    IsochStreamFormat formats[UsbTransport::kMaxStreams];
    ULONG count = mTransport.StreamFormats(formats, UsbTransport::kMaxStreams);
    if (!count)
        return STATUS_SUCCESS;
    // The engine moves each stream's frames as its channel group lays them out: a device
    // whose descriptors say otherwise would have it read and write past the frames it sent.
    for (ULONG i = 0; i < count; ++i)
    {
        const IsochStreamFormat& format = formats[i];
        ULONG expected = LaneFrameBytes(layout, format.Capture, format.Lane);
        if (format.FrameBytes == expected)
            continue;
        DbgPrint("UsbControl: endpoint 0x%02X moves frames of %u channels of %u bytes; the device's layout moves "
                 "frames of %u bytes there\n",
                 format.Endpoint, format.Channels, format.BytesPerSample, expected);
        return STATUS_DEVICE_DATA_ERROR;
    }
    if (!ClockSources().RateClock)
    {
        DbgPrint("UsbControl: the device has no clock source entity: its rate can be neither set nor read\n");
        return STATUS_DEVICE_DATA_ERROR;
    }
    for (ULONG i = 0; i < layout.RateCount; ++i)
        if (mTransport.CarriesRate(layout.Rates[i]))
            return STATUS_SUCCESS;
    DbgPrint("UsbControl: the device's streams carry none of its rates\n");
    return STATUS_DEVICE_DATA_ERROR;
}

bool UsbControl::CanTakeRate(ULONG rate)
{
    return ClockSources().RateClock && mTransport.CarriesRate(rate);
}

ULONG UsbControl::AdoptDeviceRate()
{
    LockControl();
    ULONG rate = 0;
    if (IsOpened() && NT_SUCCESS(mTransport.ReadClockRate(&rate)) && rate)
    {
        mTransport.TakeClockRate(rate);
        mForceRateWrite = 0;
    }
    UnlockControl();
    return rate;
}

void UsbControl::SetStreamLayout(const StreamLayout& layout)
{
    if (layout.LayoutId == mLayout.LayoutId)
        return;
    if (IsOpened())
        RequestStreamState(StreamStop, /*force*/ false);
    mLayout = layout;
    // Without the tables a layout of several capture streams hands over nothing.
    mCapture.Configure(CaptureGroupCount(layout), layout.InputGroupCount);
}

LONG UsbControl::SetSampleRate(ULONG layoutId, ULONG rateIndex)
{
    if (layoutId != mLayout.LayoutId)
        return STATUS_UNSUCCESSFUL;
    if (KeGetCurrentIrql() > PASSIVE_LEVEL)
    {
        Defer(RequestKind::SampleRate, layoutId, rateIndex);
        return STATUS_SUCCESS;
    }
    LockControl();
    NTSTATUS status = SetSampleRateLocked(rateIndex);
    UnlockControl();
    return status;
}

NTSTATUS UsbControl::SetSampleRateLocked(ULONG rateIndex)
{
    if (!IsOpened() || mOwner->IsExternalClock() || rateIndex >= mLayout.RateCount)
        return STATUS_SUCCESS;
    ULONG rate = mLayout.Rates[rateIndex];
    if (rate == mTransport.NominalRate() && !mForceRateWrite)
        return STATUS_SUCCESS;
    NTSTATUS status = mTransport.SetSampleRate(rate, /*force*/ true);
    if (!NT_SUCCESS(status))
        return status; // written again next time
    mTransport.SetClockSelector(0);
    mForceRateWrite = 0;
    return status;
}

void UsbControl::SetStreaming(ULONG mode)
{
    if (KeGetCurrentIrql() > PASSIVE_LEVEL)
    {
        Defer(RequestKind::Streaming, mode, 0);
        return;
    }
    if (!mode)
        RequestStreamState(StreamStop, /*force*/ false);
    else if (!IsStreaming())
        RequestStreamState(StreamStart, /*force*/ false);
}

LONG UsbControl::RequestStreamStateLocked(ULONG mode, bool force)
{
    if (!IsOpened())
        return StreamRequestFailed;
    if (!IsStreaming())
        return mode == StreamStart ? StartLocked(false) : StreamRequestNothingToDo;
    switch (mode)
    {
    case StreamStart:
        mLastStartTime = Now();
        return StreamRequestNothingToDo;
    case StreamStop:
        if (Now() - mLastStartTime < kMinimumRunTime && !force)
            return StreamRequestTooSoon;
        StopStreams(force);
        // A forced stop (the device's) keeps the mark, so that opening again restarts them.
        if (!force)
            __atomic_store_n(&mStreaming, 0, __ATOMIC_RELEASE);
        return StreamRequestDone;
    default:
        StopStreams(false);
        return StartLocked(true);
    }
}

LONG UsbControl::StartLocked(bool restart)
{
    if (mSuspended)
    {
        mResumePending = 1;
        return StreamRequestDone;
    }
    ULONG layoutId, index;
    mEngine.GetRate(&layoutId, &index);
    ULONG rate = index < mLayout.RateCount ? mLayout.Rates[index] : 0;
    ULONG offset = index < mLayout.RateCount ? mLayout.PositionOffsets[index] : 0;
    NTSTATUS status = StartStreams(rate, offset, restart);
    // Not running (yet): a start queued behind a rate write must find the streams stopped.
    __atomic_store_n(&mStreaming, status == STATUS_SUCCESS ? 1 : 0, __ATOMIC_RELEASE);
    if (status == kStartAfterRateWrite)
        return StreamRequestQueued;
    if (!NT_SUCCESS(status))
        return StreamRequestFailed;
    mLastStartTime = Now();
    return StreamRequestDone;
}

NTSTATUS UsbControl::StartStreams(ULONG rate, ULONG positionOffset, bool restart)
{
    if (!IsOpened())
        return E_FAIL;
    if (mTransport.StreamsRunning())
        return STATUS_SUCCESS;
    mEngine.PrepareStart(restart);
    if (mOwner->IsExternalClock())
    {
        // The external clock sets the device's rate (the engine follows it): there is nothing
        // to write, and a start that waited for a write would wait for ever.
        mTransport.TakeClockRate(rate);
    }
    else if (rate != mTransport.NominalRate() || mForceRateWrite)
    {
        ULONG layoutId, index;
        mEngine.GetRate(&layoutId, &index);
        NTSTATUS status = SetSampleRateLocked(index);
        if (!NT_SUCCESS(status))
        {
            mEngine.StreamingStopped(0);
            return status;
        }
        // The device takes a moment after a new rate: the streams start from the queue.
        InterlockedExchange(&mStartQueued, 1);
        if (!Defer(RequestKind::Stream, StreamStart, 0))
        {
            InterlockedExchange(&mStartQueued, 0);
            mEngine.StreamingStopped(0);
            return STATUS_UNSUCCESSFUL;
        }
        return kStartAfterRateWrite;
    }
    mPositionOffset = positionOffset;
    IsochCallbacks callbacks{};
    callbacks.PlaybackFill = PlaybackFill;
    callbacks.PlaybackDone = PlaybackDone;
    callbacks.PlaybackContext = &mEngine;
    callbacks.CaptureData = OnCapture;
    callbacks.CaptureContext = this;
    callbacks.StreamError = OnStreamError;
    callbacks.ErrorContext = this;
    NTSTATUS status = mTransport.StartStreams(callbacks, mOwner->StreamStartOption());
    if (!NT_SUCCESS(status))
    {
        mTransport.StopStreams();
        mEngine.StreamingStopped(0);
    }
    return status;
}

void UsbControl::StopStreams(bool force)
{
    mTransport.StopStreams();
    mEngine.StreamingStopped(force ? 1 : 0);
    if (!force)
        SaveSafetyValue();
}

void UsbControl::OnCapture(PVOID context, ULONG startFrame, ULONG frames, ULONG group, const UCHAR* data, ULONG flags,
                           ULONG sentFrames, LONG safetyLag)
{
    auto* self = static_cast<UsbControl*>(context);
    if (InterlockedExchange(&self->mFlagNextCapture, 0))
        flags |= kCycleDiscontinuity;
    // Clients write further ahead when the bus has shown that it comes late.
    ULONG extra = self->mPositionOffset * static_cast<ULONG>(safetyLag > 0 ? safetyLag : 0);
    const BYTE* table[CaptureAssembler::kMaxEntries] = {data};
    if (self->mCapture.Groups() >= 2 && !self->mCapture.Add(startFrame, group, data, flags, table, &flags))
        return; // the cycle's other groups are still to come
    LONG answer = self->mEngine.ProcessCycle(startFrame, table, frames, flags, sentFrames, extra);
    TraceRecord(TraceStage::EngineCycle, static_cast<ULONG>(safetyLag));
    if (answer < 0)
        self->RequestStreamState(StreamStop, /*force*/ false); // nobody needs the streams
    else
        self->mTransport.CaptureArrived();
}

void UsbControl::OnStreamError(PVOID context)
{
    static_cast<UsbControl*>(context)->RequestStreamState(StreamRestart, /*force*/ false);
}
