/*
 * Plays a KS pin's frames by handing pieces of the leading-edge frame to a buffer client of the
 * stream hub. Process starts the pump, and BufferDone keeps it going as each piece completes. One
 * piece at most is outstanding, and a nonzero mPendingBytes marks it. The write offset counts
 * bytes handed over, the play offset bytes finished. Layout changes and pauses only set flags,
 * which the next Process in the run state acts on.
 */
#include "Streaming/WaveFilter/RenderPin.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Engine/StreamHub.h"

namespace
{
constexpr ULONG kClientFrames = 64;
constexpr ULONG kDefaultHandOverFrames = 512;
constexpr HRESULT kLateBuffer = -2; // the hub dropped the buffer as too late: it is done with
}

RenderPin::RenderPin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG firstChannel, ULONG channelCount,
                     bool spdifPin)
    : WavePin(pin, filter, device, firstChannel, channelCount, /*capture*/ false), mSpdifPin(spdifPin)
{
}

void RenderPin::SetFirstChannel(ULONG channel)
{
    WavePin::SetFirstChannel(channel);
    if (mClient)
        mClient->SetFirstRow(channel);
}

HRESULT RenderPin::Configure()
{
    StreamHub* hub = Hub();
    if (!mClient || !Format() || !hub)
        return E_FAIL;
    // The S/PDIF pin takes the output only while nothing else streams.
    if (mSpdifPin && mDevice && mDevice->IsBusy())
        return E_FAIL;
    hub->GetLayout(&mLayout);
    return mClient->Configure(mLayout, kClientFrames, BytesPerSample(), Format()->nChannels, mFirstChannel);
}

// Ends the outstanding piece: the frame moves on by its bytes, and they count as played. With
// nothing pending it does nothing, so a completion that arrives after StopClient took the piece
// back skips no data.
void RenderPin::FinishHandOver()
{
    SpinLockGuard guard(mStreamLock);
    if (!mPendingBytes)
        return;
    if (PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED))
        KsStreamPointerAdvanceOffsets(edge, mPendingBytes, 0, FALSE);
    mPlayOffset += mPendingBytes;
    mPendingBytes = 0;
}

// Hands over pieces until one stays pending, no frame waits or a call fails. With 4-byte blocks
// and a limit of 512 frames, 4098 bytes go out as two pieces of 2048 bytes, and the last 2 bytes
// are dropped.
NTSTATUS RenderPin::Pump()
{
    StreamHub* hub = Hub();
    const ULONG block = BlockAlign();
    const ULONG most = mLayout.SafetyMarginFrames ? mLayout.SafetyMarginFrames : kDefaultHandOverFrames;
    if (!hub || !block)
        return STATUS_UNSUCCESSFUL;
    for (;;)
    {
        ULONG frames;
        {
            SpinLockGuard guard(mStreamLock);
            if (mPendingBytes)
                return STATUS_PENDING;
            PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED);
            if (!edge)
                return STATUS_SUCCESS;
            const ULONG whole = edge->OffsetIn.Data ? edge->OffsetIn.Remaining / block : 0;
            if (whole == 0)
            {
                // An empty frame, or the tail of one that holds less than a whole sample frame:
                // it is done with, and nothing is read past its end.
                KsStreamPointerAdvanceOffsets(edge, edge->OffsetIn.Remaining, 0, TRUE);
                continue;
            }
            frames = whole < most ? whole : most;
            mSource[0] = edge->OffsetIn.Data;
            // Set before the lock is released, so that a second Pump, from Process or BufferDone,
            // sees the piece and backs off.
            mPendingBytes = frames * block;
            mWriteOffset += mPendingBytes;
        }
        // The client and the hub are called without mStreamLock, because BufferDone takes that
        // lock through FinishHandOver.
        HRESULT result = mClient->SetBuffers(mSource, frames);
        if (SUCCEEDED(result))
        {
            SetStreaming(true);
            result = hub->SubmitBufferClient(mClient);
        }
        // The hub keeps the piece. mPendingBytes stays set until BufferDone finishes it and pumps
        // the next one.
        if (result == E_PENDING)
            return STATUS_PENDING;
        if (FAILED(result) && result != kLateBuffer)
        {
            SpinLockGuard guard(mStreamLock);
            // The frame was not advanced, so taking the bytes off the write offset is enough for a
            // later Pump to offer them again.
            mWriteOffset -= mPendingBytes;
            mPendingBytes = 0;
            return STATUS_UNSUCCESSFUL;
        }
        FinishHandOver();
    }
}

void RenderPin::StopClient()
{
    SetStreaming(false);
    mRunningSeen = false;
    if (mClient)
        Hub()->StopBufferClient(mClient);
    // What was handed over and not taken is handed over again.
    SpinLockGuard guard(mStreamLock);
    mWriteOffset -= mPendingBytes;
    mPendingBytes = 0;
}

