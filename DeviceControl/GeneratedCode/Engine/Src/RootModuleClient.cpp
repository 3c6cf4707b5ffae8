// The client's build of the root: no module handles a module-local id here (the modules send
// them to the device themselves), and a client's write that climbed the tree is committed and
// reported before it goes to the device.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

namespace VX
{
LParameterizedModule* LRootModule::GetModuleForParam(const ParamDescriptor&)
{
    return nullptr;
}

// The cache and the screens learn the value at once; the device's answer comes back later
// through ReceiveParamValues. A write that does not reach the device (its server gone) takes
// the value back, so the screens do not go on showing what the device never got. One that
// reaches the server is followed by a request of the parameter: the server does not answer a
// write the device refused (a device powered down takes no setting), and the value it sends
// for the request is the device's, the refused pick taken back.
int32_t LRootModule::SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    Variant before;
    GetCachedParamValue(before, descriptor);
    int32_t committed = RequestParamValue(descriptor, value);
    if (fromDevice)
        return committed;
    RCPtr<LDeviceCommunicationBase> communication = GetDeviceCommunication();
    int32_t written = communication ? communication->SetParamValue(descriptor, value) : E_FAIL;
    if (written < 0)
        RequestParamValue(descriptor, before);
    else
        communication->RequestParamValuesFor(descriptor);
    return written;
}
}
