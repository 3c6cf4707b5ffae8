/*
 * Connects the device context's abstract requests to the driver's concrete classes. Callers reach
 * the operations through one registered pointer, which starts at the built-in parts object and can
 * be replaced. The audio device has to be created first, because both hubs are built on engines
 * taken from it. Questions about a filter are passed to the control client, wave filter or MIDI
 * filter code behind it.
 */
#include "Streaming/Device/DeviceParts.h"

#include "Streaming/AudioDevice/AudioDevice.h"
#include "Streaming/ControlFilter/ControlClient.h"
#include "Streaming/ControlFilter/ControlFilter.h"
#include "Streaming/Engine/StreamHub.h"
#include "Streaming/Midi/MidiPortHub.h"
#include "Streaming/MidiFilter/MidiFilter.h"
#include "Streaming/MidiFilter/MidiFilterFactory.h"
#include "Streaming/WaveFilter/WaveFilter.h"
#include "Streaming/WaveFilter/WaveFilterLayout.h"

namespace
{
const KSFILTER_DESCRIPTOR* const staticFilters[] = {&ControlFilterDescriptor};

// The driver's own parts: the product's device model with its hubs, the control filter,
// the wave filters and the MIDI filters.
class DriverParts final : public IDeviceParts
{
public:
    // Must equal the number of entries in staticFilters, since the library reads that many.
    ULONG StaticFilterCount() override { return 1; }
    const KSFILTER_DESCRIPTOR* const* StaticFilters() override { return staticFilters; }
    IAudioDevice* CreateAudioDevice(PKSDEVICE* holder, PCWSTR registryPath) override
    {
        return new AudioDevice(holder, registryPath);
    }
    IStreamHub* CreateStreamHub(IAudioDevice* hardware) override
    {
        // The downcast is unchecked: `hardware` must be non-null and come from CreateAudioDevice
        // of this same class. CreateMidiPortHub has the same condition.
        return new StreamHub(static_cast<AudioDevice*>(hardware)->GetAudioEngine());
    }
    IMidiPortHub* CreateMidiPortHub(IAudioDevice* hardware) override
    {
        return new MidiPortHub(static_cast<AudioDevice*>(hardware)->GetMidiEngine());
    }
    // The leading :: selects the free function; without it the method would call itself without
    // end. The other forwards of the same name need it too.
    void RebuildWaveFilters(DeviceContext* context) override { ::RebuildWaveFilters(context); }
    void CreateMidiFilters(DeviceContext* context) override { ::CreateMidiFilters(context); }
    void RegisterPinNames() override { ::RegisterPinNames(); }
    bool IsControlFilterStreaming(PKSFILTER filter) override
    {
        ControlClient* client = ControlClient::FromFilter(filter);
        // A filter with no client attached counts as not streaming.
        return client && client->Asio().IsStreaming();
    }
    bool IsWaveFilterRunning(PKSFILTER filter) override { return ::IsWaveFilterRunning(filter); }
    bool IsMidiObjectBusy(PVOID midiObject, ULONG value) override { return IsMidiFilterBusy(midiObject, value); }
    void SignalNotifyEvent(PKSFILTER filter) override
    {
        if (ControlClient* client = ControlClient::FromFilter(filter))
            client->SignalNotifyEvent();
    }
};

DriverParts driverParts;
IDeviceParts* registered = &driverParts;
}

IDeviceParts* DeviceParts()
{
    return registered;
}

// A plain store that affects later DeviceParts calls only. Objects made by the former parts stay
// in use, so a change in mid-life could hand them to parts that cannot downcast them.
void SetDeviceParts(IDeviceParts* parts)
{
    registered = parts ? parts : &driverParts;
}
