/*
 * Gives the driver's standard settings their client-settable mask and their defaults, while the
 * shared module template does the loading and sending.
 */
#include "Tesshub/Middleware/CommonMiddleware/Src/DriverStandardProperties.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DriverStandardDefaults.h"

namespace VX
{
namespace
{
// Bit n stands for offset n: 1 + 4 + 16 = 0x15, so a client's rate list (bit 3) is answered
// E_FAIL.
constexpr uint32_t kClientSettable = 1u << LDriverStandardProperties::BufferSizeOffset |
                                     1u << LDriverStandardProperties::SampleRateOffset |
                                     1u << LDriverStandardProperties::ClockSourceOffset;
}

LDriverStandardProperties::LDriverStandardProperties()
    : LMiddlewareModuleT<IDriverStandardProperties>(kClientSettable, /*loads*/ true)
{
}

void LDriverStandardProperties::GetDefault(int32_t offset, Variant& value) const
{
    GetDriverStandardDefault(offset, {16, 2048, 16}, value);
}

RCPtr<IDriverStandardProperties> CreateDriverStandardPropertiesModule()
{
    return RCPtr<IDriverStandardProperties>(new LDriverStandardProperties);
}
}
