/*
 * Passes calls made on a device module on to its four child modules, skipping a child whose getter
 * yields null. Numbering gives each child a first id at a fixed offset from the device's own first
 * id. The owner lookup uses the same offsets in reverse, so the two must stay in step.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"

using VX::RCPtr;

void IDevice::SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved)
{
    LParameterizedModule::SetFirstParamID(parent, firstId, reserved);
    if (RCPtr<IVersions> versions = GetVersions())
        versions->SetFirstParamID(this, firstId + IVersions::kFirstOffset, 0);
    if (RCPtr<IDriverStandardProperties> properties = GetDriverStandardProperties())
        properties->SetFirstParamID(this, firstId + IDriverStandardProperties::kFirstOffset, 0);
    if (RCPtr<IAudioStatus> status = GetAudioStatus())
        status->SetFirstParamID(this, firstId + IAudioStatus::kFirstOffset, 0);
    if (RCPtr<IHardwareConfig> config = GetHardwareConfig())
        config->SetFirstParamID(this, firstId + IHardwareConfig::kFirstOffset, 0);
}

LParameterizedModule* IDevice::GetOwnerModule(int32_t id)
{
    // Unsigned subtraction turns an id below the first one into a huge offset: with a first id of
    // 100, id 99 gives 4294967295, which fails the tests below and leaves child null.
    uint32_t offset = static_cast<uint32_t>(id) - static_cast<uint32_t>(mFirstParamID);
    RCPtr<LParameterizedModule> child;
    // The tests run in rising offset order, so each needs only an upper bound, the point where the
    // next child begins.
    if (offset < IDriverStandardProperties::kFirstOffset)
        child = GetVersions();
    else if (offset < IAudioStatus::kFirstOffset)
        child = GetDriverStandardProperties();
    else if (offset < IHardwareConfig::kFirstOffset)
        child = GetAudioStatus();
    else if (offset < IRootModule::kTreeParamCount)
        child = GetHardwareConfig();
    // The child looks the id up in turn.
    return child ? child->GetOwnerModule(id) : nullptr;
}

void IDevice::OnParamRangesChanged()
{
    if (RCPtr<IVersions> versions = GetVersions())
        versions->OnParamRangesChanged();
    if (RCPtr<IDriverStandardProperties> properties = GetDriverStandardProperties())
        properties->OnParamRangesChanged();
    if (RCPtr<IAudioStatus> status = GetAudioStatus())
        status->OnParamRangesChanged();
    if (RCPtr<IHardwareConfig> config = GetHardwareConfig())
        config->OnParamRangesChanged();
}

void IDevice::OnParamValuesChanged()
{
    if (RCPtr<IVersions> versions = GetVersions())
        versions->OnParamValuesChanged();
    if (RCPtr<IDriverStandardProperties> properties = GetDriverStandardProperties())
        properties->OnParamValuesChanged();
    if (RCPtr<IAudioStatus> status = GetAudioStatus())
        status->OnParamValuesChanged();
    if (RCPtr<IHardwareConfig> config = GetHardwareConfig())
        config->OnParamValuesChanged();
}
