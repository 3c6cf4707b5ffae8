/*
 * Creates the versions module through the shared creation template and gives a cleared value as
 * every parameter's default.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/Versions.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceChildModules.h"

namespace VX
{
RCPtr<IVersions> LVersions::Create()
{
    return CreateGeneratedModule<LVersions, IVersions>();
}

void LVersions::GetDefault(int32_t, Variant& value) const
{
    value.Clear();
}

RCPtr<IVersions> CreateVersionsModule()
{
    return LVersions::Create();
}
}
