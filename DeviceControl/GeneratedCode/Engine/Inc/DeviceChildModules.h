#pragma once
// Where the device module gets three of its children. The client build of the engine
// links its generated modules here; the server build links the middleware modules, which
// translate module values to device parameters. HardwareConfig is the same in both.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"

namespace VX
{
RCPtr<IVersions> CreateVersionsModule();
RCPtr<IDriverStandardProperties> CreateDriverStandardPropertiesModule();
RCPtr<IAudioStatus> CreateAudioStatusModule();
}
