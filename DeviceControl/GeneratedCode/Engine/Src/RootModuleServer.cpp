// The server's build of the root: device parameters are routed to the middleware modules that
// translate them, and a write that climbed the tree is committed at the root (the module below
// has already handed its device parameter to the device).
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceParamTable.h"

namespace VX
{
LParameterizedModule* LRootModule::GetModuleForParam(const ParamDescriptor& descriptor)
{
    const DeviceParamRow* row = FindDeviceParam(descriptor.id);
    switch (row ? row->module : DeviceParamModule::None)
    {
    case DeviceParamModule::Versions:
        return mDevice->GetVersions().Get();
    case DeviceParamModule::DriverStandardProperties:
        return mDevice->GetDriverStandardProperties().Get();
    case DeviceParamModule::AudioStatus:
        return mDevice->GetAudioStatus().Get();
    case DeviceParamModule::Device:
        // The device module has no parameter for these: the write or report it passes up
        // ends outside the tree (-1), and a read goes to the device side like any negative id.
        return mDevice.Get();
    default:
        return nullptr;
    }
}

int32_t LRootModule::SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    return RequestParamValue(descriptor, value);
}
}
