/*
 * Carries USB transfers between drivers' requests and device functions on one thread that counts
 * frames of 1 ms. Run repeats PassLocked under mLock: it runs the isochronous frames that have
 * ended, then control and bulk transfers, and collects the finished requests whose due frame has
 * come. Run completes those after releasing the lock, then sleeps until the next frame or a Kick.
 * A transfer goes from Waiting to Done with a due frame, and leaves its port's list before its
 * request is completed.
 */
#include "Platform/Usb/UsbBus.h"

#include "Platform/Core/RealtimeCpus.h"
#include "Platform/Core/RealtimeTrace.h"
#include "Platform/Kernel/Clock.h"
#include "Platform/Usb/UsbBusInternal.h"

#include <algorithm>

namespace
{
constexpr LONGLONG kFrameUnits = 10000; // 100 ns units per bus frame
}

// Every success status is settled first, so the switch sees failures; those it does not list
// become STATUS_UNSUCCESSFUL.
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

// Reuses a spare list node when there is one, which avoids an allocation. List nodes do not move,
// so the returned pointer holds until Remove, after which the node may carry another transfer.
UsbTransfer* UsbBusPort::Queue(const UsbTransfer& transfer)
{
    if (SpareTransfers.empty())
        Transfers.push_back(transfer);
    else
    {
        Transfers.splice(Transfers.end(), SpareTransfers, SpareTransfers.begin());
        Transfers.back() = transfer;
    }
    return &Transfers.back();
}

std::list<UsbTransfer>::iterator UsbBusPort::Remove(std::list<UsbTransfer>::iterator transfer)
{
    // Taken before the splice, after which `transfer` belongs to SpareTransfers and its successor
    // is no longer the one in Transfers.
    auto next = std::next(transfer);
    SpareTransfers.splice(SpareTransfers.end(), Transfers, transfer);
    return next;
}

void UsbBusPort::StartPass()
{
    for (const auto& pipe : Pipes)
        pipe->Blocked = false;
}

UsbBus::UsbBus() : mStepped(KernelClockIsStepped())
{
    // A synchronization event stays set until one wait consumes it, so a kick that comes before
    // the wait is not lost.
    KeInitializeEvent(&mWake, SynchronizationEvent, FALSE);
    // The moment frame kFirstFrame starts. It and mNextFrame must be set before the thread starts,
    // because its first pass reads them.
    mEpoch = static_cast<LONGLONG>(KeQueryInterruptTime());
    mNextFrame = kFirstFrame;
    mThread.Start(ThreadMain, this);
}

UsbBus::~UsbBus()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Finishes what is waiting and brings held transfers forward, so the thread can complete
        // them before it stops.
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
    // Kept because the unique_ptr is moved into mPorts. The port itself does not move, so the
    // address of its Device stays valid.
    UsbBusPort* plugged = port.get();
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Finds the lowest number that no port in service has: with 1 and 3 taken, the new port
        // gets 2.
        USHORT number = 1;
        while (std::any_of(mPorts.begin(), mPorts.end(), [number](const std::unique_ptr<UsbBusPort>& other) {
            return !other->Retired && other->Number == number;
        }))
            ++number;
        port->Number = number;
        mPorts.push_back(std::move(port));
    }
    // Called without mLock, which is not recursive: a device that answers by calling Disconnect
    // would otherwise deadlock.
    device->Connected(plugged);
    return &plugged->Device;
}

void UsbBus::Disconnect(PDEVICE_OBJECT physicalDevice)
{
    auto* port = static_cast<UsbBusPort*>(physicalDevice->DeviceExtension);
    bool wasConnected;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Read and cleared under one lock, so of several calls just one tells the device.
        wasConnected = port->Connected;
        DisconnectLocked(port);
    }
    if (wasConnected)
        port->Function->Connected(nullptr);
    Kick();
}

// The port stays in mPorts after it is retired, so its device object remains valid and its
// transfers can still complete; only its number becomes free. Disconnect takes mLock itself and so
// must come before the lock here.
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
    // Division drops the part of a frame already passed: 25000 units after the epoch is
    // kFirstFrame + 2.
    return kFirstFrame + static_cast<ULONG>((interruptTime - mEpoch) / kFrameUnits);
}

