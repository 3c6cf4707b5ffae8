/*
 * A child module with a fixed place in the tree, whose own parameters default to integer 0 and
 * which refuses to read ids that are not its own.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/HardwareConfig.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"

namespace VX
{
RCPtr<IHardwareConfig> LHardwareConfig::Create()
{
    return RCPtr<IHardwareConfig>(new LHardwareConfig);
}

void LHardwareConfig::SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved)
{
    LParameterizedModule::SetFirstParamID(parent, firstId, reserved);
    // Checked once the base has taken the new parent and first id. IDevice::GetOwnerModule routes
    // by this same constant, so a module placed elsewhere would not receive its ids.
    if (GetOffsetFromTop() != kFirstOffset)
        VX_THROW_LOGIC_ERROR("Invalid FirstParamID");
}

int32_t LHardwareConfig::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    return SetChildModuleParamValue(*this, IsOwnParam(descriptor.id), descriptor, value, fromDevice);
}

void LHardwareConfig::GetParamValueLocal(Variant& value, const ParamDescriptor& descriptor)
{
    if (!IsOwnParam(descriptor.id))
        VX_THROW_LOGIC_ERROR();
    LParameterizedModule::GetParamValueLocal(value, descriptor);
}

void LHardwareConfig::GetParamValueDefault(Variant& value, int32_t id)
{
    if (!IsOwnParam(id))
        VX_THROW_LOGIC_ERROR();
    value.SetInt32(0);
}
}
