/*
 * Builds the device module with its four children and keeps it at the very start of the tree.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/Device.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/HardwareConfig.h"

namespace VX
{
RCPtr<LDevice> LDevice::Create()
{
    RCPtr<LDevice> device(new LDevice);
    device->CreateChildModules();
    return device;
}

void LDevice::SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved)
{
    // The base stores parent and id first, because the offset is computed from them. Under a top
    // module at 100, only 100 passes.
    IDevice::SetFirstParamID(parent, firstId, reserved);
    if (GetOffsetFromTop() != 0)
        VX_THROW_LOGIC_ERROR("Invalid FirstParamID");
}

void LDevice::CreateChildModules()
{
    mVersions = CreateVersionsModule();
    mDriverStandardProperties = CreateDriverStandardPropertiesModule();
    mAudioStatus = CreateAudioStatusModule();
    mHardwareConfig = LHardwareConfig::Create();
}
}
