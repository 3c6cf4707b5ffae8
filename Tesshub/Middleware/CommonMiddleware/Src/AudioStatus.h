#pragma once
// VX::LAudioStatus: whether the device streams (offset 0) and its status flag (offset 1), as
// the device reports them; a client cannot set them, and they are never read on demand.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"
#include "Tesshub/Middleware/CommonMiddleware/Src/MiddlewareModule.h"

namespace VX
{
class LAudioStatus : public LMiddlewareModuleT<IAudioStatus>
{
public:
    LAudioStatus();

protected:
    // bool false for both.
    void GetDefault(int32_t offset, Variant& value) const override;
};
}
