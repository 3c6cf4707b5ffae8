#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardProperties.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardDefaults.h"

namespace VX
{
RCPtr<IDriverStandardProperties> LDriverStandardProperties::Create()
{
    return CreateGeneratedModule<LDriverStandardProperties, IDriverStandardProperties>();
}

void LDriverStandardProperties::GetDefault(int32_t offset, Variant& value) const
{
    GetDriverStandardDefault(offset, {64, 4096, 32}, value);
}

RCPtr<IDriverStandardProperties> CreateDriverStandardPropertiesModule()
{
    return LDriverStandardProperties::Create();
}
}
