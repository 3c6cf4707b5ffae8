// The schedule of the isochronous transfer slots: which bus frames each slot's next transfer
// takes, how many frames each of its milliseconds carries, and the URBs built from it.
#include "Streaming/Usb/UsbTransport.h"

#include "Platform/Usb/Usbdlib.h"
#include "Streaming/Common/SpinLockGuard.h"

namespace
{
constexpr ULONG kMaxCarry = 0x7FFFFFFF;
}

// The nominal frames of one millisecond at the measured rate: the whole frames per
// millisecond and, every time the thousandths add up to one, a frame more. Under StreamsLock.
ULONG UsbTransport::FractionalMillisecondFrames()
{
    ULONG frames = MeasuredRate() / 1000;
    mRateFraction += mFractionStep;
    if (mRateFraction >= 1000)
    {
        mRateFraction -= 1000;
        ++frames;
    }
    return WithinLimit(frames);
}

// What a playback millisecond carries: what the device sent in a millisecond of capture not
// yet followed, so that playback keeps the device's own pace (implicit feedback). Under
// StreamsLock.
ULONG UsbTransport::NextMillisecondFrames()
{
    if (StreamsRunning() && mRingWrite != mRingRead)
    {
        ULONG frames = mFrameRing[mRingRead++ % kFrameRingEntries];
        return WithinLimit(frames ? frames : MeasuredRate() / 1000);
    }
    return FractionalMillisecondFrames();
}

// A device whose capture drifts past its rate cannot make a millisecond outgrow the packets
// of any stream: the rate a start took fits them, and no more is ever scheduled.
ULONG UsbTransport::WithinLimit(ULONG frames) const
{
    return frames < mMsFrameLimit ? frames : mMsFrameLimit;
}

// Fills the slot's next transfer: one millisecond, or with longer transfers as many as reach
// the frames per transfer (the excess is carried to the next slot). Under StreamsLock.
void UsbTransport::FillSlot(SlotSchedule* slot)
{
    ULONG target = mFramesPerTransfer > mCarry ? mFramesPerTransfer - mCarry : 0;
    ULONG limit = mMsPerTransfer < kMaxSlotMilliseconds ? mMsPerTransfer : kMaxSlotMilliseconds;
    ULONG total = 0;
    ULONG ms = 0;
    do
    {
        ULONG frames = NextMillisecondFrames();
        slot->MsFrames[ms++] = static_cast<USHORT>(frames);
        total += frames;
    } while (ms < limit && total < target);
    if (mMsPerTransfer > 1)
        mCarry = total > target ? (total - target < kMaxCarry ? total - target : kMaxCarry) : 0;
    slot->PreviousTotal = slot->Total;
    slot->Total = total;
    slot->MsCount = ms;
}

// After a transfer of the slot completed with the stream's `count`th completion of it: the
// first stream to complete the slot's cycle moves the slot on to its next cycle, which starts
// the slots' milliseconds in flight after this one began.
NTSTATUS UsbTransport::UpdateSchedule(StreamRecord*, IsochTransfer* transfer, LONG count)
{
    SpinLockGuard guard(mStreamsLock);
    SlotSchedule& slot = mSchedule[transfer->Slot];
    if (count < static_cast<LONG>(slot.Sequence))
        return STATUS_INFO_LENGTH_MISMATCH;
    if (count == static_cast<LONG>(slot.Sequence))
        return STATUS_SUCCESS;
    // A transfer sent as soon as possible learns its frame from the bus.
    ULONG start = transfer->Urb->UrbIsochronousTransfer.StartFrame;
    transfer->StartFrame = start;
    ULONG scheduled = mMsScheduled;
    ULONG completedMs = slot.MsCount;
    slot.Sequence = static_cast<ULONG>(count);
    FillSlot(&slot);
    mMsScheduled = mMsScheduled - completedMs + slot.MsCount;
    slot.NextStartFrame = start + scheduled;
    // The first completions moved the whole schedule as far as the bus was behind it.
    if (count == 1 && mFirstCycleShift > 0)
        slot.NextStartFrame += static_cast<ULONG>(mFirstCycleShift);
    return STATUS_SUCCESS;
}

