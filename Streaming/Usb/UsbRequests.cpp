// The transport's requests to the bus: synchronous URBs, control and clock requests, the bus
// interface, the topology address and the pipe operations.
#include "Streaming/Usb/UsbTransport.h"

#include "Platform/Ks/Ks.h"
#include "Platform/Usb/Usbdlib.h"
#include "Streaming/Common/TimeBase.h"

namespace
{
constexpr ULONG kUrbTag = PoolTag("Urb ");
// Buffers that GetDescriptor hands out carry this tag, so whoever keeps one must free it with the
// same tag.
constexpr ULONG kDescriptorTag = PoolTag("MUSB");
// 5000 ms, or 50,000,000 units: how long SubmitUrb waits before it cancels a request.
constexpr LONGLONG kRequestTimeout = 5000 * 10000LL; // 100 ns units
constexpr LONGLONG kPaceWait = 15 * 10000LL;
constexpr UCHAR kRequestCur = 0x01;
constexpr UCHAR kRequestRange = 0x02;
constexpr UCHAR kSamplingFrequencyControl = 0x01;
// The same number as the sampling frequency control: the entity in wIndex decides which of the two
// a request means.
constexpr UCHAR kClockSelectorControl = 0x01;

// Wakes the submitter and stops the I/O manager from completing the IRP any further. The IRP
// therefore stays the submitter's, which can still read its IoStatus and must free it itself.
NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Kernel waits read a negative time as an interval from now and a positive one as an absolute
// time. 15 ms becomes -150000.
LARGE_INTEGER Relative(LONGLONG units)
{
    LARGE_INTEGER value;
    value.QuadPart = -units;
    return value;
}

// ExAllocatePool2 zeroes the block, so requests that fill in only a few header fields can rely on
// the rest being zero. Null when the pool is exhausted.
PURB AllocateUrb(ULONG size)
{
    return static_cast<PURB>(ExAllocatePool2(POOL_FLAG_NON_PAGED, size, kUrbTag));
}

void FreeUrb(PURB urb)
{
    ExFreePoolWithTag(urb, kUrbTag);
}

// A request block: byte 0 bRequest, wValue at 2, wIndex at 4, the length at 8.
void BuildBlock(UCHAR* block, UCHAR request, USHORT value, USHORT index, ULONG length)
{
    // Clears the bytes that no field covers: 1, 6 and 7.
    RtlZeroMemory(block, 12);
    block[0] = request;
    RtlCopyMemory(block + 2, &value, 2);
    RtlCopyMemory(block + 4, &index, 2);
    RtlCopyMemory(block + 8, &length, 4);
}
}

// When this answers false, the caller must send nothing and must not release the lock. A request
// holds the lock until it has come back, not just until it was sent.
bool UsbTransport::AcquireRemoveLock()
{
    return mRemoveLock->AcquireRemoveLock();
}

void UsbTransport::ReleaseRemoveLock()
{
    mRemoveLock->ReleaseRemoveLock();
}

PDEVICE_OBJECT UsbTransport::LowerDevice() const
{
    return (*mHolder)->NextDeviceObject;
}

