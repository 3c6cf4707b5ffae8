#include "Streaming/WaveFilter/CapturePin.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Common/TimeBase.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Engine/StreamHub.h"

#include <cstring>

namespace
{
// What a clone of a capture frame carries: the bytes captured into it so far.
ULONG& FilledOf(PKSSTREAM_POINTER clone)
{
    return *static_cast<ULONG*>(clone->Context);
}

// Room left in the clone, in whole frames of `frameBytes`: a frame whose size is not a
// multiple of the frame size is never written past its end.
ULONG RoomOf(PKSSTREAM_POINTER clone, ULONG frameBytes)
{
    const ULONG left = clone->OffsetOut.Remaining - FilledOf(clone);
    return frameBytes ? left / frameBytes * frameBytes : 0;
}

LONGLONG Now100ns()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER ticks = KeQueryPerformanceCounter(&frequency);
    return static_cast<LONGLONG>(TicksTo100ns(frequency.QuadPart, ticks.QuadPart));
}
}

CapturePin::CapturePin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG firstChannel,
                       ULONG channelCount)
    : WavePin(pin, filter, device, firstChannel, channelCount, /*capture*/ true)
{
    KeInitializeTimer(&mTimer);
    KeInitializeDpc(&mTimerDpc, TimerTick, this);
}

CapturePin::~CapturePin()
{
    FreeHolding();
}

void CapturePin::TimerTick(PKDPC, PVOID context, PVOID, PVOID)
{
    KsPinAttemptProcessing(static_cast<CapturePin*>(context)->mPin, FALSE);
}

void CapturePin::ArmTimer(bool armed)
{
    if (armed == mTimerArmed)
        return;
    mTimerArmed = armed;
    if (armed)
    {
        LARGE_INTEGER due;
        due.QuadPart = -kIdlePollUnits;
        KeSetTimerEx(&mTimer, due, static_cast<LONG>(kIdlePollUnits / 10000), &mTimerDpc);
    }
    else
    {
        KeCancelTimer(&mTimer);
    }
}

void CapturePin::FreeHolding()
{
    if (mHolding)
        ExFreePoolWithTag(mHolding, kHoldingTag);
    mHolding = nullptr;
    mHoldingBytes = 0;
    mHeldBytes = 0;
}

HRESULT CapturePin::Configure()
{
    StreamHub* hub = Hub();
    if (!mStream || !Format() || !hub)
        return E_FAIL;
    hub->GetLayout(&mLayout);
    const ULONG period = HighestRate(mLayout) * 5 / 1000;
    const ULONG bytesPerSample = BytesPerSample();
    const ULONG channels = Format()->nChannels;
    HRESULT result = mStream->Configure(mLayout, period, bytesPerSample, channels, mFirstChannel);
    if (FAILED(result))
        return result;
    // Two periods of this very format: one being captured while the frames that did not fit
    // a frame yet wait.
    const ULONG needed = 2 * period * bytesPerSample * channels;
    BYTE* replaced = nullptr;
    {
        BYTE* larger = needed > mHoldingBytes
                           ? static_cast<BYTE*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, needed, kHoldingTag))
                           : nullptr;
        // A BufferFull of the stopped stream may still be on its way out: the buffer changes
        // under the lock it works in.
        SpinLockGuard guard(mStreamLock);
        if (larger)
        {
            replaced = mHolding;
            mHolding = larger;
            mHoldingBytes = needed;
        }
        mHeldBytes = 0;
        if (needed <= mHoldingBytes)
        {
            mPeriod = period;
            mFrameBytes = bytesPerSample * channels;
        }
    }
    if (replaced)
        ExFreePoolWithTag(replaced, kHoldingTag);
    return needed <= mHoldingBytes ? S_OK : E_OUTOFMEMORY;
}

PKSSTREAM_POINTER CapturePin::CloneLeadingEdge()
{
    PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED);
    PKSSTREAM_POINTER clone = nullptr;
    if (!edge || !NT_SUCCESS(KsStreamPointerClone(edge, nullptr, sizeof(ULONG), &clone)))
        return nullptr;
    FilledOf(clone) = 0;
    const ULONG size = edge->OffsetOut.Remaining;
    mWriteOffset += size;
    KsStreamPointerAdvanceOffsets(edge, 0, size, TRUE);
    return clone;
}

