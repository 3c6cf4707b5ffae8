/*
 * Sets up a module that loads its texts from the device, keeps no client value and defaults to
 * empty.
 */
#include "Tesshub/Middleware/CommonMiddleware/Src/Versions.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"

namespace VX
{
LVersions::LVersions() : LMiddlewareModuleT<IVersions>(0, /*loads*/ true) {}

void LVersions::GetDefault(int32_t, Variant& value) const
{
    value.Clear();
}

RCPtr<IVersions> CreateVersionsModule()
{
    return RCPtr<IVersions>(new LVersions);
}
}
