#pragma once
// VX::LAudioStatus (client): offset 0 streaming active, offset 1 the second status flag;
// both false until the device reports them.
#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"

namespace VX
{
class LAudioStatus : public LGeneratedModuleT<IAudioStatus>
{
public:
    static RCPtr<IAudioStatus> Create();

protected:
    void GetDefault(int32_t offset, Variant& value) const override;
};
}
