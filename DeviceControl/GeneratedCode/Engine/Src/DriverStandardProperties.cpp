/*
 * Creates the driver standard properties module and supplies its default values from the shared
 * defaults function.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardProperties.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardDefaults.h"

namespace VX
{
RCPtr<IDriverStandardProperties> LDriverStandardProperties::Create()
{
    return CreateGeneratedModule<LDriverStandardProperties, IDriverStandardProperties>();
}

void LDriverStandardProperties::GetStandIn(int32_t offset, Variant& value)
{
    // The numbers are the buffer size's minimum, maximum and step, so offset 1 yields the list 64,
    // 4096, 32.
    GetDriverStandardDefault(offset, {64, 4096, 32}, value);
}

void LDriverStandardProperties::GetDefault(int32_t offset, Variant& value) const
{
    GetStandIn(offset, value);
}

RCPtr<IDriverStandardProperties> CreateDriverStandardPropertiesModule()
{
    return LDriverStandardProperties::Create();
}
}
