#pragma once
// The shape the client's generated modules share over their interface: a fixed place in the
// tree, writes of the module's own ids passed up to the root, module-local ids sent straight
// to the device through the root's device communication, and per-module defaults. The modules
// hold no values: the root's cache does.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"

namespace VX
{
// The write rule of the device's child modules: own ids (`own`: the id is in the module's
// block) climb to the root; module-local ids
// from a client go to the device communication of the engine root at the top of the tree (1;
// -1 when the top is no engine root, which has no device side), from the device are taken as
// they are (1); anything else is refused (-1).
int32_t SetChildModuleParamValue(LParameterizedModule& module, bool own, const ParamDescriptor& descriptor,
                                 const Variant& value, bool fromDevice);

template <class Interface>
class LGeneratedModuleT : public Interface
{
public:
    // Checks that the module sits Interface::kFirstOffset ids after the top module's first id;
    // the place stays stored even when it does not.
    void SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved) override
    {
        LParameterizedModule::SetFirstParamID(parent, firstId, reserved);
        if (this->GetOffsetFromTop() != Interface::kFirstOffset)
            VX_THROW_LOGIC_ERROR("Invalid FirstParamID");
    }

    // Own ids climb to the root; module-local ids from a client go to the device (1), from
    // the device are taken as they are (1); anything else is refused (-1).
    int32_t SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override
    {
        return SetChildModuleParamValue(*this, this->IsOwnParam(descriptor.id), descriptor, value, fromDevice);
    }

    // The root's value; an id that is not the module's is a logic error.
    void GetParamValueLocal(Variant& value, const ParamDescriptor& descriptor) override
    {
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

    // Called once by the create function right after construction: nothing to do.
    virtual void OnCreated() {}

protected:
    // The default of the module's parameter at `offset`.
    virtual void GetDefault(int32_t offset, Variant& value) const = 0;
};

// Makes a generated module and lets it know it exists.
template <class Module, class Interface>
RCPtr<Interface> CreateGeneratedModule()
{
    RCPtr<Module> module(new Module);
    module->OnCreated();
    return RCPtr<Interface>(module);
}
}
