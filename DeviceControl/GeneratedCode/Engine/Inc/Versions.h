#pragma once
// VX::LVersions (client): the device's version information, offsets 0 and 1, as the server
// reports them; empty until it has.
#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"

namespace VX
{
class LVersions : public LGeneratedModuleT<IVersions>
{
public:
    static RCPtr<IVersions> Create();

protected:
    void GetDefault(int32_t offset, Variant& value) const override;
};
}
