// What the isochronous completions hand over: captured frames made contiguous (with silence
// of the expected length where the device's packets were bad), the device's measured rate,
// and the playback buffers given back.
#include "Streaming/Usb/UsbTransport.h"

#include "Streaming/Common/SpinLockGuard.h"

namespace
{
constexpr ULONG kMaxRingEntries = 1023;
constexpr ULONG kMinEntriesToMeasure = 16;
constexpr ULONG kPlausibleDeviation = 2; // frames per millisecond off the measured rate
}

// The playback frames that left with the completed transfer's cycle.
ULONG UsbTransport::SentFramesOf(const IsochTransfer* transfer, LONG count)
{
    SpinLockGuard guard(mStreamsLock);
    const SlotSchedule& slot = mSchedule[transfer->Slot];
    return count > static_cast<LONG>(slot.Sequence) ? slot.Total : slot.PreviousTotal;
}

void UsbTransport::ProcessCapture(IsochTransfer* transfer, bool steady, ULONG sentFrames)
{
    StreamRecord* stream = transfer->Stream;
    URB_ISOCH_TRANSFER& urb = transfer->Urb->UrbIsochronousTransfer;
    PUCHAR data = stream->Buffers[transfer->Slot];
    ULONG frameBytes = stream->Info.Channels * stream->Info.BytesPerSample;
    ULONG perMs = stream->Info.PacketsPerMs;
    bool measures = stream->IsLeader && urb.NumberOfPackets && transfer->Countdown < 2;
    ULONG cursor = 0;
    ULONG total = 0;
    bool anyBad = false;
    bool entered = false;
    for (ULONG ms = 0; ms < transfer->MsCount; ++ms)
    {
        // The millisecond's good packets, moved together (never forward: each millisecond's
        // frames fit in its own packets).
        ULONG bytes = 0;
        bool bad = false;
        for (ULONG k = ms * perMs; k < (ms + 1) * perMs && k < urb.NumberOfPackets; ++k)
        {
            const USBD_ISO_PACKET_DESCRIPTOR& packet = urb.IsoPacket[k];
            if (!USBD_SUCCESS(packet.Status) || packet.Length == 0)
            {
                bad = true;
                continue;
            }
            RtlMoveMemory(data + cursor + bytes, data + packet.Offset, packet.Length);
            bytes += packet.Length;
        }
        ULONG frames = frameBytes ? bytes / frameBytes : 0;
        {
            SpinLockGuard guard(mStreamsLock);
            ULONG expected = mMeasuredRate / 1000;
            if (!bad && frames + kPlausibleDeviation >= expected && frames <= expected + kPlausibleDeviation)
            {
                mRateFraction = 0;
            }
            else
            {
                bad = true;
                frames = FractionalMillisecondFrames();
            }
            if (measures && mRingWrite - mRingRead < kMaxRingEntries - mMaxPacketsPerUrb)
            {
                if (mRingCount == kMaxRingEntries)
                    mRingSum -= mFrameRing[(mRingWrite - kMaxRingEntries) % kFrameRingEntries];
                else
                    ++mRingCount;
                mFrameRing[mRingWrite++ % kFrameRingEntries] = static_cast<USHORT>(frames);
                mRingSum += frames;
                entered = true;
            }
        }
        if (bad)
        {
            RtlZeroMemory(data + cursor, frames * frameBytes);
            anyBad = true;
        }
        cursor += frames * frameBytes;
        total += frames;
    }
    if (anyBad)
    {
        MarkError(kIsochCaptureError);
    }
    else if (entered)
    {
        SpinLockGuard guard(mStreamsLock);
        if (mRingCount >= kMinEntriesToMeasure)
        {
            ULONG measured = static_cast<ULONG>(static_cast<ULONGLONG>(mRingSum) * 1000 / mRingCount);
            __atomic_store_n(&mMeasuredRate, measured, __ATOMIC_RELEASE);
            // The thousandths beyond the whole frames of the measured rate, also for a
            // device a little slower than nominal.
            mFractionStep = measured % 1000;
        }
    }
    if (steady)
        HandOverCapture(transfer, total, data, sentFrames);
}

// A steady playback transfer came back; `completed`: it ran, rather than failed or ended.
void UsbTransport::ProcessPlayback(IsochTransfer* transfer, bool completed)
{
    StreamRecord* stream = transfer->Stream;
    if (completed)
    {
        if (transfer->Frames == 0)
            MarkError(kIsochPlaybackError);
        // Without a capture stream the engine's clock is the playback stream's.
        if (stream->IsLeader)
            HandOverCapture(transfer, transfer->Frames, nullptr, transfer->Frames);
    }
    if (mCallbacks.PlaybackDone)
        mCallbacks.PlaybackDone(mCallbacks.PlaybackContext, transfer->Urb->UrbIsochronousTransfer.StartFrame,
                                transfer->Frames, LaneOf(stream), stream->Buffers[transfer->Slot]);
}

void UsbTransport::HandOverCapture(IsochTransfer* transfer, ULONG frames, const UCHAR* data, ULONG sentFrames)
{
    if (transfer->Stream->IsLeader)
        __atomic_fetch_add(&mSamplePosition, frames, __ATOMIC_ACQ_REL);
    if (!mCallbacks.CaptureData)
        return;
    ULONG flags = __atomic_exchange_n(&mErrorFlags, 0, __ATOMIC_ACQ_REL);
    mCallbacks.CaptureData(mCallbacks.CaptureContext, transfer->Urb->UrbIsochronousTransfer.StartFrame, frames,
                           LaneOf(transfer->Stream), data, flags, sentFrames, SafetyLag());
}
