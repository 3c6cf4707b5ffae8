// The MIDI bulk pipes: output packets gathered into one transfer at a time, and two reads kept
// in flight on each MIDI input pipe while the input runs.
#include "Streaming/Usb/UsbTransport.h"

#include "Platform/Usb/Usbdlib.h"
#include "Streaming/Common/DriverSleep.h"
#include "Streaming/Common/SpinLockGuard.h"

namespace
{
constexpr ULONG kTransferTag = PoolTag("TrOb");
constexpr ULONG kUrbTag = PoolTag("Urb ");
constexpr ULONG kDataTag = PoolTag("Data");
// In units of 100 nanoseconds: 500 * 10000 is 5,000,000 units, or half a second.
constexpr LONGLONG kFlushWait = 500 * 10000LL;
constexpr LONGLONG kOutputDrainWait = 1000 * 10000LL;
constexpr ULONG kInputSettleMs = 10;
constexpr ULONG kMidiReads = 2;
constexpr ULONG kMidiPacketBytes = 4;

// A negative timeout counts from now; a positive one would be an absolute system time.
LARGE_INTEGER Relative(LONGLONG units)
{
    LARGE_INTEGER value;
    value.QuadPart = -units;
    return value;
}

bool IsBulkOrInterrupt(const StreamRecord* stream)
{
    return stream->Pipe.PipeType == UsbdPipeTypeBulk || stream->Pipe.PipeType == UsbdPipeTypeInterrupt;
}

// Statuses after which a MIDI read is not sent again: it was cancelled, refused or the device
// is gone.
bool EndsReading(NTSTATUS status)
{
    return status == STATUS_CANCELLED || status == STATUS_UNSUCCESSFUL || status == STATUS_ACCESS_VIOLATION ||
           status == STATUS_DEVICE_NOT_CONNECTED || status == STATUS_INVALID_PARAMETER ||
           status == STATUS_NO_SUCH_DEVICE;
}

// The next stack location is filled anew for each send. The three TRUE arguments have the routine
// run on success, error and cancel alike, so the counts and references it gives back are not lost.
void SendAsUrb(PIRP irp, PURB urb, PIO_COMPLETION_ROUTINE routine, PVOID context)
{
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;
    IoSetCompletionRoutine(irp, routine, context, TRUE, TRUE, TRUE);
}
}

// The pool memory comes zeroed, so after a partial failure FreeTransfer can tell by null which
// parts exist. The one reference a transfer starts with is dropped by the completion of a write;
// reads are freed by the stop instead.
TransferObject* UsbTransport::AllocateTransfer(StreamRecord* stream, ULONG dataBytes)
{
    auto* transfer =
        static_cast<TransferObject*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(TransferObject), kTransferTag));
    if (!transfer)
        return nullptr;
    transfer->Urb =
        static_cast<PURB>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), kUrbTag));
    transfer->Data = static_cast<PUCHAR>(ExAllocatePool2(POOL_FLAG_NON_PAGED, dataBytes, kDataTag));
    transfer->Irp = IoAllocateIrp(static_cast<CCHAR>(LowerDevice()->StackSize + 1), FALSE);
    transfer->DataBytes = dataBytes;
    transfer->Stream = stream;
    transfer->Transport = this;
    transfer->References = 1;
    KeInitializeEvent(&transfer->Done, NotificationEvent, FALSE);
    if (!transfer->Urb || !transfer->Data || !transfer->Irp)
    {
        FreeTransfer(transfer);
        return nullptr;
    }
    return transfer;
}

// Ignores the reference count, so call it directly only for a transfer never sent or one whose
// completion is done with it.
void UsbTransport::FreeTransfer(TransferObject* transfer)
{
    if (transfer->Irp)
        IoFreeIrp(transfer->Irp);
    if (transfer->Urb)
        ExFreePoolWithTag(transfer->Urb, kUrbTag);
    if (transfer->Data)
        ExFreePoolWithTag(transfer->Data, kDataTag);
    ExFreePoolWithTag(transfer, kTransferTag);
}

void UsbTransport::ReleaseTransfer(TransferObject* transfer)
{
    if (InterlockedDecrement(&transfer->References) == 0)
        FreeTransfer(transfer);
}

