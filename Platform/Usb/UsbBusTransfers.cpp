// Bulk, interrupt and isochronous transfers: their checks at submission and how the bus thread
// moves their data between the host's buffers and the device.
#include "Platform/Usb/UsbBusInternal.h"
#include "Platform/Usb/Usbdlib.h"

#include <algorithm>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLVAR_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TOLVAR_THREAD_SANITIZER 1
#endif
#ifdef TOLVAR_THREAD_SANITIZER
// Ignoring is switched per thread, so each begin needs its end on the same thread, or later
// accesses there go unchecked.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace
{
// How far ahead of the bus an isochronous transfer may be scheduled.
constexpr ULONG kScheduleWindowFrames = 1024;
// Tested before the URB size is computed from the caller's count, so a huge count is refused
// before that arithmetic sees it.
constexpr ULONG kMaxIsochPackets = 1024;

bool IsIn(const UsbPipe* pipe)
{
    return (pipe->Endpoint & USB_ENDPOINT_DIRECTION_MASK) != 0;
}

// The controller reads an OUT packet from host memory by DMA, at the packet's frame. A driver
// orders its writes to a buffer in flight against the device by time (it keeps them a margin
// ahead of what the device plays), not by a lock, so the thread sanitizer is told that these
// reads are the device's and are not to be ordered with the processors' writes.
void FetchOutPacket(UCHAR* to, const UCHAR* from, ULONG length)
{
#ifdef TOLVAR_THREAD_SANITIZER
    __tsan_ignore_thread_begin();
#endif
    std::memcpy(to, from, length);
#ifdef TOLVAR_THREAD_SANITIZER
    __tsan_ignore_thread_end();
#endif
}

// Frame 100 with a delay of 3 gives 103; an endless delay gives kUsbDelayForever itself.
ULONG DueAfter(IUsbFunction* device, UCHAR endpoint, ULONG frame)
{
    return UsbDueFrame(frame, device->CompletionDelay(endpoint));
}
}

// Checks a request and books its frames on the pipe. Each refusal comes before the first write to
// the URB, pipe or transfer, so a refused request leaves the pipe's schedule as it was.
USBD_STATUS UsbBus::ValidateIsochLocked(UsbBusPort* port, UsbTransfer* transfer, ULONG now)
{
    PURB urb = transfer->Urb;
    // The fixed fields must be inside the block before they are read; the length is checked again
    // below, once the packet count is known.
    if (urb->UrbHeader.Length < GET_ISO_URB_SIZE(1))
        return USBD_STATUS_INVALID_PARAMETER;
    URB_ISOCH_TRANSFER& request = urb->UrbIsochronousTransfer;
    UsbPipe* pipe = FindPipeLocked(port, request.PipeHandle);
    if (!pipe || pipe->Type != UsbdPipeTypeIsochronous)
        return USBD_STATUS_INVALID_PIPE_HANDLE;
    ULONG packets = request.NumberOfPackets;
    // A transfer fills whole bus frames: at 8 packets per frame, 16 packets span 2 frames and 12
    // are refused.
    if (packets == 0 || packets > kMaxIsochPackets || urb->UrbHeader.Length < GET_ISO_URB_SIZE(packets) ||
        packets % pipe->PacketsPerFrame != 0 || !request.TransferBuffer)
        return USBD_STATUS_INVALID_PARAMETER;
    for (ULONG i = 0; i < packets; ++i)
    {
        ULONG offset = request.IsoPacket[i].Offset;
        // A packet ends where the next one begins, the last at the buffer's end: offsets 0, 192
        // and 384 in 576 bytes make three packets of 192. Equal offsets make an empty packet. IN
        // packets may have more room than the pipe's packet size, as the room is capped when they
        // run.
        ULONG end = i + 1 < packets ? request.IsoPacket[i + 1].Offset : request.TransferBufferLength;
        if (offset > end || end > request.TransferBufferLength ||
            (!IsIn(pipe) && end - offset > pipe->MaximumPacketSize))
            return USBD_STATUS_INVALID_PARAMETER;
    }
    ULONG frames = packets / pipe->PacketsPerFrame;
    ULONG start;
    if (request.TransferFlags & USBD_START_ISO_TRANSFER_ASAP)
    {
        // Follows on from the last scheduled frame without a gap, or takes the next frame if that
        // has passed: with now at 100, a NextFrame of 120 gives 120 and one of 90 gives 101.
        start = pipe->NextFrame > now ? pipe->NextFrame : now + 1;
        request.StartFrame = start;
    }
    else
    {
        // The frame in progress has begun on the wire: a transfer for it comes too late.
        start = request.StartFrame;
        if (start <= now || start > now + kScheduleWindowFrames)
            return USBD_STATUS_BAD_START_FRAME;
        // Spans are half-open: against a transfer holding frames 110 to 119, a start of 119 is
        // refused and 120 is accepted.
        for (const UsbTransfer& other : port->Transfers)
            if (other.Pipe == pipe && other.State == UsbTransferState::Waiting &&
                start < other.StartFrame + other.Frames && other.StartFrame < start + frames)
                return USBD_STATUS_BAD_START_FRAME;
    }
    for (ULONG i = 0; i < packets; ++i)
    {
        request.IsoPacket[i].Length = 0;
        request.IsoPacket[i].Status = USBD_STATUS_PENDING;
    }
    request.ErrorCount = 0;
    // An explicit start may fill a gap ahead of transfers already queued, so NextFrame must not
    // move back: at 200, a booking of frames 110 to 119 leaves it at 200.
    pipe->NextFrame = std::max(pipe->NextFrame, start + frames);
    transfer->Pipe = pipe;
    transfer->StartFrame = start;
    transfer->Frames = frames;
    return USBD_STATUS_SUCCESS;
}