LONGLONG UsbBus::FrameStartLocked(ULONG frame) const
{
    return mEpoch + static_cast<LONGLONG>(frame - kFirstFrame) * kFrameUnits;
}

LONGLONG UsbBus::NextFrameStartLocked() const
{
    // Later than now by one frame at most: 25000 units after the epoch gives the frame start at
    // 30000.
    return FrameStartLocked(FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime())) + 1);
}

// The branches match the two waits in Run: with a stepped clock the thread waits on the kernel
// event, otherwise on mRealTimeWake.
void UsbBus::Kick()
{
    if (mStepped)
        KeSetEvent(&mWake, IO_NO_INCREMENT, FALSE);
    else
        mRealTimeWake.Kick();
}

void UsbBus::DisconnectLocked(UsbBusPort* port)
{
    port->Connected = false;
    ULONG now = FrameAtLocked(static_cast<LONGLONG>(KeQueryInterruptTime()));
    for (UsbTransfer& transfer : port->Transfers)
    {
        // Waiting transfers fail as gone. Others keep their result, but a later due frame is
        // pulled in to now: at frame 100, one due at 120 becomes due at 100 and one due at 90
        // stays.
        if (transfer.State == UsbTransferState::Waiting)
            FinishLocked(&transfer, USBD_STATUS_DEVICE_GONE, STATUS_NO_SUCH_DEVICE, now);
        else
            transfer.Due = std::min(transfer.Due, now);
    }
}

// Records the outcome only; the request is completed by a pass that finds `due` reached.
void UsbBus::FinishLocked(UsbTransfer* transfer, USBD_STATUS status, NTSTATUS irpStatus, ULONG due)
{
    transfer->State = UsbTransferState::Done;
    transfer->Status = status;
    transfer->IrpStatus = irpStatus;
    transfer->Due = due;
}

// The handle is compared with the port's own pipes and not dereferenced, so an unknown one gives
// null, as does a pipe that is no longer active.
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
        // A transfer that is done and already due keeps its result, since the next pass can
        // complete it.
        if (transfer.State == UsbTransferState::Waiting)
            FinishLocked(&transfer, USBD_STATUS_CANCELED, STATUS_CANCELLED, now);
        else if (transfer.Due > now) // held back by the device: its caller wants it now
            FinishLocked(&transfer, USBD_STATUS_CANCELED, STATUS_CANCELLED, now);
    }
    pipe->NextFrame = 0;
}

// Tells Run whether to wake at the next frame. Waiting control and bulk transfers do not count, as
// each pass serves them and a kick brings a pass; nor do those held forever, which no frame would
// release.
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

// Needs mLock. Requests are only gathered in `ready`, for Run to complete once the lock is free.
void UsbBus::PassLocked(std::vector<ReadyRequest>* ready)
{
    auto nowTime = static_cast<LONGLONG>(KeQueryInterruptTime());
    ULONG now = FrameAtLocked(nowTime);
    // Frames before the first one with packets need no visit, however long the bus slept.
    ULONG earliest = now;
    for (const auto& port : mPorts)
        for (const UsbTransfer& transfer : port->Transfers)
            if (transfer.State == UsbTransferState::Waiting && transfer.Pipe &&
                transfer.Pipe->Type == UsbdPipeTypeIsochronous && transfer.StartFrame < earliest)
                earliest = transfer.StartFrame;
    // Never moves back. With mNextFrame at 10, now 500 and the first packets in frame 498, it
    // jumps to 498 and the loop runs 498 and 499; without waiting isochronous transfers it jumps
    // to now and runs none.
    mNextFrame = std::max(mNextFrame, earliest);
    for (; mNextFrame < now; ++mNextFrame)
    {
        // A frame is due once it has ended.
        TraceRecordLateness(TraceStage::BusFrame, (nowTime - FrameStartLocked(mNextFrame + 1)) * 100, mNextFrame);
        // What the host sends in a frame reaches the device before what it reads in it.
        for (const auto& port : mPorts)
            RunIsochFrameLocked(port.get(), mNextFrame, /*in*/ false);
        for (const auto& port : mPorts)
            RunIsochFrameLocked(port.get(), mNextFrame, /*in*/ true);
    }
    for (const auto& port : mPorts)
    {
        // A transfer without a pipe is a control transfer.
        for (UsbTransfer& transfer : port->Transfers)
            if (transfer.State == UsbTransferState::Waiting && !transfer.Pipe)
                RunControlLocked(port.get(), &transfer, now);
        ServiceBulkLocked(port.get(), now);
    }
    for (const auto& port : mPorts)
    {
        // A pipe's completions come in the order of its transfers: one held back by the
        // device holds back those after it, also when the device stopped holding them.
        port->StartPass();
        for (auto it = port->Transfers.begin(); it != port->Transfers.end();)
        {
            UsbTransfer& transfer = *it;
            if (transfer.State == UsbTransferState::Done && transfer.Due > now && transfer.Pipe)
                transfer.Pipe->Blocked = true;
            if (transfer.State != UsbTransferState::Done || transfer.Due > now ||
                (transfer.Pipe && transfer.Pipe->Blocked))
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
            bool isoch = transfer.Pipe && transfer.Pipe->Type == UsbdPipeTypeIsochronous;
            // Isochronous requests carry the start of their due frame so that Run can trace their
            // lateness; 0 means there is none to trace.
            ready->push_back({transfer.Irp, isoch ? FrameStartLocked(transfer.Due) : 0});
            // Gone from the port before Run completes the request, so no later pass can collect it
            // twice.
            it = port->Remove(it);
        }
    }
}

