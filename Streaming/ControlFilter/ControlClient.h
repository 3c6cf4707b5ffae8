#pragma once
// What one open handle of the control filter carries: the device it reaches, the notify event
// its program registered (signalled when the device stops or goes away), the handle's ASIO
// streaming side and its raw MIDI ports. It lives in the filter's object bag, so it outlives the filter's close until
// the library frees the bag.
#include "Platform/Ks/Ks.h"
#include "Streaming/ControlFilter/AsioStreamClient.h"
#include "Streaming/ControlFilter/MidiPortClient.h"

class DeviceContext;

class ControlClient
{
public:
    static constexpr ULONG kTag = 0x6C43744E; // "NtCl"

    explicit ControlClient(DeviceContext* device);
    virtual ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // The client of a control filter, null when it carries none.
    static ControlClient* FromFilter(PKSFILTER filter) { return static_cast<ControlClient*>(filter->Context); }

    DeviceContext* Device() const { return mDevice; }
    AsioStreamClient& Asio() { return mAsio; }
    MidiPortClient& Midi() { return mMidi; }

    // At most one event at a time; a failed reference leaves the slot free. PASSIVE_LEVEL.
    NTSTATUS RegisterNotifyEvent(HANDLE event, PFILE_OBJECT fileObject);
    void UnregisterNotifyEvent();
    // Any IRQL up to DISPATCH_LEVEL.
    void SignalNotifyEvent();

private:
    DeviceContext* const mDevice;
    // The slot is written under the filter's control mutex and read by SignalNotifyEvent from
    // other threads: the object changes only under the lock.
    KSPIN_LOCK mNotifyLock;
    HANDLE mNotifyHandle = nullptr;
    PKEVENT mNotifyEvent = nullptr;
    PFILE_OBJECT mNotifyFile = nullptr;
    AsioStreamClient mAsio;
    MidiPortClient mMidi; // torn down first: its ports go before the streaming side
};

// Filter create and close of the control filter.
NTSTATUS ControlFilterCreate(PKSFILTER filter, PIRP irp);
NTSTATUS ControlFilterClose(PKSFILTER filter, PIRP irp);
