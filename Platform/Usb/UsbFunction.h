#pragma once
// The device side of the simulated USB bus: what a device plugged into it answers. The bus
// calls these on its bus thread with its lock held, so a device never calls back into the bus
// except through its UsbDeviceLink, and keeps every call short.
#include "Platform/Usb/Usbdi.h"

#include <vector>

// A completion delay that lasts until the transfer is cancelled or its pipe aborted.
constexpr ULONG kUsbDelayForever = 0xFFFFFFFF;

// The frame a completion held back `delay` frames from frame `now` is due in: a delay that
// would run past the last frame ends there, never wrapping round to an early one.
constexpr ULONG UsbDueFrame(ULONG now, ULONG delay)
{
    if (delay == kUsbDelayForever)
        return kUsbDelayForever;
    constexpr ULONG last = kUsbDelayForever - 1;
    return now < last && delay < last - now ? now + delay : last;
}

enum class UsbHandshake
{
    Ack,  // the transfer moved its data
    Nak,  // nothing now: the bus offers the transfer again later
    Stall // the endpoint refuses it
};

// What the bus offers a plugged device.
class UsbDeviceLink
{
public:
    // Asks the bus thread to offer pending transfers again soon (new IN data is ready).
    // Callable from any thread, also from inside a device call.
    virtual void RequestService() = 0;
    // The device leaves the bus as if its cable were pulled (UsbBus::Disconnect). Not from
    // inside a device call.
    virtual void Disconnect() = 0;

protected:
    ~UsbDeviceLink() = default;
};

class IUsbFunction
{
public:
    virtual ~IUsbFunction() = default;

    // Called once when the device is plugged (with the link) and once when it leaves the bus
    // (with null).
    virtual void Connected(UsbDeviceLink* link) = 0;
    virtual bool IsHighSpeed() = 0;
    // The configuration with this bConfigurationValue, all wTotalLength bytes, as the bus read
    // it when it enumerated the device; empty when there is none.
    virtual std::vector<UCHAR> EnumeratedConfiguration(UCHAR configurationValue) = 0;

    // A control transfer on the default pipe. `data` holds wLength bytes: the data stage to
    // send, or room for the answer, whose size the device writes to `length`. Answers
    // USBD_STATUS_SUCCESS, or USBD_STATUS_STALL_PID for a request it refuses.
    virtual USBD_STATUS Control(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length) = 0;

    // One isochronous packet of bus frame `frame`, (micro)frame `microframe` (0 to 7 at high
    // speed, 0 at full speed). The answer is the packet's status.
    virtual USBD_STATUS IsoOut(UCHAR endpoint, ULONG frame, UCHAR microframe, const UCHAR* data, ULONG length) = 0;
    virtual USBD_STATUS IsoIn(UCHAR endpoint, ULONG frame, UCHAR microframe, UCHAR* data, ULONG capacity,
                              ULONG* length) = 0;

    // Bulk and interrupt transfers, offered again while the device answers Nak.
    virtual UsbHandshake BulkOut(UCHAR endpoint, const UCHAR* data, ULONG length) = 0;
    virtual UsbHandshake BulkIn(UCHAR endpoint, UCHAR* data, ULONG capacity, ULONG* length) = 0;

    // Bus frames by which the completion of a finished transfer on `endpoint` (0 for the
    // default pipe) is held back; kUsbDelayForever holds it until it is cancelled.
    virtual ULONG CompletionDelay(UCHAR endpoint) = 0;
};
