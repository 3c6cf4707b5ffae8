#pragma once
// The shape the three middleware modules share over their interface: a fixed place in the
// tree, a link to the device (ModuleDeviceLink), reads that first load the module's values
// from the device when it loads them, and per-module defaults.
#include "Tesshub/Middleware/CommonMiddleware/Src/ModuleDeviceLink.h"

namespace VX
{
template <class Interface>
class LMiddlewareModuleT : public Interface
{
public:
    // Checks that the module sits Interface::kFirstOffset ids after the top module's first id.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved) override
    {
        LParameterizedModule::SetFirstParamID(parent, firstId, reserved);
        if (this->GetOffsetFromTop() != Interface::kFirstOffset)
            VX_THROW_LOGIC_ERROR("Invalid FirstParamID");
    }

    // See ModuleDeviceLink; a device value that belongs to another module is a logic error.
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override
    {
        bool foreign = false;
        int32_t result = mLink.SetParamValueLocal(descriptor, value, fromDevice, foreign);
        if (foreign)
            VX_THROW_LOGIC_ERROR();
        return result;
    }

    // The cached value, after loading from the device once where the module loads. An id
    // that is not the module's is a logic error.
    void GetParamValueLocal(Variant& value, const ParamDescriptor& descriptor) override
    {
        mLink.LoadOnce();
        if (!this->IsOwnParam(descriptor.id))
            VX_THROW_LOGIC_ERROR();
        LParameterizedModule::GetParamValueLocal(value, descriptor);
    }

    void GetParamValueDefault(Variant& value, int32_t id) override
    {
        int32_t offset;
        if (!this->IsOwnParam(id, &offset))
            VX_THROW_LOGIC_ERROR();
        GetDefault(offset, value);
    }

    // The device opened: send the module's values to it, then load them once.
    void OnParamRangesChanged() override
    {
        mLink.Push();
        mLink.LoadOnce();
    }

    void OnParamValuesChanged() override { mLink.Push(); }

protected:
    LMiddlewareModuleT(uint32_t clientSettable, bool loads)
        : mLink(*this, Interface::kFirstOffset, clientSettable, loads)
    {
    }

    // The default of the module's parameter at `offset`.
    virtual void GetDefault(int32_t offset, Variant& value) const = 0;

private:
    ModuleDeviceLink mLink;
};
}