NTSTATUS RenderPin::Process()
{
    if (State() != KSSTATE_RUN || !mClient || !mDevice || !mDevice->IsStarted() ||
        (!mSpdifPin && mDevice->IsRebuildPending()))
        return STATUS_PENDING;
    // The exchange reads and clears the flag in one step, so a layout change that comes in during
    // Configure sets it again for the next pass. The client is stopped before it is configured.
    if (__atomic_exchange_n(&mReconfigure, 0, __ATOMIC_ACQ_REL))
    {
        StopClient();
        Configure();
    }
    if (mClient->TakeDiscontinuity())
        StopClient();
    if (__atomic_exchange_n(&mPause, 0, __ATOMIC_ACQ_REL))
        mClient->Reset();
    NTSTATUS status = Pump();
    // The device is told once per start: the flag stays set until StopClient or ReleaseFrames
    // clears it.
    if (!mRunningSeen && IsStreaming())
    {
        mRunningSeen = true;
        mDevice->NotifyFormatChangeFromPin(/*expectedRunning*/ true, KsPinGetParentFilter(mPin));
    }
    return status;
}

// Unlike StopClient, this gives up the outstanding piece: the write offset keeps its bytes, and
// the play offset jumps to it, so nothing counts as still queued.
void RenderPin::ReleaseFrames()
{
    SetStreaming(false);
    mRunningSeen = false;
    if (mClient)
        Hub()->StopBufferClient(mClient);
    SpinLockGuard guard(mStreamLock);
    mPendingBytes = 0;
    mPlayOffset = mWriteOffset;
}

void RenderPin::BufferDone(BufferClient* client)
{
    if (client != mClient)
        return;
    FinishHandOver();
    // A pin that has left the run state still finishes its piece but hands over no more.
    if (State() == KSSTATE_RUN)
        Pump();
}

HRESULT RenderPin::LayoutChanged(BufferClient*, ULONG)
{
    if (!mClient || !Format())
        return E_FAIL;
    // Process does the reconfiguring later, since only it stops the client first.
    __atomic_store_n(&mReconfigure, 1, __ATOMIC_RELEASE);
    KsPinAttemptProcessing(mPin, TRUE);
    return S_OK;
}

void RenderPin::Notify(BufferClient*, ULONG code)
{
    __atomic_or_fetch(&mStatusFlags, code, __ATOMIC_ACQ_REL);
}

void RenderPin::StateChanged(ULONG state)
{
    if (state == 1 && (!mDevice || mDevice->State() > Started))
        ReleaseFrames();
}

NTSTATUS RenderPin::SetDeviceState(KSSTATE to, KSSTATE from)
{
    ExchangeState(to);
    StreamHub* hub = Hub();
    switch (to)
    {
    case KSSTATE_STOP:
        Reset();
        if (mClient)
        {
            ReleaseClock();
            hub->DestroyBufferClient(mClient);
            mClient = nullptr;
        }
        return STATUS_SUCCESS;
    case KSSTATE_ACQUIRE:
        if (from == KSSTATE_STOP)
        {
            TakeClock();
            mClient = hub ? hub->CreateBufferClient(this) : nullptr;
            // A pause left over from an earlier client must not reset the new one.
            __atomic_store_n(&mPause, 0, __ATOMIC_RELEASE);
            // A client that cannot be configured, as on an S/PDIF pin while the device is busy, is
            // destroyed, and the clock and the previous state are put back.
            if (!mClient || FAILED(Configure()))
            {
                if (mClient)
                    hub->DestroyBufferClient(mClient);
                mClient = nullptr;
                ReleaseClock();
                ExchangeState(from);
                return STATUS_UNSUCCESSFUL;
            }
            return STATUS_SUCCESS;
        }
        // Coming down from pause or run, the client stays for the next run. StopClient goes first,
        // so the unplayed piece has left the write offset before ReleaseFrames evens out the two
        // offsets.
        StopClient();
        if (mDevice)
            mDevice->NotifyFormatChangeFromPin(/*expectedRunning*/ false, KsPinGetParentFilter(mPin));
        ReleaseFrames();
        return STATUS_SUCCESS;
    case KSSTATE_PAUSE:
        // Pausing does not stop the client here. The flag makes the first Process after the return
        // to run reset it.
        if (from == KSSTATE_RUN)
            __atomic_store_n(&mPause, 1, __ATOMIC_RELEASE);
        return STATUS_SUCCESS;
    case KSSTATE_RUN:
    {
        NTSTATUS status = TakeFormatRate(&mLayout);
        KsPinAttemptProcessing(mPin, TRUE);
        // When the rate is refused, the state stored at the top is taken back.
        if (!NT_SUCCESS(status))
            ExchangeState(from);
        return status;
    }
    }
    return STATUS_SUCCESS;
}