// Moves one frame's packets in one direction for all isochronous pipes of the port. A transfer
// ends only in the call for its last frame, so that frame must not be skipped.
void UsbBus::RunIsochFrameLocked(UsbBusPort* port, ULONG frame, bool in)
{
    if (!port->Connected)
        return;
    bool highSpeed = port->Function->IsHighSpeed();
    for (UsbTransfer& transfer : port->Transfers)
    {
        UsbPipe* pipe = transfer.Pipe;
        if (transfer.State != UsbTransferState::Waiting || !pipe || pipe->Type != UsbdPipeTypeIsochronous ||
            IsIn(pipe) != in || frame < transfer.StartFrame || frame >= transfer.StartFrame + transfer.Frames)
            continue;
        URB_ISOCH_TRANSFER& request = transfer.Urb->UrbIsochronousTransfer;
        auto* buffer = static_cast<UCHAR*>(request.TransferBuffer);
        ULONG packets = request.NumberOfPackets;
        // A transfer that starts in frame 100 with 8 packets per frame moves packets 16 to 23 in
        // frame 102.
        ULONG first = (frame - transfer.StartFrame) * pipe->PacketsPerFrame;
        for (ULONG i = first; i < first + pipe->PacketsPerFrame; ++i)
        {
            USBD_ISO_PACKET_DESCRIPTOR& packet = request.IsoPacket[i];
            ULONG end = i + 1 < packets ? request.IsoPacket[i + 1].Offset : request.TransferBufferLength;
            ULONG room = end - packet.Offset;
            // Spreads the packets evenly over the 8 microframes: 8 per frame give 0 to 7, 2 per
            // frame give 0 and 4.
            auto microframe = static_cast<UCHAR>(highSpeed ? (i - first) * (8 / pipe->PacketsPerFrame) : 0);
            if (in)
            {
                ULONG capacity = std::min<ULONG>(room, pipe->MaximumPacketSize);
                ULONG length = 0;
                packet.Status =
                    port->Function->IsoIn(pipe->Endpoint, frame, microframe, buffer + packet.Offset, capacity, &length);
                // The device's count is capped to the room it was given, and a failed packet
                // counts as empty in the sum below.
                packet.Length = USBD_SUCCESS(packet.Status) ? std::min(length, capacity) : 0;
            }
            else
            {
                // Submission refused packets longer than the pipe's, whose size has 11 bits.
                ULONG length = std::min<ULONG>(room, static_cast<ULONG>(mOutPacket.size()));
                // The next packet overwrites this copy, so the device may use the data only during
                // the call.
                FetchOutPacket(mOutPacket.data(), buffer + packet.Offset, length);
                packet.Status = port->Function->IsoOut(pipe->Endpoint, frame, microframe, mOutPacket.data(), length);
            }
            if (!USBD_SUCCESS(packet.Status))
                ++request.ErrorCount;
        }
        if (frame + 1 < transfer.StartFrame + transfer.Frames)
            continue;
        if (in)
        {
            // Packets stay at their own offsets, so this sum is not the end of the data: three
            // packets of 100 bytes give 300 wherever they lie. It may replace the length only
            // after the last frame, because until then the length bounds the last packet.
            ULONG received = 0;
            for (ULONG i = 0; i < packets; ++i)
                received += request.IsoPacket[i].Length;
            request.TransferBufferLength = received;
        }
        // Single lost packets show only in their own status and in ErrorCount; the transfer fails
        // when all of them failed.
        USBD_STATUS status = request.ErrorCount == packets ? USBD_STATUS_ISOCH_REQUEST_FAILED : USBD_STATUS_SUCCESS;
        // The last frame has to run to its end first: one served in frame 102 without delay is
        // reported from 103 on.
        FinishLocked(&transfer, status, UsbdStatusToNtStatus(status),
                     DueAfter(port->Function, pipe->Endpoint, frame + 1));
    }
}

