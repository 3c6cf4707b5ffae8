#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModule.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

namespace VX
{
int32_t SendLocalParamToDevice(LParameterizedModule& module, const ParamDescriptor& descriptor, const Variant& value)
{
    // A tree whose top is a program's own root (the screens' tree) has no device side.
    auto* root = dynamic_cast<LRootModule*>(module.GetTopModule());
    if (!root)
        return -1;
    RCPtr<LDeviceCommunicationBase> communication = root->GetDeviceCommunication();
    if (!communication)
        return -1;
    communication->SetParamValue(descriptor, value);
    return 1;
}
}
