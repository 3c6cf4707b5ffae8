#pragma once
// What a middleware module does with the device, kept beside the module: a client's value
// goes to the device as its device parameter, a device value comes back as the module's
// value, the module's cached values are sent again when the device opens, and the module
// reads its values from the device once. Everything runs under the root lock.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

class LDeviceCommunicationBase;

class ModuleDeviceLink
{
public:
    // `owner`'s block starts at `treeFirstOffset` in the tree. Bit n of `clientSettable` is
    // set when a client's value for the module's offset n is kept (once the device took it);
    // the others are sent to the device and answered E_FAIL, so that the client is told the
    // device's own value. `loads`: the module reads its values from the device once.
    ModuleDeviceLink(LParameterizedModule& owner, int32_t treeFirstOffset, uint32_t clientSettable, bool loads);

    // The module's SetParamValueLocal. Own ids: a client's value is translated and sent to
    // the device (one of another type than the parameter's, or one the device could not hold
    // exactly, is refused: E_FAIL). Device parameter ids: a client's value, a byte block (any
    // other type is refused), is sent as it is, then converted to the module value (1 when it
    // does not convert); `foreign` is set when it converts to another module's parameter. A
    // client's value is then kept only for settable offsets
    // and only when the device side took it; a kept or device value is committed at the root.
    // A client's value whose commit fails (the store could not keep it) is the commit's failure,
    // and the device is sent the value the tree kept. -1 for an id outside the block or a
    // negative id that is no device parameter.
    int32_t SetParamValueLocal(const VX::ParamDescriptor& descriptor, const VX::Variant& value, bool fromDevice,
                               bool& foreign);
    // Sends each cached value of the module to the device; answers are not awaited.
    void Push();
    // Once the device is open: reads each of the module's device parameters and commits what
    // converts, once per process.
    void LoadOnce();

private:
    VX::RCPtr<LDeviceCommunicationBase> Communication();
    // Sends the cached value of the module's `offset` to the device, when it translates.
    void SendCachedValue(LDeviceCommunicationBase& communication, int32_t offset);

    LParameterizedModule& mOwner;
    const int32_t mTreeFirstOffset;
    const uint32_t mClientSettable;
    const bool mLoads;
    bool mLoaded = false;
};
