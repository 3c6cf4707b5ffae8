// What the isochronous completions hand over: captured frames made contiguous (with silence
// in place of what lost packets carried, or of a whole millisecond whose frame count cannot
// be right), the device's measured rate, and the playback buffers given back.
#include "Streaming/Usb/UsbTransport.h"

#include "Streaming/Common/SpinLockGuard.h"

namespace
{
constexpr ULONG kMaxRingEntries = 1023;
constexpr ULONG kMinEntriesToMeasure = 16;
}

// The playback frames that left with the completed transfer's cycle.
ULONG UsbTransport::SentFramesOf(const IsochTransfer* transfer, LONG count)
{
    SpinLockGuard guard(mStreamsLock);
    const SlotSchedule& slot = mSchedule[transfer->Slot];
    return count > static_cast<LONG>(slot.Sequence) ? slot.Total : slot.PreviousTotal;
}

namespace
{
bool PacketLost(const USBD_ISO_PACKET_DESCRIPTOR& packet)
{
    return !USBD_SUCCESS(packet.Status) || packet.Length == 0;
}

// Moves one millisecond's packets together at `destination` (never forward: each millisecond's
// frames fit in its own packets) and puts `lostFrames` frames of silence, shared out, where its
// lost packets were, so that the frames around a loss keep their places.
void JoinMillisecond(PUCHAR data, ULONG destination, const USBD_ISO_PACKET_DESCRIPTOR* packets, ULONG count,
                     ULONG lostPackets, ULONG lostFrames, ULONG frameBytes)
{
    ULONG bytes = 0;
    ULONG lostSeen = 0;
    for (ULONG k = 0; k < count; ++k)
    {
        const USBD_ISO_PACKET_DESCRIPTOR& packet = packets[k];
        if (PacketLost(packet))
        {
            ULONG share = lostFrames / lostPackets + (lostSeen++ < lostFrames % lostPackets ? 1 : 0);
            RtlZeroMemory(data + destination + bytes, share * frameBytes);
            bytes += share * frameBytes;
            continue;
        }
        RtlMoveMemory(data + destination + bytes, data + packet.Offset, packet.Length);
        bytes += packet.Length;
    }
}
}

void UsbTransport::ProcessCapture(IsochTransfer* transfer, bool steady, ULONG sentFrames)
{
    StreamRecord* stream = transfer->Stream;
    URB_ISOCH_TRANSFER& urb = transfer->Urb->UrbIsochronousTransfer;
    PUCHAR data = stream->Buffers[transfer->Slot];
    ULONG frameBytes = stream->Info.Channels * stream->Info.BytesPerSample;
    ULONG packetFrames = frameBytes ? stream->Pipe.MaximumPacketSize / frameBytes : 0;
    ULONG perMs = stream->Info.PacketsPerMs;
    bool measures = stream->IsLeader && urb.NumberOfPackets && transfer->Countdown < 2;
    ULONG cursor = 0;
    ULONG total = 0;
    bool anyBad = false;
    bool entered = false;
    for (ULONG ms = 0; ms < transfer->MsCount; ++ms)
    {
        ULONG first = ms * perMs < urb.NumberOfPackets ? ms * perMs : urb.NumberOfPackets;
        ULONG count = first + perMs < urb.NumberOfPackets ? perMs : urb.NumberOfPackets - first;
        ULONG goodBytes = 0;
        ULONG lostPackets = 0;
        for (ULONG k = first; k < first + count; ++k)
        {
            if (PacketLost(urb.IsoPacket[k]))
                ++lostPackets;
            else
                goodBytes += urb.IsoPacket[k].Length;
        }
        ULONG good = frameBytes ? goodBytes / frameBytes : 0;
        ULONG frames;
        ULONG lostFrames = 0;
        bool kept = true; // the millisecond's good packets stay
        {
            SpinLockGuard guard(mStreamsLock);
            ULONG expected = MeasuredRate() / 1000;
            if (!lostPackets && count && good + kIsochPlausibleDeviation >= expected &&
                good <= expected + kIsochPlausibleDeviation)
            {
                mRateFraction = 0;
                frames = good;
            }
            else
            {
                // A lost packet costs the frames it would have carried, no more: the good
                // packets stay, with silence for the rest of the millisecond's expected
                // frames. Frames no packet could have carried make the whole millisecond
                // silence.
                frames = FractionalMillisecondFrames();
                lostFrames = frames > good ? frames - good : 0;
                kept = lostPackets && good <= frames + kIsochPlausibleDeviation &&
                       lostFrames <= lostPackets * packetFrames;
                if (kept)
                    frames = good + lostFrames;
                anyBad = true;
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
        if (kept)
            JoinMillisecond(data, cursor, &urb.IsoPacket[first], count, lostPackets, lostFrames, frameBytes);
        else
            RtlZeroMemory(data + cursor, frames * frameBytes);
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
