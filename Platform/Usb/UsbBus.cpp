#include "Platform/Usb/UsbBus.h"

#include "Platform/Usb/UsbBusInternal.h"

#include <algorithm>
#include <set>

namespace
{
constexpr LONGLONG kFrameUnits = 10000; // 100 ns units per bus frame
}

NTSTATUS UsbdStatusToNtStatus(USBD_STATUS status)
{
    if (USBD_SUCCESS(status))
        return STATUS_SUCCESS;
    switch (status)
    {
    case USBD_STATUS_CANCELED:
        return STATUS_CANCELLED;
    case USBD_STATUS_DEVICE_GONE:
        return STATUS_NO_SUCH_DEVICE;
    case USBD_STATUS_INVALID_PARAMETER:
    case USBD_STATUS_INVALID_URB_FUNCTION:
    case USBD_STATUS_INVALID_PIPE_HANDLE:
        return STATUS_INVALID_PARAMETER;
    default:
        return STATUS_UNSUCCESSFUL;
    }
}

void UsbBusPort::RequestService()
{
    Bus->Kick();
}

void UsbBusPort::Disconnect()
{
    Bus->Disconnect(&Device);
}

UsbBus::UsbBus()
{
    KeInitializeEvent(&mWake, SynchronizationEvent, FALSE);
    mEpoch = static_cast<LONGLONG>(KeQueryInterruptTime());
    mNextFrame = kFirstFrame;
    mThread.Start(ThreadMain, this);
}

UsbBus::~UsbBus()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto& port : mPorts)
            DisconnectLocked(port.get());
        mStop = true;
    }
    Kick();
    mThread.Join();
}

PDEVICE_OBJECT UsbBus::Plug(IUsbFunction* device)
{
    std::unique_ptr<UsbBusPort> port(new UsbBusPort{});
    port->Bus = this;
    port->Function = device;
    port->Connected = true;
    port->Device.DriverObject = UsbBusDispatch::Driver();
    port->Device.DeviceExtension = port.get();
    port->Device.StackSize = 1;
    UsbBusPort* plugged = port.get();
    {
        std::lock_guard<std::mutex> guard(mLock);
        USHORT number = 1;
        while (std::any_of(mPorts.begin(), mPorts.end(), [number](const std::unique_ptr<UsbBusPort>& other) {
            return !other->Retired && other->Number == number;
        }))
            ++number;
        port->Number = number;
        mPorts.push_back(std::move(port));
    }
    device->Connected(plugged);
    return &plugged->Device;
}

void UsbBus::Disconnect(PDEVICE_OBJECT physicalDevice)
{
    auto* port = static_cast<UsbBusPort*>(physicalDevice->DeviceExtension);
    bool wasConnected;
    {
        std::lock_guard<std::mutex> guard(mLock);
        wasConnected = port->Connected;
        DisconnectLocked(port);
    }
    if (wasConnected)
        port->Function->Connected(nullptr);
    Kick();
}

void UsbBus::Remove(PDEVICE_OBJECT physicalDevice)
{
    Disconnect(physicalDevice);
    std::lock_guard<std::mutex> guard(mLock);
    static_cast<UsbBusPort*>(physicalDevice->DeviceExtension)->Retired = true;
}

USHORT UsbBus::PortNumber(PDEVICE_OBJECT physicalDevice)
{
    return static_cast<UsbBusPort*>(physicalDevice->DeviceExtension)->Number;
}

ULONG UsbBus::CurrentFrame()
{
    return FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime())); // the epoch never changes
}

ULONG UsbBus::FrameAtLocked(LONGLONG interruptTime) const
{
    return kFirstFrame + static_cast<ULONG>((interruptTime - mEpoch) / kFrameUnits);
}

LONGLONG UsbBus::UnitsToNextFrameLocked() const
{
    auto now = static_cast<LONGLONG>(KeQueryInterruptTime());
    LONGLONG nextStart = mEpoch + (static_cast<LONGLONG>(FrameAtLocked(now) - kFirstFrame) + 1) * kFrameUnits;
    return nextStart - now;
}

void UsbBus::Kick()
{
    KeSetEvent(&mWake, IO_NO_INCREMENT, FALSE);
}

void UsbBus::DisconnectLocked(UsbBusPort* port)
{
    port->Connected = false;
    ULONG now = FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
    for (UsbTransfer& transfer : port->Transfers)
    {
        if (transfer.State == UsbTransferState::Waiting)
            FinishLocked(&transfer, USBD_STATUS_DEVICE_GONE, STATUS_NO_SUCH_DEVICE, now);
        else
            transfer.Due = std::min(transfer.Due, now);
    }
}

void UsbBus::FinishLocked(UsbTransfer* transfer, USBD_STATUS status, NTSTATUS irpStatus, ULONG due)
{
    transfer->State = UsbTransferState::Done;
    transfer->Status = status;
    transfer->IrpStatus = irpStatus;
    transfer->Due = due;
}

