/*
 * Routes a value set on a child module: non-negative ids go to the base module, local ids to the
 * device communication.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

namespace VX
{
int32_t SetChildModuleParamValue(LParameterizedModule& module, bool own, const ParamDescriptor& descriptor,
                                 const Variant& value, bool fromDevice)
{
    // The qualified call bypasses the child's override, which itself calls this function; a
    // virtual call would recurse without end.
    if (descriptor.id >= 0)
        return own ? module.LParameterizedModule::SetParamValueLocal(descriptor, value, fromDevice) : -1;
    if (!IsLocalParamId(descriptor.id))
        return -1;
    if (fromDevice)
        return S_FALSE;
    // A tree whose top is a program's own root (the screens' tree) has no device side.
    auto* root = dynamic_cast<LRootModule*>(module.GetTopModule());
    if (!root)
        return -1;
    RCPtr<LDeviceCommunicationBase> communication = root->GetDeviceCommunication();
    if (!communication)
        return -1;
    communication->SetParamValue(descriptor, value);
    return S_FALSE;
}
}
