// The server's build of the root: device parameters are routed to the middleware modules that
// translate them, and a write that climbed the tree is committed at the root (the module below
// has already handed its device parameter to the device).
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceParamId.h"

namespace VX
{
LParameterizedModule* LRootModule::GetModuleForParam(const ParamDescriptor& descriptor)
{
    RCPtr<LParameterizedModule> module;
    switch (descriptor.id)
    {
    case DeviceParam::DeviceVersionText:
    case DeviceParam::FirmwareVersionText:
        module = mDevice->GetVersions();
        break;
    case DeviceParam::StreamingActive:
    case DeviceParam::StatusFlag:
        module = mDevice->GetAudioStatus();
        break;
    case DeviceParam::SampleRate:
    case DeviceParam::SampleRateList:
    case DeviceParam::ClockSourceIndex:
    case DeviceParam::ClockSourceList:
    case DeviceParam::ClockStatus:
    case DeviceParam::BufferSize:
    case DeviceParam::BufferSizeLimits:
    case DeviceParam::Latencies:
        module = mDevice->GetDriverStandardProperties();
        break;
    case DeviceParam::DeviceSetting:
    case DeviceParam::UsbStatusFlag:
    case DeviceParam::DeviceRequestEvent:
        // The device module has no parameter for these: the write or report it passes up
        // ends outside the tree (-1), and a read goes to the device side like any negative id.
        module = mDevice;
        break;
    default:
        break;
    }
    return module.Get();
}

int32_t LRootModule::SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    return RequestParamValue(descriptor, value);
}
}