UsbPipe* UsbBus::FindPipeLocked(UsbBusPort* port, USBD_PIPE_HANDLE handle)
{
    for (auto& pipe : port->Pipes)
        if (pipe.get() == handle)
            return pipe->Active ? pipe.get() : nullptr;
    return nullptr;
}

void UsbBus::CancelPipeLocked(UsbBusPort* port, UsbPipe* pipe, ULONG now)
{
    for (UsbTransfer& transfer : port->Transfers)
    {
        if (transfer.Pipe != pipe)
            continue;
        if (transfer.State == UsbTransferState::Waiting)
            FinishLocked(&transfer, USBD_STATUS_CANCELED, STATUS_CANCELLED, now);
        else if (transfer.Due > now) // held back by the device: its caller wants it now
            FinishLocked(&transfer, USBD_STATUS_CANCELED, STATUS_CANCELLED, now);
    }
    pipe->NextFrame = 0;
}

bool UsbBus::NeedsFramesLocked() const
{
    for (const auto& port : mPorts)
        for (const UsbTransfer& transfer : port->Transfers)
            if ((transfer.State == UsbTransferState::Waiting && transfer.Pipe &&
                 transfer.Pipe->Type == UsbdPipeTypeIsochronous) ||
                (transfer.State == UsbTransferState::Done && transfer.Due != kUsbDelayForever))
                return true;
    return false;
}

void UsbBus::PassLocked(std::vector<PIRP>* ready)
{
    ULONG now = FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
    // Frames before the first one with packets need no visit, however long the bus slept.
    ULONG earliest = now;
    for (const auto& port : mPorts)
        for (const UsbTransfer& transfer : port->Transfers)
            if (transfer.State == UsbTransferState::Waiting && transfer.Pipe &&
                transfer.Pipe->Type == UsbdPipeTypeIsochronous && transfer.StartFrame < earliest)
                earliest = transfer.StartFrame;
    mNextFrame = std::max(mNextFrame, earliest);
    for (; mNextFrame < now; ++mNextFrame)
    {
        // What the host sends in a frame reaches the device before what it reads in it.
        for (const auto& port : mPorts)
            RunIsochFrameLocked(port.get(), mNextFrame, /*in*/ false);
        for (const auto& port : mPorts)
            RunIsochFrameLocked(port.get(), mNextFrame, /*in*/ true);
    }
    for (const auto& port : mPorts)
    {
        for (UsbTransfer& transfer : port->Transfers)
            if (transfer.State == UsbTransferState::Waiting && !transfer.Pipe)
                RunControlLocked(port.get(), &transfer, now);
        ServiceBulkLocked(port.get(), now);
    }
    for (const auto& port : mPorts)
    {
        // A pipe's completions come in the order of its transfers: one held back by the
        // device holds back those after it, also when the device stopped holding them.
        std::set<UsbPipe*> held;
        for (auto it = port->Transfers.begin(); it != port->Transfers.end();)
        {
            UsbTransfer& transfer = *it;
            if (transfer.State == UsbTransferState::Done && transfer.Due > now && transfer.Pipe)
                held.insert(transfer.Pipe);
            if (transfer.State != UsbTransferState::Done || transfer.Due > now || held.count(transfer.Pipe))
            {
                ++it;
                continue;
            }
            // A cancel routine that is about to run owns the request: it marks the transfer
            // and the next pass completes it.
            if (!transfer.OwnsIrp && !IoSetCancelRoutine(transfer.Irp, nullptr))
            {
                ++it;
                continue;
            }
            if (transfer.Urb)
                transfer.Urb->UrbHeader.Status = transfer.Status;
            transfer.Irp->IoStatus.Status = transfer.IrpStatus;
            transfer.Irp->IoStatus.Information = 0;
            ready->push_back(transfer.Irp);
            it = port->Transfers.erase(it);
        }
    }
}

void UsbBus::ThreadMain(PVOID self)
{
    static_cast<UsbBus*>(self)->Run();
}

void UsbBus::Run()
{
    for (;;)
    {
        std::vector<PIRP> ready;
        bool stop;
        LONGLONG wait = 0;
        {
            std::lock_guard<std::mutex> guard(mLock);
            PassLocked(&ready);
            stop = mStop && ready.empty();
            if (NeedsFramesLocked())
                wait = UnitsToNextFrameLocked();
        }
        if (!ready.empty())
        {
            KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
            for (PIRP irp : ready)
                IoCompleteRequest(irp, IO_NO_INCREMENT);
            KeLowerIrql(old);
            continue; // completion routines often send the next request at once
        }
        if (stop)
            return;
        LARGE_INTEGER timeout;
        timeout.QuadPart = -wait;
        KeWaitForSingleObject(&mWake, Executive, KernelMode, FALSE, wait > 0 ? &timeout : nullptr);
    }
}
