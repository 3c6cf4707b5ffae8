#pragma once
// The bus's own records of plugged devices, their pipes and the transfers in flight. All of it
// is guarded by the UsbBus lock.
#include "Platform/Usb/UsbBus.h"
#include "Platform/Usb/UsbBusIf.h"

#include <list>

struct UsbPipe
{
    UCHAR Endpoint;
    UCHAR Interface;
    USBD_PIPE_TYPE Type;
    USHORT MaximumPacketSize;
    UCHAR Interval;
    ULONG PacketsPerFrame; // isochronous packets the pipe carries per bus frame
    bool Active;           // false once its interface was selected again or deconfigured
    ULONG NextFrame;       // isochronous: first frame after the last one scheduled, 0 when idle
    // Within one pass of the bus thread over a port's transfers (cleared at its start): the
    // device answered NAK to one of the pipe's transfers, or holds one back, so those after
    // it wait.
    bool Blocked;
};

enum class UsbTransferState
{
    Waiting, // not yet done by the device
    Done,    // result known; reported once the bus frame reaches Due
};

struct UsbTransfer
{
    PIRP Irp;
    PURB Urb;
    UsbPipe* Pipe; // null on the default pipe
    UsbTransferState State;
    USBD_STATUS Status;
    NTSTATUS IrpStatus;
    ULONG Due;        // first bus frame in which the completion may be reported
    ULONG StartFrame; // isochronous
    ULONG Frames;     // isochronous: bus frames the packets span
    bool OwnsIrp;     // the cancel routine has been taken back (or has run)
};

struct UsbBusPort final : UsbDeviceLink
{
    void RequestService() override;
    void Disconnect() override;

    UsbBus* Bus;
    DEVICE_OBJECT Device; // the physical device object; DeviceExtension points here
    IUsbFunction* Function;
    USHORT Number; // root-hub port, 1-based
    bool Connected;
    bool Retired;
    UCHAR ConfigurationValue; // 0: not configured
    std::vector<UCHAR> Configuration;
    ULONG ConfigurationCount; // selections so far, which make the configuration handles
    USBD_CONFIGURATION_HANDLE ConfigurationHandle;
    std::vector<std::unique_ptr<UsbPipe>> Pipes; // never shrinks: pipe handles stay readable
    std::list<UsbTransfer> Transfers;            // in arrival order
    // Entries of transfers that ended, reused by the next ones: once streaming runs, queuing
    // and ending transfers allocates nothing.
    std::list<UsbTransfer> SpareTransfers;

    // Queues a copy of `transfer` after the others; the queued one.
    UsbTransfer* Queue(const UsbTransfer& transfer);
    // Takes a transfer out of the queue; the one after it.
    std::list<UsbTransfer>::iterator Remove(std::list<UsbTransfer>::iterator transfer);
    // Clears every pipe's pass marks.
    void StartPass();
};

// The bus interface and dispatch routines of the bus's driver object.
struct UsbBusDispatch
{
    static DRIVER_OBJECT* Driver();
    static NTSTATUS InternalDeviceControl(PDEVICE_OBJECT device, PIRP irp);
    static NTSTATUS Pnp(PDEVICE_OBJECT device, PIRP irp);
};

NTSTATUS UsbdStatusToNtStatus(USBD_STATUS status);
