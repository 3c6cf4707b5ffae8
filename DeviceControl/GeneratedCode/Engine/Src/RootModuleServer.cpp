// The server's build of the root: device parameters are routed to the middleware modules that
// translate them, and a write that climbed the tree is committed at the root (the module below
// has already handed its device parameter to the device, and takes it back there when the
// commit fails).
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

namespace
{
// Whether a client's value is of the parameter's own type, the type of its default: a value of
// another type would be kept, saved and told to every client as that parameter's. An id
// outside the tree has no type here (the commit refuses it).
bool IsOfParamType(LParameterizedModule& root, const ParamDescriptor& descriptor, const Variant& value)
{
    LParameterizedModule* owner = root.GetOwnerModule(descriptor.id);
    if (!owner)
        return true;
    Variant typical;
    owner->GetParamValueDefault(typical, descriptor.id);
    return typical.IsEmpty() || typical.GetType() == value.GetType();
}
}

// A client's value of another type than the parameter's is refused, and one that the store
// cannot keep fails; either changes nothing. A value the device reports is what the device
// holds, and so what clients are shown, even when the store cannot keep it (the store says
// why).
int32_t LRootModule::SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice)
{
    if (!fromDevice && !IsOfParamType(*this, descriptor, value))
        return E_FAIL;
    int32_t committed = RequestParamValue(descriptor, value);
    if (committed < 0 && fromDevice)
        return CommitParamValue(descriptor, value, /*save*/ false);
    return committed;
}
}