// Hands the IRP down under the request mutex, at a favourable moment if the streams run. The mutex
// covers only the hand-over, not the completion, unless the caller already holds it, as
// ClassInterfaceRequest does.
NTSTATUS UsbTransport::PacedCall(PIRP irp)
{
    KeWaitForSingleObject(&mRequestMutex, Executive, KernelMode, FALSE, nullptr);
    // While the streams run, control requests go out right after a completion of the leading
    // stream, so that they do not compete with the next isochronous submission.
    if (IsHighSpeed() && __atomic_load_n(&mRunning, __ATOMIC_ACQUIRE) && KeGetCurrentIrql() == PASSIVE_LEVEL)
    {
        LARGE_INTEGER frequency;
        LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
        auto now = static_cast<LONGLONG>(
            TicksTo100ns(static_cast<ULONGLONG>(frequency.QuadPart), static_cast<ULONGLONG>(counter.QuadPart)));
        // 100 ns units divided by 100 give steps of 10 us, so one millisecond counts 100.
        LONGLONG sinceCompletion = (now - __atomic_load_n(&mLeaderCompletionTime, __ATOMIC_ACQUIRE)) / 100;
        auto ms = static_cast<LONG>(__atomic_load_n(&mMsPerTransfer, __ATOMIC_RELAXED));
        // With 8 ms per transfer, ms becomes 7 and the limit (7 - 3) * 100 = 400, so a request
        // goes out at once up to 4 ms after the completion and waits for the next one after that.
        // With 1 to 3 ms the limit is negative, which the signed arithmetic keeps, so a request
        // waits even right after a completion.
        if (ms > 1)
            --ms;
        if (sinceCompletion > static_cast<LONGLONG>(ms - 3) * 100)
        {
            // The event may still be set by an earlier completion, which would end the wait at
            // once; only one that comes from here on counts.
            KeClearEvent(&mPaceEvent);
            LARGE_INTEGER timeout = Relative(kPaceWait);
            // The result is ignored on purpose of the flow: if no completion comes within 15 ms,
            // the request goes out anyway.
            KeWaitForSingleObject(&mPaceEvent, Executive, KernelMode, FALSE, &timeout);
        }
    }
    NTSTATUS status = IoCallDriver(LowerDevice(), irp);
    KeReleaseMutex(&mRequestMutex, FALSE);
    return status;
}

// Sends one URB and returns only when the lower driver has given the IRP back. Callers can
// therefore keep the URB and its data on their stack or free them right after the call, whatever
// the status.
NTSTATUS UsbTransport::SubmitUrb(PURB urb)
{
    PDEVICE_OBJECT lower = LowerDevice();
    PIRP irp = IoAllocateIrp(static_cast<CCHAR>(lower->StackSize + 1), FALSE);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    // Taken before the IRP goes down and held until it is back. On failure the IRP was never sent,
    // so it is simply freed.
    if (!AcquireRemoveLock())
    {
        IoFreeIrp(irp);
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS status = PacedCall(irp);
    if (status == STATUS_PENDING)
    {
        LARGE_INTEGER timeout = Relative(kRequestTimeout);
        if (KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT)
        {
            // Cancelling only asks for the IRP back. The second wait has no limit because the
            // lower driver may still use the IRP, the URB and the event on this stack until the
            // completion routine has run. The caller gets the timeout status even if the request
            // finished in the meantime.
            IoCancelIrp(irp);
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
            status = STATUS_IO_TIMEOUT;
        }
        else
        {
            status = irp->IoStatus.Status;
        }
    }
    else
    {
        // The IRP has already completed here, and SignalDone kept it from being freed, so its
        // final status can be read without a wait.
        status = irp->IoStatus.Status;
    }
    ReleaseRemoveLock();
    IoFreeIrp(irp);
    return status;
}

// Makes up to retries + 1 attempts to read `size` bytes. On success the caller owns the buffer; on
// failure `*descriptor` is null and nothing is left to free.
NTSTATUS UsbTransport::GetDescriptor(USHORT function, UCHAR type, UCHAR index, USHORT language, ULONG retries,
                                     ULONG size, PUCHAR* descriptor)
{
    *descriptor = nullptr;
    PURB urb = AllocateUrb(sizeof(URB_CONTROL_DESCRIPTOR_REQUEST));
    auto* buffer = static_cast<PUCHAR>(ExAllocatePool2(POOL_FLAG_NON_PAGED, size, kDescriptorTag));
    if (!urb || !buffer)
    {
        if (urb)
            FreeUrb(urb);
        if (buffer)
            ExFreePoolWithTag(buffer, kDescriptorTag);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The answer when the attempts run out, whatever error each of them met; only a timeout is
    // passed on as it is.
    NTSTATUS status = STATUS_DEVICE_DATA_ERROR;
    for (ULONG attempt = 0; attempt <= retries; ++attempt)
    {
        // The previous attempt left its results in the URB, such as the length actually
        // transferred, so each one starts from a clean block.
        RtlZeroMemory(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST));
        UsbBuildGetDescriptorRequest(urb, sizeof(URB_CONTROL_DESCRIPTOR_REQUEST), type, index, language, buffer, size);
        // The build macro sets the function for a descriptor of the device itself; the caller's
        // function replaces it.
        urb->UrbHeader.Function = function;
        // A short answer, or one of another type, is as good as none: ask again.
        const NTSTATUS sent = SubmitUrb(urb);
        // Strings vary in length, so any successful answer will do. Other types must fill `size`
        // exactly and carry their type in byte 1, where a descriptor states it.
        if (NT_SUCCESS(sent) && (type == USB_STRING_DESCRIPTOR_TYPE ||
                                 (urb->UrbControlDescriptorRequest.TransferBufferLength == size && buffer[1] == type)))
        {
            status = STATUS_SUCCESS;
            break;
        }
        // No answer at all within the request's wait is not asked again: a pedal that holds its
        // control pipe would hold the device's start, and Plug and Play behind it, a wait per try.
        if (sent == STATUS_IO_TIMEOUT)
        {
            status = sent;
            break;
        }
    }
    FreeUrb(urb);
    if (NT_SUCCESS(status))
        *descriptor = buffer;
    else
        ExFreePoolWithTag(buffer, kDescriptorTag);
    return status;
}

// Asks the bus driver for its direct-call interface and learns the bus speed from it. There is no
// status to return: on failure mBusInterfaceHeld, the speed and the packet limit stay as they
// were.
void UsbTransport::QueryBusInterface()
{
    PDEVICE_OBJECT lower = LowerDevice();
    PIRP irp = IoAllocateIrp(static_cast<CCHAR>(lower->StackSize + 1), FALSE);
    if (!irp)
        return;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    // A PnP request must start with this status: drivers that do not know it pass it on unchanged,
    // so an unanswered query reads as a failure.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_INTERFACE;
    next->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
    next->Parameters.QueryInterface.Size = sizeof mBusInterface;
    next->Parameters.QueryInterface.Version = USB_BUSIF_USBDI_VERSION_1;
    next->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&mBusInterface);
    next->Parameters.QueryInterface.InterfaceSpecificData = nullptr;
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    if (AcquireRemoveLock())
    {
        if (IoCallDriver(lower, irp) == STATUS_PENDING)
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        if (NT_SUCCESS(irp->IoStatus.Status) && mBusInterface.IsDeviceHighSpeed)
        {
            // From now on GetCurrentFrame may call through the interface above PASSIVE_LEVEL.
            mBusInterfaceHeld = true;
            const bool highSpeed = mBusInterface.IsDeviceHighSpeed(mBusInterface.BusContext) != FALSE;
            __atomic_store_n(&mHighSpeed, static_cast<UCHAR>(highSpeed ? 1 : 0), __ATOMIC_RELEASE);
            mMaxPacketsPerUrb = highSpeed ? 16 : 2;
        }
        ReleaseRemoveLock();
    }
    IoFreeIrp(irp);
}

