#pragma once
// What the device context creates and asks of the rest of the driver: the hardware model, the
// stream hub and the MIDI port hub it owns, and the filters it builds, lists and queries. The
// context sees them only through these operations. By default they are the driver's own
// (the product's device model and the hubs on its engines); tests may register others with
// SetDeviceParts before the first device is added.
#include "Platform/Ks/Ks.h"
#include "Streaming/Device/DeviceEvents.h"
#include "Streaming/Engine/StreamLayout.h"

class DeviceContext;

// The hardware model of the device.
class IAudioDevice
{
public:
    virtual ~IAudioDevice() = default;
    virtual void SetListener(IDeviceEvents* listener) = 0;
    virtual NTSTATUS Start(PCM_RESOURCE_LIST translatedResources) = 0; // null when powering up
    virtual NTSTATUS Run() = 0;
    virtual void Stop(ULONG reason) = 0; // a HardwareStopReason
    virtual bool IsReady() = 0;
    virtual bool IsExternalClock() = 0;
};

// The stream hub on the hardware's audio engine.
class IStreamHub
{
public:
    virtual ~IStreamHub() = default;
    virtual void SetEventSink(IStreamEvents* events) = 0;
    // A copy of the stream layout in force.
    virtual void GetLayout(StreamLayout* layout) = 0;
    // Applies the rate at `rateIndex` of the layout *layoutId when that is the layout in
    // force and no stream runs; writes back the layout id in force. Answers the rate now in
    // force (Hz).
    virtual ULONG SetRate(ULONG* layoutId, ULONG rateIndex) = 0;
    // Running wave streams and buffer clients.
    virtual ULONG RunningCount() = 0;
};

// The MIDI port hub on the hardware's MIDI engine.
class IMidiPortHub
{
public:
    virtual ~IMidiPortHub() = default;
};

class IDeviceParts
{
public:
    // The filters whose factories every device gets from the start (the control filter).
    virtual ULONG StaticFilterCount() = 0;
    virtual const KSFILTER_DESCRIPTOR* const* StaticFilters() = 0;

    // Null when the object cannot be created; the context then goes on without it.
    virtual IAudioDevice* CreateAudioDevice(PKSDEVICE* holder, PCWSTR registryPath) = 0;
    virtual IStreamHub* CreateStreamHub(IAudioDevice* hardware) = 0;
    virtual IMidiPortHub* CreateMidiPortHub(IAudioDevice* hardware) = 0;

    // PASSIVE_LEVEL, from the context's Start and its deferred rebuild.
    virtual void RebuildWaveFilters(DeviceContext* context) = 0;
    virtual void CreateMidiFilters(DeviceContext* context) = 0;
    // Once per device, when the host's version has pin-name categories.
    virtual void RegisterPinNames() = 0;

    // Questions about open filters, asked under the context's list locks: must not block.
    virtual bool IsControlFilterStreaming(PKSFILTER controlFilter) = 0;
    virtual bool IsWaveFilterRunning(PKSFILTER waveFilter) = 0;
    virtual bool IsMidiObjectBusy(PVOID midiObject, ULONG value) = 0;
    // Signals the notification event a client registered on the control filter, if any.
    virtual void SignalNotifyEvent(PKSFILTER controlFilter) = 0;

protected:
    ~IDeviceParts() = default;
};

// The registered parts (never null). Register before DriverEntry runs; null restores the
// driver's own.
IDeviceParts* DeviceParts();
void SetDeviceParts(IDeviceParts* parts);
