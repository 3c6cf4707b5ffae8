#pragma once
// A simulated high-speed USB host controller with its root hub, played by the device host. A
// plugged device gets a physical device object whose driver is the bus: function drivers
// send it IRP_MJ_INTERNAL_DEVICE_CONTROL requests (URBs, the topology address) and
// IRP_MN_QUERY_INTERFACE for the USBDI bus interface.
//
// Time is the kernel clock: bus frame n (one millisecond, eight microframes at high speed)
// ends when the clock passes the bus's start plus n + 1 milliseconds, so tests step the bus
// with KernelClockAdvance. Requests are taken at any IRQL up to DISPATCH_LEVEL and always
// answered STATUS_PENDING; the bus thread completes them at DISPATCH_LEVEL: control requests
// and bulk transfers as soon as it runs, isochronous transfers once their last frame has
// ended. A transfer can be cancelled (STATUS_CANCELLED, USBD_STATUS_CANCELED) until then.
#include "Platform/Kernel/HostThread.h"
#include "Platform/Kernel/Wdm.h"
#include "Platform/Usb/FrameWaiter.h"
#include "Platform/Usb/UsbFunction.h"

#include <array>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

struct UsbBusPort;
struct UsbPipe;
struct UsbTransfer;

class UsbBus
{
public:
    // Starts the bus thread; frame numbering starts with the kernel clock's present time.
    // PASSIVE_LEVEL; with the stepped clock, after KernelClockUseStepped.
    UsbBus();
    // Disconnects what is still plugged, completes what is still pending and stops the thread.
    ~UsbBus();
    UsbBus(const UsbBus&) = delete;
    UsbBus& operator=(const UsbBus&) = delete;

    // Plugs `device` into the lowest free root-hub port and answers its physical device
    // object, the lower device of the function driver's stack. The device must stay alive
    // until Remove; it is told Connected(link) before this returns.
    PDEVICE_OBJECT Plug(IUsbFunction* device);
    // The device leaves the bus: pending transfers end with USBD_STATUS_DEVICE_GONE (IRP
    // status STATUS_NO_SUCH_DEVICE), and so does every later one. Safe to call twice.
    void Disconnect(PDEVICE_OBJECT physicalDevice);
    // After the function driver's Remove: disconnects when still connected and retires the
    // port. The device object's memory stays valid until the bus goes.
    void Remove(PDEVICE_OBJECT physicalDevice);

    // The bus frame now in progress. Any IRQL.
    ULONG CurrentFrame();
    // The root-hub port (1-based) of a plugged device.
    USHORT PortNumber(PDEVICE_OBJECT physicalDevice);

    // Frame numbers start here, so that 0 never is a frame a transfer ran in.
    static constexpr ULONG kFirstFrame = 0x100;

private:
    friend struct UsbBusDispatch;
    friend struct UsbBusPort;
    static void ThreadMain(PVOID self);
    void Run();
    void Kick();
    ULONG FrameAtLocked(LONGLONG interruptTime) const;
    LONGLONG NextFrameStartLocked() const;
    // A request whose transfer is done, with the interrupt time it was due (for the trace).
    struct ReadyRequest
    {
        PIRP Irp;
        LONGLONG Due;
    };
    void PassLocked(std::vector<ReadyRequest>* ready);
    LONGLONG FrameStartLocked(ULONG frame) const;
    bool NeedsFramesLocked() const;

    // Request intake (UsbBusDispatch.cpp).
    NTSTATUS SubmitUrb(UsbBusPort* port, PIRP irp, PURB urb);
    void QueueLocked(UsbBusPort* port, UsbTransfer* transfer);
    static void CancelRoutine(PDEVICE_OBJECT device, PIRP irp);

    // Control requests on the default pipe (UsbBusControl.cpp).
    void RunControlLocked(UsbBusPort* port, UsbTransfer* transfer, ULONG now);
    USBD_STATUS SelectConfigurationLocked(UsbBusPort* port, PURB urb);
    USBD_STATUS SelectInterfaceLocked(UsbBusPort* port, PURB urb);
    USBD_STATUS DescriptorRequestLocked(UsbBusPort* port, PURB urb);
    USBD_STATUS VendorOrClassRequestLocked(UsbBusPort* port, PURB urb);
    USBD_STATUS PipeRequestLocked(UsbBusPort* port, PURB urb, ULONG now);

    // Bulk and isochronous transfers (UsbBusTransfers.cpp).
    USBD_STATUS ValidateIsochLocked(UsbBusPort* port, UsbTransfer* transfer, ULONG now);
    void ServiceBulkLocked(UsbBusPort* port, ULONG now);
    void RunIsochFrameLocked(UsbBusPort* port, ULONG frame, bool in);

    void FinishLocked(UsbTransfer* transfer, USBD_STATUS status, NTSTATUS irpStatus, ULONG due);
    void CancelPipeLocked(UsbBusPort* port, UsbPipe* pipe, ULONG now);
    void DisconnectLocked(UsbBusPort* port);
    UsbPipe* FindPipeLocked(UsbBusPort* port, USBD_PIPE_HANDLE handle);

    std::mutex mLock;          // guards everything below and every port's state
    KEVENT mWake;              // a request arrived or the device has news (stepped clock)
    FrameWaiter mRealTimeWake; // the same in real time
    const bool mStepped;
    KernelHostThread mThread;
    bool mStop = false;
    LONGLONG mEpoch;                                 // interrupt time at which frame kFirstFrame began
    ULONG mNextFrame;                                // the oldest frame whose isochronous packets have not run yet
    std::vector<std::unique_ptr<UsbBusPort>> mPorts; // never shrinks: device objects stay valid
    std::array<UCHAR, 0x800> mOutPacket;             // an OUT packet as fetched for the wire (11-bit wMaxPacketSize)
};