// Unpacks the block that BuildBlock lays out and sends it as a class request to an interface.
// `data` must hold the length stated at byte 8.
NTSTATUS UsbTransport::ClassInterfaceRequest(ULONG direction, const UCHAR* block, PVOID data, ULONG* transferred)
{
    PURB urb = AllocateUrb(sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST));
    if (!urb)
        return STATUS_INSUFFICIENT_RESOURCES;
    USHORT value, index;
    ULONG length;
    RtlCopyMemory(&value, block + 2, 2);
    RtlCopyMemory(&index, block + 4, 2);
    RtlCopyMemory(&length, block + 8, 4);
    // A device may answer a read with fewer bytes than asked, as with a RANGE list shorter than
    // the buffer, and that is not an error.
    ULONG flags = direction == kUsbRequestDeviceToHost ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0;
    UsbBuildVendorRequest(urb, URB_FUNCTION_CLASS_INTERFACE, sizeof(URB_CONTROL_VENDOR_OR_CLASS_REQUEST), flags, 0,
                          block[0], value, index, data, length);
    // Held until the answer is in, so class requests do not overlap. PacedCall takes the same
    // mutex again within SubmitUrb, which works because a kernel mutex can be acquired repeatedly
    // by the thread that owns it.
    KeWaitForSingleObject(&mRequestMutex, Executive, KernelMode, FALSE, nullptr);
    NTSTATUS status = SubmitUrb(urb);
    KeReleaseMutex(&mRequestMutex, FALSE);
    // The bus driver replaces the requested length in the URB with the bytes moved; after a failed
    // submission that field means nothing, so 0 is reported.
    if (transferred)
        *transferred = NT_SUCCESS(status) ? urb->UrbControlVendorClassRequest.TransferBufferLength : 0;
    FreeUrb(urb);
    return status;
}

