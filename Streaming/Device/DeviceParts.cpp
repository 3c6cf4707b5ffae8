#include "Streaming/Device/DeviceParts.h"

namespace
{
class NoParts final : public IDeviceParts
{
public:
    ULONG StaticFilterCount() override { return 0; }
    const KSFILTER_DESCRIPTOR* const* StaticFilters() override { return nullptr; }
    IAudioDevice* CreateAudioDevice(PKSDEVICE*, PCWSTR) override { return nullptr; }
    IStreamHub* CreateStreamHub(IAudioDevice*) override { return nullptr; }
    IMidiPortHub* CreateMidiPortHub(IAudioDevice*) override { return nullptr; }
    void RebuildWaveFilters(DeviceContext*) override {}
    void CreateMidiFilters(DeviceContext*) override {}
    void RegisterPinNames() override {}
    bool IsControlFilterStreaming(PKSFILTER) override { return false; }
    bool IsWaveFilterRunning(PKSFILTER) override { return false; }
    bool IsMidiObjectBusy(PVOID, ULONG) override { return false; }
    void SignalNotifyEvent(PKSFILTER) override {}
    ULONG SelectedAsioRate() override { return 0; }
};

NoParts noParts;
IDeviceParts* registered = &noParts;
}

IDeviceParts* DeviceParts()
{
    return registered;
}

void SetDeviceParts(IDeviceParts* parts)
{
    registered = parts ? parts : &noParts;
}
