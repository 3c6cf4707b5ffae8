#pragma once
// VX::LHardwareConfig: one setting (offset 11) that no device parameter stands behind; a
// client's value is kept, saved and reported like any other.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"

namespace VX
{
class LHardwareConfig : public IHardwareConfig
{
public:
    static RCPtr<IHardwareConfig> Create();

    // Checks that the module sits 11 ids after the top module's first id.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved) override;
    // Writes follow the rule of the device's child modules (GeneratedModule.h).
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    // An id that is not the module's is a logic error in these two.
    void GetParamValueLocal(Variant& value, const ParamDescriptor& descriptor) override;
    // int32 0.
    void GetParamValueDefault(Variant& value, int32_t id) override;

private:
    LHardwareConfig() = default;
};
}