void UsbBus::ThreadMain(PVOID self)
{
    static_cast<UsbBus*>(self)->Run();
}

void UsbBus::Run()
{
    // Reused, so that a pass allocates nothing once the list has grown to its size.
    std::vector<ReadyRequest> ready;
    ready.reserve(64);
    // The bus runs frames while streams run: the audio processors stay awake meanwhile.
    AudioCpuHold awake;
    for (;;)
    {
        ready.clear();
        bool stop;
        LONGLONG nextFrame = -1; // interrupt time; -1: only news wakes the bus
        {
            std::lock_guard<std::mutex> guard(mLock);
            PassLocked(&ready);
            // Stopping waits for a pass that finds nothing to complete, so requests finished by
            // the destructor still reach their owners.
            stop = mStop && ready.empty();
            if (NeedsFramesLocked())
                nextFrame = NextFrameStartLocked();
        }
        if (!ready.empty())
        {
            // mLock is free here, so a completion routine may call into the bus. Windows allows
            // completion routines to run at DISPATCH_LEVEL.
            KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
            for (const ReadyRequest& request : ready)
            {
                // What the completion routine does is as late as the transfer it completes.
                if (request.Due && TraceOn())
                {
                    auto nowTime = static_cast<LONGLONG>(KeQueryInterruptTime());
                    // Interrupt time counts 100 ns units, so the factor 100 gives nanoseconds: 250
                    // units late puts the due time 25000 ns before now.
                    TraceSetDue(TraceNowNs() - (nowTime - request.Due) * 100);
                    TraceRecord(TraceStage::IsochCompletion, 0);
                }
                IoCompleteRequest(request.Irp, IO_NO_INCREMENT);
                // Cleared so that this due time does not carry over to the next request.
                TraceSetDue(0);
            }
            KeLowerIrql(old);
            continue; // completion routines often send the next request at once
        }
        if (stop)
            return;
        auto now = static_cast<LONGLONG>(KeQueryInterruptTime());
        if (!mStepped)
        {
            awake.Want(nextFrame >= 0);
            // The frame's start as an absolute time of the monotonic clock.
            mRealTimeWake.WaitUntil(nextFrame < 0 ? -1 : TraceNowNs() + (nextFrame - now) * 100);
            continue;
        }
        LARGE_INTEGER timeout;
        // A negative timeout is relative in the kernel's convention: a frame 4000 units ahead
        // gives -4000.
        timeout.QuadPart = now - nextFrame;
        // When the next frame has already begun the wait is skipped and another pass runs at once,
        // because a value of 0 or more would not mean a relative time. Without a next frame, the
        // null timeout waits for a kick alone.
        if (nextFrame < 0 || timeout.QuadPart < 0)
            KeWaitForSingleObject(&mWake, Executive, KernelMode, FALSE, nextFrame < 0 ? nullptr : &timeout);
    }
}
