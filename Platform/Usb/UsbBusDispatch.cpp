// What the bus's driver object answers: URBs, the topology address and the bus interface.
#include "Platform/Usb/UsbBusInternal.h"
#include "Platform/Usb/UsbIoctl.h"

#include <algorithm>

namespace
{
// Where the simulated host controller sits on the PCI bus.
constexpr ULONG kControllerPciDevice = 20;

// Receives the IRPs that function drivers send to a port's device object and finds the port
// through DeviceExtension. URBs go to UsbBus::SubmitUrb, which queues a transfer under the bus
// lock, settles malformed ones straight away and wakes the bus thread; topology and PnP requests
// are completed on the spot. The bus interface hands out the same port pointer as its BusContext,
// which its callbacks cast back here. Submission and CancelRoutine both work under the bus lock,
// and IoSetCancelRoutine decides which of them takes a cancelled IRP.
UsbBusPort* PortOf(PVOID busContext)
{
    return static_cast<UsbBusPort*>(busContext);
}

// No count is kept, so holding the interface does not keep the port alive; its context is good
// only as long as the port exists.
void ReferenceInterface(PVOID) {}
void DereferenceInterface(PVOID) {}

void GetUsbdiVersion(PVOID, PUSBD_VERSION_INFORMATION version, ULONG* hcdCapabilities)
{
    if (version)
    {
        version->USBDI_Version = 0x600;
        version->Supported_USB_Version = 0x200;
    }
    if (hcdCapabilities)
        *hcdCapabilities = 0;
}

NTSTATUS QueryBusTime(PVOID busContext, ULONG* currentUsbFrame)
{
    if (!currentUsbFrame)
        return STATUS_INVALID_PARAMETER;
    *currentUsbFrame = PortOf(busContext)->Bus->CurrentFrame();
    return STATUS_SUCCESS;
}

// Refused, so isochronous OUT data has to come as a URB through IOCTL_INTERNAL_USB_SUBMIT_URB.
NTSTATUS SubmitIsoOutUrb(PVOID, URB*)
{
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS QueryBusInformation(PVOID, ULONG, PVOID, ULONG*, ULONG*)
{
    return STATUS_NOT_SUPPORTED;
}

BOOLEAN IsDeviceHighSpeed(PVOID busContext)
{
    return PortOf(busContext)->Function->IsHighSpeed() ? TRUE : FALSE;
}

// Returns the status from its argument, because the IRP may already be freed once
// IoCompleteRequest has run.
NTSTATUS Complete(PIRP irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}
}

DRIVER_OBJECT* UsbBusDispatch::Driver()
{
    // One driver object, built on first use, serves every port of every bus; whatever differs
    // between ports therefore has to come from the device extension.
    static DRIVER_OBJECT driver = [] {
        DRIVER_OBJECT object{};
        object.MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = InternalDeviceControl;
        object.MajorFunction[IRP_MJ_PNP] = Pnp;
        return object;
    }();
    return &driver;
}

NTSTATUS UsbBusDispatch::InternalDeviceControl(PDEVICE_OBJECT device, PIRP irp)
{
    auto* port = static_cast<UsbBusPort*>(device->DeviceExtension);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->Parameters.DeviceIoControl.IoControlCode)
    {
    case IOCTL_INTERNAL_USB_SUBMIT_URB:
        // Not completed here: SubmitUrb answers STATUS_PENDING even for a URB it refuses.
        return port->Bus->SubmitUrb(port, irp, static_cast<PURB>(stack->Parameters.Others.Argument1));
    case IOCTL_INTERNAL_USB_GET_TOPOLOGY_ADDRESS:
    {
        auto* address = static_cast<PUSB_TOPOLOGY_ADDRESS>(stack->Parameters.Others.Argument1);
        if (!address)
            return Complete(irp, STATUS_INVALID_PARAMETER);
        *address = USB_TOPOLOGY_ADDRESS{};
        // The rest of the address stays zero, which places the device directly on the root hub
        // with no external hub between.
        address->PciDeviceNumber = kControllerPciDevice;
        address->RootHubPortNumber = port->Number;
        return Complete(irp, STATUS_SUCCESS);
    }
    default:
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS UsbBusDispatch::Pnp(PDEVICE_OBJECT device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = irp->IoStatus.Status; // requests the bus does not serve keep theirs
    // A request for a newer version or a larger structure is accepted too and gets the version 1
    // table; the Size and Version written below tell the caller what it received.
    if (stack->MinorFunction == IRP_MN_QUERY_INTERFACE && stack->Parameters.QueryInterface.InterfaceType &&
        *stack->Parameters.QueryInterface.InterfaceType == USB_BUS_INTERFACE_USBDI_GUID &&
        stack->Parameters.QueryInterface.Version >= USB_BUSIF_USBDI_VERSION_1 &&
        stack->Parameters.QueryInterface.Size >= sizeof(USB_BUS_INTERFACE_USBDI_V1) &&
        stack->Parameters.QueryInterface.Interface)
    {
        auto* bus = reinterpret_cast<PUSB_BUS_INTERFACE_USBDI_V1>(stack->Parameters.QueryInterface.Interface);
        bus->Size = sizeof *bus;
        bus->Version = USB_BUSIF_USBDI_VERSION_1;
        bus->BusContext = device->DeviceExtension;
        bus->InterfaceReference = ReferenceInterface;
        bus->InterfaceDereference = DereferenceInterface;
        bus->GetUSBDIVersion = GetUsbdiVersion;
        bus->QueryBusTime = QueryBusTime;
        bus->SubmitIsoOutUrb = SubmitIsoOutUrb;
        bus->QueryBusInformation = QueryBusInformation;
        bus->IsDeviceHighSpeed = IsDeviceHighSpeed;
        status = STATUS_SUCCESS;
    }
    // The bus is the bottom of the device stack, so each PnP request is completed here, served or
    // not, and never passed down.
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS UsbBus::SubmitUrb(UsbBusPort* port, PIRP irp, PURB urb)
{
    UsbTransfer transfer{};
    transfer.Irp = irp;
    transfer.Urb = urb;
    transfer.State = UsbTransferState::Waiting;
    // Marked before the transfer can be seen by the bus thread, which may complete the IRP before
    // this method returns.
    IoMarkIrpPending(irp);
    {
        std::lock_guard<std::mutex> guard(mLock);
        ULONG now = FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
        // Queued before any check, so that refused requests also end through the port's list like
        // the others.
        UsbTransfer* queued = port->Queue(transfer);
        if (!urb || urb->UrbHeader.Length < sizeof(URB_HEADER))
        {
            // Nothing of the block can be trusted, not even where its status goes.
            FinishLocked(queued, USBD_STATUS_INVALID_PARAMETER, STATUS_INVALID_PARAMETER, now);
            queued->Urb = nullptr;
        }
        else if (!port->Connected)
        {
            FinishLocked(queued, USBD_STATUS_DEVICE_GONE, STATUS_NO_SUCH_DEVICE, now);
        }
        else
        {
            QueueLocked(port, queued);
        }
        // The lock is still held, so a CancelRoutine that fires from here on waits until the
        // transfer's state is settled.
        IoSetCancelRoutine(irp, CancelRoutine);
        // An IRP cancelled before the routine was set would never have it called, hence this
        // second look. Getting the routine back means that cancel will not call it, so the
        // cancellation is handled here; getting null means CancelRoutine has been claimed and does
        // the work once the lock is free.
        if (__atomic_load_n(&irp->Cancel, __ATOMIC_ACQUIRE) && IoSetCancelRoutine(irp, nullptr))
        {
            queued->OwnsIrp = true;
            // A transfer already refused above keeps its own error.
            if (queued->State == UsbTransferState::Waiting)
                FinishLocked(queued, USBD_STATUS_CANCELED, STATUS_CANCELLED, now);
        }
    }
    Kick();
    return STATUS_PENDING;
}

void UsbBus::QueueLocked(UsbBusPort* port, UsbTransfer* transfer)
{
    PURB urb = transfer->Urb;
    ULONG now = FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
    switch (urb->UrbHeader.Function)
    {
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
    {
        // The length is checked before the handle is read. A null pipe then stands for both a
        // short URB and an unknown handle, and both get the same answer.
        UsbPipe* pipe = urb->UrbHeader.Length >= sizeof(URB_BULK_OR_INTERRUPT_TRANSFER)
                            ? FindPipeLocked(port, urb->UrbBulkOrInterruptTransfer.PipeHandle)
                            : nullptr;
        if (!pipe || (pipe->Type != UsbdPipeTypeBulk && pipe->Type != UsbdPipeTypeInterrupt))
            FinishLocked(transfer, USBD_STATUS_INVALID_PIPE_HANDLE, STATUS_INVALID_PARAMETER, now);
        else if (!urb->UrbBulkOrInterruptTransfer.TransferBuffer &&
                 urb->UrbBulkOrInterruptTransfer.TransferBufferLength)
            FinishLocked(transfer, USBD_STATUS_INVALID_PARAMETER, STATUS_INVALID_PARAMETER, now);
        else
            transfer->Pipe = pipe;
        return;
    }
    case URB_FUNCTION_ISOCH_TRANSFER:
    {
        // An accepted transfer simply stays Waiting; only a refusal is finished here.
        USBD_STATUS status = ValidateIsochLocked(port, transfer, now);
        if (!USBD_SUCCESS(status))
            FinishLocked(transfer, status, UsbdStatusToNtStatus(status), now);
        return;
    }
    case URB_FUNCTION_SELECT_CONFIGURATION:
    case URB_FUNCTION_SELECT_INTERFACE:
    case URB_FUNCTION_ABORT_PIPE:
    case URB_FUNCTION_GET_CURRENT_FRAME_NUMBER:
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE:
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE:
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_ENDPOINT:
    case URB_FUNCTION_VENDOR_DEVICE:
    case URB_FUNCTION_VENDOR_INTERFACE:
    case URB_FUNCTION_VENDOR_ENDPOINT:
    case URB_FUNCTION_CLASS_DEVICE:
    case URB_FUNCTION_CLASS_INTERFACE:
    case URB_FUNCTION_CLASS_ENDPOINT:
    case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL:
    case URB_FUNCTION_SYNC_RESET_PIPE:
    case URB_FUNCTION_SYNC_CLEAR_STALL:
        return; // runs on the bus thread, in arrival order with the others of the device
    default:
        FinishLocked(transfer, USBD_STATUS_INVALID_URB_FUNCTION, STATUS_INVALID_PARAMETER, now);
        return;
    }
}

void UsbBus::CancelRoutine(PDEVICE_OBJECT device, PIRP irp)
{
    // Given up before waiting for mLock, so that the system-wide cancel lock is not held while
    // another thread has the bus.
    IoReleaseCancelSpinLock(irp->CancelIrql);
    auto* port = static_cast<UsbBusPort*>(device->DeviceExtension);
    UsbBus* bus = port->Bus;
    {
        std::lock_guard<std::mutex> guard(bus->mLock);
        ULONG now = bus->FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
        for (UsbTransfer& transfer : port->Transfers)
        {
            if (transfer.Irp != irp)
                continue;
            // Set even if the transfer has already finished. One that finished but is not yet due
            // loses its result: with Due 0x108 and a cancel in frame 0x106 it ends as cancelled,
            // while with Due 0x106 it keeps its status.
            transfer.OwnsIrp = true;
            // Whatever still waits for the device or is held back by it ends as cancelled.
            if (transfer.State == UsbTransferState::Waiting || transfer.Due > now)
                bus->FinishLocked(&transfer, USBD_STATUS_CANCELED, STATUS_CANCELLED, now);
            break;
        }
    }
    // Woken after the lock is released, as the bus thread needs that lock to complete the
    // transfer.
    bus->Kick();
}