NTSTATUS UsbTransport::ClockRequestGet(UCHAR control, USHORT entityAndInterface, PVOID buffer, ULONG length)
{
    UCHAR block[12];
    // The control goes in the high byte of wValue and the low byte, the channel, stays 0: control
    // 0x01 gives 0x0100.
    BuildBlock(block, kRequestCur, static_cast<USHORT>(control << 8), entityAndInterface, length);
    return ClassInterfaceRequest(kUsbRequestDeviceToHost, block, buffer);
}

NTSTATUS UsbTransport::ClockRequestSet(UCHAR control, USHORT entityAndInterface, PVOID buffer, ULONG length)
{
    UCHAR block[12];
    BuildBlock(block, kRequestCur, static_cast<USHORT>(control << 8), entityAndInterface, length);
    return ClassInterfaceRequest(kUsbRequestHostToDevice, block, buffer);
}

NTSTATUS UsbTransport::GetRange(UCHAR control, USHORT entityAndInterface, PVOID buffer, ULONG* length)
{
    UCHAR block[12];
    BuildBlock(block, kRequestRange, static_cast<USHORT>(control << 8), entityAndInterface, *length);
    // `length` serves twice: its value went into the block as the room, and the count of bytes
    // received now overwrites it.
    return ClassInterfaceRequest(kUsbRequestDeviceToHost, block, buffer, length);
}

// Brings the device to `rate` and records it only once the clock has accepted it, so after a
// failure NominalRate still gives the old rate. `force` goes to the clock even when the rate is
// already the recorded one.
NTSTATUS UsbTransport::SetSampleRate(ULONG rate, bool force)
{
    if (rate == NominalRate() && !force)
        return STATUS_SUCCESS;
    // A rate the streams cannot carry would be written past their buffers.
    if (!CarriesRate(rate))
        return STATUS_NOT_SUPPORTED;
    // What the driver records is what the device runs: a rate no clock entity took is refused.
    if (!mClockSourceId)
    {
        DbgPrint("UsbTransport: the device has no clock source entity to take %u Hz\n", rate);
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS status = mClockFixed ? CheckFixedRate(rate) : WriteClockRate(rate);
    if (!NT_SUCCESS(status))
        return status;
    SetRates(rate);
    return STATUS_SUCCESS;
}

NTSTATUS UsbTransport::WriteClockRate(ULONG rate)
{
    // The device expects the rate with the lowest byte first: 48000 is 0xBB80 and goes out as 80
    // BB 00 00.
    UCHAR bytes[4] = {static_cast<UCHAR>(rate), static_cast<UCHAR>(rate >> 8), static_cast<UCHAR>(rate >> 16),
                      static_cast<UCHAR>(rate >> 24)};
    return ClockRequestSet(kSamplingFrequencyControl, ClockSourceIndex(), bytes, sizeof bytes);
}

// A fixed clock is not written: it runs at its own rate, which is the only one it takes.
NTSTATUS UsbTransport::CheckFixedRate(ULONG rate)
{
    ULONG running = 0;
    NTSTATUS status = ReadClockRate(&running);
    if (!NT_SUCCESS(status))
        return status;
    if (running == rate)
        return STATUS_SUCCESS;
    DbgPrint("UsbTransport: the device's fixed clock runs at %u Hz, not %u Hz\n", running, rate);
    return STATUS_NOT_SUPPORTED;
}

// `*rate` is 0 on every failure. The bytes start at zero too, so any that a short answer leaves
// out count as zero.
NTSTATUS UsbTransport::ReadClockRate(ULONG* rate)
{
    *rate = 0;
    if (!mClockSourceId)
        return STATUS_UNSUCCESSFUL;
    UCHAR bytes[4] = {};
    NTSTATUS status = ClockRequestGet(kSamplingFrequencyControl, ClockSourceIndex(), bytes, sizeof bytes);
    if (NT_SUCCESS(status))
        *rate = static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 | static_cast<ULONG>(bytes[2]) << 16 |
                static_cast<ULONG>(bytes[3]) << 24;
    return status;
}

USHORT UsbTransport::ClockSourceIndex() const
{
    // Clock source 5 on control interface 0 gives 0x0500.
    return static_cast<USHORT>(mClockSourceId << 8 | mControlInterface);
}

NTSTATUS UsbTransport::SetClockSelector(UCHAR value)
{
    // Without a selector there is nothing to switch, which counts as success, unlike a missing
    // clock source in the rate requests.
    if (!mClockSelectorId)
        return STATUS_SUCCESS;
    return ClockRequestSet(kClockSelectorControl, static_cast<USHORT>(mClockSelectorId << 8 | mControlInterface),
                           &value, 1);
}

NTSTATUS UsbTransport::GetSampleRateRanges(PVOID buffer, ULONG* length)
{
    if (!mClockSourceId)
        return STATUS_UNSUCCESSFUL;
    return GetRange(kSamplingFrequencyControl, ClockSourceIndex(), buffer, length);
}

// Goes straight to the lower device, without PacedCall's mutex or pacing and without a time limit.
// The I/O manager frees an IRP built this way when it completes, so it must not be touched after
// the call; the result arrives in `ioStatus`.
NTSTATUS UsbTransport::GetTopologyAddress(PUSB_TOPOLOGY_ADDRESS address)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK ioStatus{};
    PDEVICE_OBJECT lower = LowerDevice();
    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_GET_TOPOLOGY_ADDRESS, lower, nullptr, 0, nullptr, 0,
                                             TRUE, &done, &ioStatus);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    // This request takes the address of its result in Argument1 rather than as an output buffer,
    // which is why the buffers above are null.
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = address;
    if (!AcquireRemoveLock())
    {
        IoFreeIrp(irp);
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS status = IoCallDriver(lower, irp);
    if (status == STATUS_PENDING)
    {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = ioStatus.Status;
    }
    ReleaseRemoveLock();
    return status;
}