// Balances one increment of Outstanding; the call that reaches zero signals the stream's Done, on
// which StopMidiInput waits.
void UsbTransport::TransferEnded(StreamRecord* stream)
{
    if (InterlockedDecrement(&stream->Outstanding) == 0)
        KeSetEvent(&stream->Done, IO_NO_INCREMENT, FALSE);
}

StreamRecord* UsbTransport::LastMidiPlaybackStream() const
{
    SpinLockGuard guard(const_cast<KSPIN_LOCK&>(mStreamsLock));
    for (ULONG i = mStreamCount; i-- > 0;)
        if (mStreams[i]->Info.IsMidi && mStreams[i]->Info.IsPlayback)
            return mStreams[i];
    return nullptr;
}

// Returns STATUS_SUCCESS while the event waits in the batch and 1 once the batch was full and its
// flush succeeded. Both pass NT_SUCCESS, so a caller has to compare values to tell them apart.
// With 64-byte packets the 16th event triggers the send.
NTSTATUS UsbTransport::QueueMidiOut(const UCHAR* event, ULONG cable)
{
    StreamRecord* stream = LastMidiPlaybackStream();
    if (!stream)
        return STATUS_UNSUCCESSFUL;
    if (!mMidiOutBatch)
    {
        mMidiOutBatch = AllocateTransfer(stream, stream->Pipe.MaximumPacketSize);
        if (!mMidiOutBatch)
            return STATUS_INSUFFICIENT_RESOURCES;
        mMidiOutFill = 0;
    }
    if (mMidiOutBatch->DataBytes - mMidiOutFill >= kMidiPacketBytes)
    {
        PUCHAR packet = mMidiOutBatch->Data + mMidiOutFill;
        // The cable goes in the high four bits: cable 2 with a first byte of 0x09 gives 0x29.
        // Cables above 15 lose their upper bits in the cast.
        packet[0] = static_cast<UCHAR>(cable << 4 | (event[0] & 0x0F));
        packet[1] = event[1];
        packet[2] = event[2];
        packet[3] = event[3];
        mMidiOutFill += kMidiPacketBytes;
    }
    if (mMidiOutBatch->DataBytes - mMidiOutFill < kMidiPacketBytes)
    {
        NTSTATUS status = FlushMidiOut();
        return NT_SUCCESS(status) ? 1 : status;
    }
    return STATUS_SUCCESS;
}

NTSTATUS UsbTransport::FlushMidiOut()
{
    TransferObject* batch = mMidiOutBatch;
    if (!batch || mMidiOutFill == 0)
        return STATUS_SUCCESS;
    // Detached before the send, so the next event starts a new batch and this one is left to its
    // completion.
    mMidiOutBatch = nullptr;
    StreamRecord* stream = batch->Stream;
    UsbBuildInterruptOrBulkTransferRequest(batch->Urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), stream->Pipe.PipeHandle,
                                           batch->Data, mMidiOutFill, USBD_TRANSFER_DIRECTION_OUT);
    mMidiOutFill = 0;
    // Held until MidiWriteCompleted releases it. On refusal no completion will run, so the batch
    // is freed here.
    if (!AcquireRemoveLock())
    {
        FreeTransfer(batch);
        return STATUS_UNSUCCESSFUL;
    }
    // Clearing and counting come before the send, as the completion may run inside IoCallDriver
    // and its signal would otherwise be wiped.
    KeClearEvent(&stream->Done);
    InterlockedIncrement(&stream->Outstanding);
    // A caller that waits holds a reference of its own, so the completion cannot free the
    // transfer under it.
    bool wait = KeGetCurrentIrql() == PASSIVE_LEVEL;
    // The wait is made only at PASSIVE_LEVEL; above it the method returns what IoCallDriver gave,
    // which may still be STATUS_PENDING.
    if (wait)
        InterlockedIncrement(&batch->References);
    SendAsUrb(batch->Irp, batch->Urb, MidiWriteCompleted, batch);
    NTSTATUS status = IoCallDriver(LowerDevice(), batch->Irp);
    if (wait)
    {
        LARGE_INTEGER timeout = Relative(kFlushWait);
        if (KeWaitForSingleObject(&batch->Done, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT)
        {
            // The cancel is not waited for: the completion still runs and drops its own reference,
            // and whichever side comes last frees the batch.
            IoCancelIrp(batch->Irp);
            status = STATUS_IO_TIMEOUT;
        }
        else
        {
            // Replaces a possible STATUS_PENDING with the final result; the extra reference keeps
            // the IRP readable.
            status = batch->Irp->IoStatus.Status;
        }
        ReleaseTransfer(batch);
    }
    return status;
}