void CapturePin::CompleteFull(PKSSTREAM_POINTER clone)
{
    PKSSTREAM_HEADER header = clone->StreamHeader;
    header->DataUsed = FilledOf(clone);
    Stamp(header);
    mPlayOffset += FilledOf(clone);
    KsStreamPointerDelete(clone);
}

ULONG CapturePin::ChooseTarget()
{
    PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin);
    const ULONG room = clone ? RoomOf(clone, mFrameBytes) / mFrameBytes : 0;
    if (clone && mHeldBytes == 0 && room >= mPeriod)
    {
        mTargetDirect = true;
        mTarget[0] = clone->OffsetOut.Data + FilledOf(clone);
        mTargetFrames = room;
        return room;
    }
    // Frames that waited longer than a period for a frame to go to are lost to an overrun.
    if (mHeldBytes + mPeriod * mFrameBytes > mHoldingBytes)
    {
        mHeldBytes = 0;
        __atomic_or_fetch(&mStatusFlags, kNotifyCaptureOverflow, __ATOMIC_ACQ_REL);
    }
    mTargetDirect = false;
    mTarget[0] = mHolding + mHeldBytes;
    mTargetFrames = mPeriod;
    return mPeriod;
}

void CapturePin::BufferFull(WaveStream* stream)
{
    ULONG frames;
    {
        SpinLockGuard guard(mStreamLock);
        if (!IsStreaming() || stream != mStream)
            return;
        const ULONG captured = mTargetFrames * mFrameBytes;
        PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin);
        if (!mTargetDirect)
            mHeldBytes += captured;
        else if (clone)
            FilledOf(clone) += captured;
        for (;;)
        {
            clone = KsPinGetFirstCloneStreamPointer(mPin);
            if (!clone)
                clone = CloneLeadingEdge();
            if (!clone)
                break;
            ULONG room = RoomOf(clone, mFrameBytes);
            if (mHeldBytes && room)
            {
                const ULONG moved = mHeldBytes < room ? mHeldBytes : room;
                std::memcpy(clone->OffsetOut.Data + FilledOf(clone), mHolding, moved);
                FilledOf(clone) += moved;
                mHeldBytes -= moved;
                std::memmove(mHolding, mHolding + moved, mHeldBytes);
                room -= moved;
            }
            if (room)
                break;
            CompleteFull(clone);
        }
        frames = ChooseTarget();
        mLastPositionTime = Now100ns();
    }
    // The stream may hand over frames it kept at once, calling back here.
    stream->SetBuffer(mTarget, frames);
    KsPinAttemptProcessing(mPin, TRUE);
}

HRESULT CapturePin::LayoutChanged(WaveStream*, ULONG)
{
    if (!mStream || !Format())
        return E_FAIL;
    // The stream captures nothing until it is configured for the new layout, which the next
    // processing pass does (it cannot be done under the hub's locks).
    __atomic_store_n(&mReconfigure, 1, __ATOMIC_RELEASE);
    __atomic_store_n(&mRestart, 1, __ATOMIC_RELEASE);
    KsPinAttemptProcessing(mPin, TRUE);
    return S_OK;
}

void CapturePin::Notify(WaveStream*, ULONG code)
{
    if (code & kRestartCode)
        __atomic_store_n(&mRestart, 1, __ATOMIC_RELEASE);
    __atomic_or_fetch(&mStatusFlags, code & ~kRestartCode, __ATOMIC_ACQ_REL);
}

NTSTATUS CapturePin::StartStream()
{
    StreamHub* hub = Hub();
    ULONG frames;
    {
        SpinLockGuard guard(mStreamLock);
        mHeldBytes = 0; // what waited belongs to the stream that stopped
        if (!KsPinGetFirstCloneStreamPointer(mPin) || !mHolding)
            return STATUS_SUCCESS;
        frames = ChooseTarget();
    }
    if (!hub || FAILED(mStream->SetBuffer(mTarget, frames)))
        return STATUS_UNSUCCESSFUL;
    // Marked first: the hub calls BufferFull as soon as it runs the stream.
    SetStreaming(true);
    if (FAILED(hub->SetStreamRunning(mStream, /*run*/ true)))
    {
        SetStreaming(false);
        return STATUS_UNSUCCESSFUL;
    }
    if (mDevice)
        mDevice->NotifyFormatChangeFromPin(/*expectedRunning*/ true, KsPinGetParentFilter(mPin));
    return STATUS_SUCCESS;
}