NTSTATUS UsbTransport::GetCurrentFrame(ULONG* frame)
{
    // A request has to be waited for, which is not possible at raised IRQL; the bus interface
    // answers by a direct call instead, provided QueryBusInterface obtained it.
    if (KeGetCurrentIrql() > PASSIVE_LEVEL)
    {
        if (!mBusInterfaceHeld)
            return STATUS_UNSUCCESSFUL;
        return mBusInterface.QueryBusTime(mBusInterface.BusContext, frame);
    }
    PURB urb = AllocateUrb(sizeof(URB_GET_CURRENT_FRAME_NUMBER));
    if (!urb)
        return STATUS_INSUFFICIENT_RESOURCES;
    urb->UrbHeader.Length = sizeof(URB_GET_CURRENT_FRAME_NUMBER);
    urb->UrbHeader.Function = URB_FUNCTION_GET_CURRENT_FRAME_NUMBER;
    NTSTATUS status = SubmitUrb(urb);
    if (NT_SUCCESS(status))
        *frame = urb->UrbGetCurrentFrameNumber.FrameNumber;
    FreeUrb(urb);
    return status;
}

NTSTATUS UsbTransport::AbortPipe(USBD_PIPE_HANDLE pipe, bool reset)
{
    PURB urb = AllocateUrb(sizeof(URB_PIPE_REQUEST));
    if (!urb)
        return STATUS_INSUFFICIENT_RESOURCES;
    urb->UrbHeader.Length = sizeof(URB_PIPE_REQUEST);
    // Both functions take the same URB layout, so only the function code differs. SubmitUrb bounds
    // the wait as for any other request.
    urb->UrbHeader.Function = reset ? URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL : URB_FUNCTION_ABORT_PIPE;
    urb->UrbPipeRequest.PipeHandle = pipe;
    NTSTATUS status = SubmitUrb(urb);
    FreeUrb(urb);
    return status;
}
