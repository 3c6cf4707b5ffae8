#pragma once
// Stand-ins for the parts of the driver a device context creates and drives (hardware model,
// stream hub, MIDI port hub, control and wave filters), recording what the context asks.
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Device/DeviceParts.h"
#include "tests/Streaming/CallLog.h"

#include <string>
#include <vector>

struct FakeHardwareSettings
{
    NTSTATUS StartResult = STATUS_SUCCESS;
    NTSTATUS RunResult = STATUS_SUCCESS;
    bool Ready = true;
    bool ExternalClock = false;
};

class FakeParts final : public IDeviceParts
{
public:
    static constexpr ULONG kTag = 0x656B6146; // "Fake"

    CallLog Log;
    FakeHardwareSettings Hardware;
    bool CreateHardware = true;
    std::vector<ULONG> LayoutRates{44100};
    ULONG RunningStreams = 0;
    bool ControlStreaming = false;
    KEVENT* RebuildGate = nullptr; // when set, a rebuild waits for it
    // What the context was created with.
    KSDEVICE** SeenHolder = nullptr;
    std::u16string SeenRegistryPath;

    ULONG StaticFilterCount() override;
    const KSFILTER_DESCRIPTOR* const* StaticFilters() override;
    IAudioDevice* CreateAudioDevice(PKSDEVICE* holder, PCWSTR registryPath) override;
    IStreamHub* CreateStreamHub(IAudioDevice* hardware) override;
    IMidiPortHub* CreateMidiPortHub(IAudioDevice* hardware) override;
    void RebuildWaveFilters(DeviceContext* context) override;
    void CreateMidiFilters(DeviceContext* context) override;
    void RegisterPinNames() override;
    bool IsControlFilterStreaming(PKSFILTER controlFilter) override;
    bool IsWaveFilterRunning(PKSFILTER waveFilter) override;
    bool IsMidiObjectBusy(PVOID midiObject, ULONG value) override;
    void SignalNotifyEvent(PKSFILTER controlFilter) override;
};

// The filter descriptors of the doubles: the control filter (topology category, reference
// GUID) and a wave filter; both add themselves to the context's lists on create.
extern const KSFILTER_DESCRIPTOR ControlFilterDouble;
extern const KSFILTER_DESCRIPTOR WaveFilterDouble;
extern const GUID TopologyCategory;