NTSTATUS UsbTransport::MidiWriteCompleted(PDEVICE_OBJECT, PIRP, PVOID context)
{
    auto* transfer = static_cast<TransferObject*>(context);
    // Read now, because ReleaseTransfer may free the transfer before the remove lock is given
    // back.
    UsbTransport* transport = transfer->Transport;
    // Counted out before the waiter wakes: a flush that returned has nothing in flight.
    TransferEnded(transfer->Stream);
    KeSetEvent(&transfer->Done, IO_NO_INCREMENT, FALSE);
    ReleaseTransfer(transfer);
    transport->ReleaseRemoveLock();
    // Keeps the I/O manager away from an IRP that may be freed already.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

LONG UsbTransport::MidiOutInFlight()
{
    StreamRecord* stream = mMidiOutBatch ? mMidiOutBatch->Stream : LastMidiPlaybackStream();
    return stream ? ReadAcquire(&stream->Outstanding) : 0;
}

void UsbTransport::BuildMidiRead(TransferObject* transfer)
{
    const USBD_PIPE_INFORMATION& pipe = transfer->Stream->Pipe;
    bool in = (pipe.EndpointAddress & USB_ENDPOINT_DIRECTION_MASK) != 0;
    // Rebuilt for each send: a finished read leaves the received byte count in the URB, and
    // DataBytes restores the full buffer size.
    RtlZeroMemory(transfer->Urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER));
    UsbBuildInterruptOrBulkTransferRequest(
        transfer->Urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipe.PipeHandle, transfer->Data, transfer->DataBytes,
        in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : USBD_TRANSFER_DIRECTION_OUT);
    SendAsUrb(transfer->Irp, transfer->Urb, MidiReadCompleted, transfer);
}

NTSTATUS UsbTransport::PostMidiRead(StreamRecord* stream, ULONG slot)
{
    TransferObject* transfer = AllocateTransfer(stream, stream->Pipe.MaximumPacketSize);
    if (!transfer)
        return STATUS_INSUFFICIENT_RESOURCES;
    if (!AcquireRemoveLock())
    {
        FreeTransfer(transfer);
        return STATUS_UNSUCCESSFUL;
    }
    // Slot and count are set before the send, since the read may complete before IoCallDriver
    // returns and the stop must find it. The call's status is not needed: a failed send also ends
    // in MidiReadCompleted.
    stream->InFlight[slot] = transfer;
    InterlockedIncrement(&stream->Outstanding);
    BuildMidiRead(transfer);
    IoCallDriver(LowerDevice(), transfer->Irp);
    return STATUS_SUCCESS;
}

NTSTATUS UsbTransport::MidiReadCompleted(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    auto* transfer = static_cast<TransferObject*>(context);
    UsbTransport* transport = transfer->Transport;
    NTSTATUS status = irp->IoStatus.Status;
    ULONG length = transfer->Urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
    // Only a read that succeeded carries packets.
    if (NT_SUCCESS(status) && length && transport->mMidiInCallback)
        transport->mMidiInCallback(transport->mMidiInContext, 0, transfer->Data, length);
    if (!EndsReading(status))
    {
        // The same request goes again and keeps its remove-lock reference; a stop that began
        // meanwhile is seen after the reset, so its cancel cannot be lost. The reset clears the
        // cancel mark, so it must not meet the stop's cancel of this request.
        {
            SpinLockGuard guard(transport->mMidiCancelLock);
            IoReuseIrp(irp, STATUS_SUCCESS);
        }
        if (!__atomic_load_n(&transport->mMidiInStopping, __ATOMIC_SEQ_CST))
        {
            transport->BuildMidiRead(transfer);
            IoCallDriver(transport->LowerDevice(), irp);
            return STATUS_MORE_PROCESSING_REQUIRED;
        }
    }
    KeSetEvent(&transfer->Done, IO_NO_INCREMENT, FALSE);
    // After this the stop may wake and free the transfer, so it is not touched again; transport
    // was copied out at the top for the lock.
    TransferEnded(transfer->Stream);
    transport->ReleaseRemoveLock();
    return STATUS_MORE_PROCESSING_REQUIRED; // the transfer stays in its slot until the stop
}