// Offers each waiting bulk or interrupt transfer to the device at most once per pass. After an Ack
// the pipe's next transfer gets its turn in the same pass.
void UsbBus::ServiceBulkLocked(UsbBusPort* port, ULONG now)
{
    if (!port->Connected)
        return;
    port->StartPass(); // a pipe moves its transfers in order
    for (UsbTransfer& transfer : port->Transfers)
    {
        UsbPipe* pipe = transfer.Pipe;
        if (transfer.State != UsbTransferState::Waiting || !pipe || pipe->Type == UsbdPipeTypeIsochronous ||
            pipe->Blocked)
            continue;
        URB_BULK_OR_INTERRUPT_TRANSFER& request = transfer.Urb->UrbBulkOrInterruptTransfer;
        auto* buffer = static_cast<UCHAR*>(request.TransferBuffer);
        ULONG length = 0;
        UsbHandshake answer =
            IsIn(pipe) ? port->Function->BulkIn(pipe->Endpoint, buffer, request.TransferBufferLength, &length)
                       : port->Function->BulkOut(pipe->Endpoint, buffer, request.TransferBufferLength);
        switch (answer)
        {
        case UsbHandshake::Ack:
            if (IsIn(pipe))
                request.TransferBufferLength = std::min(length, request.TransferBufferLength);
            FinishLocked(&transfer, USBD_STATUS_SUCCESS, STATUS_SUCCESS, DueAfter(port->Function, pipe->Endpoint, now));
            break;
        case UsbHandshake::Nak:
            // The transfer stays Waiting for a later pass, and those behind it on this pipe must
            // not overtake it; other pipes carry on.
            pipe->Blocked = true;
            break;
        case UsbHandshake::Stall:
            if (IsIn(pipe))
                request.TransferBufferLength = 0;
            // Due at once: the endpoint's completion delay does not hold back a stall.
            FinishLocked(&transfer, USBD_STATUS_STALL_PID, STATUS_UNSUCCESSFUL, now);
            break;
        }
    }
}
