#pragma once
// VX::LVersions: the device's version text (offset 0) and firmware version text (offset 1),
// read from the device once it is open; a client cannot set them.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"
#include "Tesshub/Middleware/CommonMiddleware/Src/MiddlewareModule.h"

namespace VX
{
class LVersions : public LMiddlewareModuleT<IVersions>
{
public:
    LVersions();

protected:
    // Empty: the texts exist once the device told them.
    void GetDefault(int32_t offset, Variant& value) const override;
};
}