NTSTATUS UsbTransport::StartMidiInput(MidiInCallback callback, PVOID context)
{
    mMidiInCallback = callback;
    mMidiInContext = context;
    if (mMidiInRunning)
        return STATUS_SUCCESS;
    // Must precede the first read, which would otherwise end at its first completion instead of
    // being sent again.
    __atomic_store_n(&mMidiInStopping, 0, __ATOMIC_SEQ_CST);
    NTSTATUS result = STATUS_SUCCESS;
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        StreamRecord* stream = mStreams[i];
        if (!stream->Info.IsMidi || !IsBulkOrInterrupt(stream))
            continue;
        if (stream->Info.IsPlayback)
        {
            // Signalled so that a stop with no output sent does not sit out its drain wait;
            // FlushMidiOut clears it when it sends.
            if (stream->Pipe.PipeType == UsbdPipeTypeBulk)
                KeSetEvent(&stream->Done, IO_NO_INCREMENT, FALSE);
            continue;
        }
        AbortPipe(stream->Pipe.PipeHandle, /*reset*/ false);
        // The extra count stands for this loop, so a read that ends early cannot signal Done while
        // the next is being posted. Two reads raise it to 3, TransferEnded below leaves 2, and the
        // last read to end reaches 0. If neither could be posted, TransferEnded itself reaches 0
        // and the stop does not hang.
        stream->Outstanding = 1;
        KeClearEvent(&stream->Done);
        for (ULONG slot = 0; slot < kMidiReads; ++slot)
        {
            NTSTATUS status = PostMidiRead(stream, slot);
            if (NT_SUCCESS(result) && !NT_SUCCESS(status))
                result = status;
        }
        TransferEnded(stream);
    }
    SleepMilliseconds(kInputSettleMs);
    // Set even when a read failed to post, so StopMidiInput still cancels and frees those that did
    // start.
    mMidiInRunning = 1;
    return result;
}

void UsbTransport::StopMidiInput()
{
    if (!mMidiInRunning)
        return;
    __atomic_store_n(&mMidiInStopping, 1, __ATOMIC_SEQ_CST);
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        StreamRecord* stream = mStreams[i];
        if (!stream->Info.IsMidi || !IsBulkOrInterrupt(stream))
            continue;
        if (stream->Info.IsPlayback)
        {
            if (stream->Pipe.PipeType != UsbdPipeTypeBulk)
                continue;
            // Output still in flight gets a second to finish, then its pipe is aborted.
            LARGE_INTEGER timeout = Relative(kOutputDrainWait);
            if (KeWaitForSingleObject(&stream->Done, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT)
            {
                AbortPipe(stream->Pipe.PipeHandle, /*reset*/ false);
                // Bounded by the same timeout, so the two waits together take about two seconds at
                // most, and the stop goes on whatever the outcome.
                KeWaitForSingleObject(&stream->Done, Executive, KernelMode, FALSE, &timeout);
            }
            continue;
        }
        {
            // A read the cancel completes on this thread ends cancelled, so its completion
            // does not reset the request and never takes this lock again.
            SpinLockGuard guard(mMidiCancelLock);
            for (ULONG slot = 0; slot < kMidiReads; ++slot)
                if (stream->InFlight[slot])
                    IoCancelIrp(stream->InFlight[slot]->Irp);
        }
        // No time limit here: the URB and buffer stay in use until both completions have run, and
        // only then may the slots be freed.
        KeWaitForSingleObject(&stream->Done, Executive, KernelMode, FALSE, nullptr);
        for (ULONG slot = 0; slot < kMidiReads; ++slot)
            if (stream->InFlight[slot])
            {
                // Reads never carry a second reference, so the slot is the sole owner by now.
                FreeTransfer(stream->InFlight[slot]);
                stream->InFlight[slot] = nullptr;
            }
    }
    mMidiInRunning = 0;
}