void CapturePin::StopStream()
{
    if (!mStream || !IsStreaming())
        return;
    SetStreaming(false);
    if (StreamHub* hub = Hub())
        hub->SetStreamRunning(mStream, /*run*/ false);
}

NTSTATUS CapturePin::Process()
{
    if (mDevice)
    {
        const DeviceState state = mDevice->State();
        if (state != NotStarted && (state != Started || mDevice->IsRebuildPending()))
            return STATUS_DEVICE_NOT_CONNECTED;
    }
    if (State() != KSSTATE_RUN || !mStream)
        return STATUS_PENDING;
    if (__atomic_exchange_n(&mRestart, 0, __ATOMIC_ACQ_REL))
    {
        StopStream();
        if (__atomic_exchange_n(&mReconfigure, 0, __ATOMIC_ACQ_REL))
            Configure();
    }
    NTSTATUS result = STATUS_SUCCESS;
    bool start = false;
    {
        SpinLockGuard guard(mStreamLock);
        ArmTimer(!KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED));
        while (PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED))
        {
            if (!edge->OffsetOut.Data || edge->OffsetOut.Remaining == 0)
            {
                // Nothing can be captured into it: it goes back empty.
                edge->StreamHeader->DataUsed = 0;
                KsStreamPointerAdvanceOffsets(edge, 0, edge->OffsetOut.Remaining, TRUE);
                result = STATUS_UNSUCCESSFUL;
                break;
            }
            if (!CloneLeadingEdge())
                break;
            if (!IsStreaming())
            {
                start = true;
                break;
            }
        }
        if (!IsStreaming() && KsPinGetFirstCloneStreamPointer(mPin))
            start = true;
    }
    if (start && NT_SUCCESS(result))
        result = StartStream();
    return result;
}

void CapturePin::ReleaseFrames()
{
    StopStream();
    const NTSTATUS status = ReleaseStatus();
    SpinLockGuard guard(mStreamLock);
    ArmTimer(false);
    while (PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin))
    {
        clone->StreamHeader->DataUsed = 0; // what it had captured is dropped
        CompleteClone(clone, status);
    }
    mHeldBytes = 0;
}

NTSTATUS CapturePin::SetDeviceState(KSSTATE to, KSSTATE from)
{
    ExchangeState(to);
    StreamHub* hub = Hub();
    switch (to)
    {
    case KSSTATE_STOP:
        Reset();
        if (mStream)
        {
            ReleaseClock();
            hub->DestroyWaveStream(mStream);
            mStream = nullptr;
        }
        return STATUS_SUCCESS;
    case KSSTATE_ACQUIRE:
        if (from == KSSTATE_STOP)
        {
            TakeClock();
            mStream = hub ? hub->CreateWaveStream(this) : nullptr;
            if (!mStream)
            {
                ReleaseClock();
                ExchangeState(from);
                return STATUS_INSUFFICIENT_RESOURCES;
            }
            Configure();
        }
        return STATUS_SUCCESS;
    case KSSTATE_PAUSE:
        if (from == KSSTATE_RUN)
        {
            const bool wasStreaming = IsStreaming();
            StopStream();
            if (wasStreaming && mDevice)
                mDevice->NotifyFormatChangeFromPin(/*expectedRunning*/ false, KsPinGetParentFilter(mPin));
        }
        ReleaseFrames();
        return STATUS_SUCCESS;
    case KSSTATE_RUN:
    {
        // A capture records at the device's rate: the pin takes it, as a render pin does, or
        // does not run while another stream holds another rate.
        StreamLayout layout;
        NTSTATUS status = TakeFormatRate(&layout);
        KsPinAttemptProcessing(mPin, TRUE);
        if (!NT_SUCCESS(status))
            ExchangeState(from);
        return status;
    }
    }
    return STATUS_SUCCESS;
}

void CapturePin::Close()
{
    ReleaseFrames();
    if (mStream)
    {
        Hub()->DestroyWaveStream(mStream);
        mStream = nullptr;
    }
    ReleaseClock();
    KeCancelTimer(&mTimer);
    KeFlushQueuedDpcs();
    FreeHolding();
    WavePin::Close();
}