// Builds the URB of the slot's transfer in flight or next: capture asks for whole packets,
// playback spreads each millisecond's frames over its packets and takes its data from the
// owner (silence during the first cycles).
void UsbTransport::BuildIsochUrb(IsochTransfer* transfer)
{
    StreamRecord* stream = transfer->Stream;
    USHORT msFrames[kMaxSlotMilliseconds];
    ULONG previousStart;
    ULONG previousFrames;
    {
        SpinLockGuard guard(mStreamsLock);
        const SlotSchedule& slot = mSchedule[transfer->Slot];
        const SlotSchedule& previous = mSchedule[(transfer->Slot + mTransfersInFlight - 1) % mTransfersInFlight];
        transfer->StartFrame = slot.NextStartFrame;
        transfer->MsCount = slot.MsCount;
        transfer->Frames = slot.Total;
        RtlCopyMemory(msFrames, slot.MsFrames, sizeof msFrames);
        previousStart = previous.NextStartFrame;
        previousFrames = previous.Total;
    }
    ULONG perMs = stream->Info.PacketsPerMs;
    ULONG packets = perMs * transfer->MsCount;
    if (packets > mMaxPacketsPerUrb)
        packets = mMaxPacketsPerUrb;
    RtlZeroMemory(transfer->Urb, GET_ISO_URB_SIZE(packets));
    URB_ISOCH_TRANSFER& urb = transfer->Urb->UrbIsochronousTransfer;
    urb.Hdr.Length = static_cast<USHORT>(GET_ISO_URB_SIZE(packets));
    urb.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
    urb.PipeHandle = stream->Pipe.PipeHandle;
    urb.StartFrame = transfer->StartFrame;
    urb.NumberOfPackets = packets;
    bool capture = stream->Info.IsCapture != 0;
    urb.TransferFlags = capture ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : USBD_TRANSFER_DIRECTION_OUT;
    if (!transfer->StartFrame)
        urb.TransferFlags |= USBD_START_ISO_TRANSFER_ASAP;
    PUCHAR own = stream->Buffers[transfer->Slot];
    if (capture)
    {
        for (ULONG k = 0; k < packets; ++k)
            urb.IsoPacket[k].Offset = k * stream->Pipe.MaximumPacketSize;
        urb.TransferBufferLength = packets * stream->Pipe.MaximumPacketSize;
        urb.TransferBuffer = own;
        return;
    }

    // Spread as evenly as the packets allow: 44 frames in 8 packets go 6, 6, 5, 6, 5, 6, 5, 5.
    ULONG frameBytes = stream->Info.Channels * stream->Info.BytesPerSample;
    ULONG offset = 0;
    ULONG packet = 0;
    for (ULONG ms = 0; ms < transfer->MsCount && packet < packets; ++ms)
    {
        ULONG remaining = msFrames[ms];
        for (ULONG k = 0; k < perMs && packet < packets; ++k, ++packet)
        {
            ULONG left = perMs - k;
            ULONG count = remaining;
            if (left > 1)
                count = remaining / left + (remaining % left >= left / 2 ? 1 : 0);
            urb.IsoPacket[packet].Offset = offset;
            offset += count * frameBytes;
            remaining -= count;
        }
    }
    urb.TransferBufferLength = offset;
    PUCHAR source = own;
    if (!transfer->Countdown && mCallbacks.PlaybackFill)
        mCallbacks.PlaybackFill(mCallbacks.PlaybackContext, transfer->StartFrame, transfer->Frames, LaneOf(stream),
                                &source, previousStart, previousFrames);
    if (transfer->Countdown || !source)
    {
        RtlZeroMemory(own, offset);
        source = own;
    }
    urb.TransferBuffer = source;
}
