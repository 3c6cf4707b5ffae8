/*
 * Sets up a middleware module with settable mask 0, so that no client value is kept, and false as
 * its default.
 */
#include "Tesshub/Middleware/CommonMiddleware/Src/AudioStatus.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"

namespace VX
{
LAudioStatus::LAudioStatus() : LMiddlewareModuleT<IAudioStatus>(0, /*loads*/ false) {}

void LAudioStatus::GetDefault(int32_t, Variant& value) const
{
    value.SetBool(false);
}

RCPtr<IAudioStatus> CreateAudioStatusModule()
{
    return RCPtr<IAudioStatus>(new LAudioStatus);
}
}
