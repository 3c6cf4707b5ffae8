#pragma once
// VX::LDevice: the device module, sitting at the root's first id and owning the four child
// modules that hold the tree's 12 ids.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"

namespace VX
{
class LDevice : public IDevice
{
public:
    // A device module whose children exist already.
    static RCPtr<LDevice> Create();

    RCPtr<IVersions> GetVersions() const override { return mVersions; }
    RCPtr<IDriverStandardProperties> GetDriverStandardProperties() const override { return mDriverStandardProperties; }
    RCPtr<IAudioStatus> GetAudioStatus() const override { return mAudioStatus; }
    RCPtr<IHardwareConfig> GetHardwareConfig() const override { return mHardwareConfig; }

    // Places the children, then checks that the device sits at the top module's first id.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved) override;

    // Creates the four children (in the order Versions, DriverStandardProperties,
    // AudioStatus, HardwareConfig), replacing any held before.
    void CreateChildModules();

private:
    LDevice() = default;

    RCPtr<IVersions> mVersions;
    RCPtr<IDriverStandardProperties> mDriverStandardProperties;
    RCPtr<IAudioStatus> mAudioStatus;
    RCPtr<IHardwareConfig> mHardwareConfig;
};
}
