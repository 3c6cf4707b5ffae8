/*
 * Gives the audio status parameters a starting value of false at any offset, and builds the module
 * for the device module.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/AudioStatus.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"

namespace VX
{
RCPtr<IAudioStatus> LAudioStatus::Create()
{
    return CreateGeneratedModule<LAudioStatus, IAudioStatus>();
}

void LAudioStatus::GetDefault(int32_t, Variant& value) const
{
    value.SetBool(false);
}

RCPtr<IAudioStatus> CreateAudioStatusModule()
{
    return LAudioStatus::Create();
}
}
