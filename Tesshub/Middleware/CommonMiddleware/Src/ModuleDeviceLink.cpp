#include "Tesshub/Middleware/CommonMiddleware/Src/ModuleDeviceLink.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "Tesshub/Middleware/CommonMiddleware/Src/ParamTranslation.h"

using VX::ParamDescriptor;
using VX::RCPtr;
using VX::Variant;

ModuleDeviceLink::ModuleDeviceLink(LParameterizedModule& owner, int32_t treeFirstOffset, uint32_t clientSettable,
                                   bool loads)
    : mOwner(owner), mTreeFirstOffset(treeFirstOffset), mClientSettable(clientSettable), mLoads(loads)
{
}

RCPtr<LDeviceCommunicationBase> ModuleDeviceLink::Communication()
{
    auto* root = dynamic_cast<VX::LRootModule*>(mOwner.GetTopModule());
    return root ? root->GetDeviceCommunication() : nullptr;
}

int32_t ModuleDeviceLink::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice,
                                             bool& foreign)
{
    foreign = false;
    RCPtr<LDeviceCommunicationBase> communication = Communication();
    // What the device side answered a client's value; refused until it was asked.
    int32_t deviceResult = E_FAIL;
    ParamDescriptor moduleParam;
    Variant converted;
    const Variant* moduleValue = &value;
    int32_t offset =
        static_cast<int32_t>(static_cast<uint32_t>(descriptor.id) - static_cast<uint32_t>(mOwner.GetFirstParamID()));

    if (descriptor.id >= 0)
    {
        if (static_cast<uint32_t>(offset) >= static_cast<uint32_t>(mOwner.GetNumParams()))
            return -1;
        moduleParam = descriptor;
        ParamDescriptor device;
        Variant deviceValue;
        if (!fromDevice && communication &&
            TranslateModuleParamValueToDeviceParamValue(mTreeFirstOffset + offset, value, device, deviceValue) == S_OK)
            deviceResult = communication->SetParamValue(device, deviceValue);
    }
    else if (IsLocalParamId(descriptor.id))
    {
        // A client's value of a device parameter is the parameter's bytes, as the device's own
        // are: a number or a text in their place would be taken for bytes nobody meant.
        if (!fromDevice && value.GetType() != VX::VariantType::Bytes)
            return E_FAIL;
        if (!fromDevice && communication)
            deviceResult = communication->SetParamValue(descriptor, value);
        int32_t treeOffset;
        if (!TranslateDeviceParamValueToModuleParamValue(descriptor.id, value, treeOffset, converted))
            return S_FALSE;
        offset = treeOffset - mTreeFirstOffset;
        if (offset < 0 || offset >= mOwner.GetNumParams())
        {
            foreign = true;
            return E_FAIL;
        }
        moduleParam.id = mOwner.GetFirstParamID() + offset;
        moduleValue = &converted;
    }
    else
    {
        return -1;
    }

    if (!fromDevice)
    {
        if ((mClientSettable & (1u << offset)) == 0)
            return E_FAIL;
        // A value the device refused is not committed: no cache, no save, no echo. The
        // client's connection subscribes it on the refusal and so learns the device's value.
        if (deviceResult < 0)
            return deviceResult;
    }
    int32_t committed = mOwner.SetParamValueChild(moduleParam, *moduleValue, fromDevice);
    // The device took a client's value that the tree could not keep (its store failed): the
    // device gets the kept value back, so that the failed write changes nothing.
    if (committed < 0 && !fromDevice && communication)
        SendCachedValue(*communication, offset);
    return committed;
}

void ModuleDeviceLink::SendCachedValue(LDeviceCommunicationBase& communication, int32_t offset)
{
    ParamDescriptor param;
    param.id = mOwner.GetFirstParamID() + offset;
    Variant value;
    mOwner.GetParamValueChild(value, param);
    ParamDescriptor device;
    Variant deviceValue;
    if (TranslateModuleParamValueToDeviceParamValue(mTreeFirstOffset + offset, value, device, deviceValue) == S_OK)
        communication.SetParamValue(device, deviceValue);
}

void ModuleDeviceLink::Push()
{
    RCPtr<LDeviceCommunicationBase> communication = Communication();
    if (!communication)
        return;
    for (int32_t offset = 0; offset < mOwner.GetNumParams(); ++offset)
        SendCachedValue(*communication, offset);
}

void ModuleDeviceLink::LoadOnce()
{
    if (!mLoads || mLoaded)
        return;
    RCPtr<LDeviceCommunicationBase> communication = Communication();
    // Nothing to read before the device is open; the first read after it opens loads. (A
    // read while it was closed must not use up the one load: the version texts are read
    // from the device nowhere else.)
    if (!communication || !communication->IsDeviceAttached())
        return;
    mLoaded = true;
    for (int32_t offset = 0; offset < mOwner.GetNumParams(); ++offset)
    {
        ParamDescriptor device;
        device.id = DeviceParamForModuleOffset(mTreeFirstOffset + offset);
        Variant deviceValue;
        int32_t treeOffset;
        Variant moduleValue;
        if (communication->GetParamValue(device, deviceValue) < 0 ||
            !TranslateDeviceParamValueToModuleParamValue(device.id, deviceValue, treeOffset, moduleValue))
            continue;
        ParamDescriptor param;
        param.id = mOwner.GetFirstParamID() + offset;
        mOwner.SetParamValueLocal(param, moduleValue, /*fromDevice*/ true);
    }
}
