/*
 * Routes reads and writes of parameters through a tree of modules, where a module's block of ids
 * starts at mFirstParamID. A call enters at the root, goes to the module that owns the id, and
 * climbs from parent to parent until an override handles it. In cached mode the root skips the
 * tree and uses the cache calls. SetFirstParamID must run before ids are routed, as it sets the
 * parent and the first id that the lookups rest on.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceInterface.h"

using VX::ParamDescriptor;
using VX::RCPtr;
using VX::Variant;

namespace
{
// Offsets are compared as unsigned numbers, so ids below a block count as outside it.
uint32_t OffsetOf(int32_t id, int32_t firstId)
{
    // With a first id of 100, id 105 gives 5 and id 99 gives 4294967295, which is beyond any
    // block's size.
    return static_cast<uint32_t>(id) - static_cast<uint32_t>(firstId);
}
}

void LParameterizedModule::SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved)
{
    mParent = parent;
    mFirstParamID = firstId;
    mReserved = reserved;
}

RCPtr<LParameterizedModule> LParameterizedModule::FindOwnerModule(int32_t id)
{
    return RCPtr<LParameterizedModule>(GetOwnerModule(id));
}

// The base claims whatever id it is asked for, so the range has to be checked before the call, as
// IRootModule does.
LParameterizedModule* LParameterizedModule::GetOwnerModule(int32_t)
{
    return this;
}

int32_t LParameterizedModule::SetParamValueLocal(const ParamDescriptor& descriptor, const Variant& value,
                                                 bool fromDevice)
{
    // A module without a block of its own may pass on module-local ids alone; any other id means
    // the routing went wrong, and it throws.
    if (mNumParams == 0 && !IsLocalParamId(descriptor.id))
        VX_THROW_LOGIC_ERROR();
    return mParent ? mParent->SetParamValueChild(descriptor, value, fromDevice) : -1;
}

void LParameterizedModule::GetParamValueLocal(Variant& value, const ParamDescriptor& descriptor)
{
    if (mNumParams == 0 && !IsLocalParamId(descriptor.id))
        VX_THROW_LOGIC_ERROR();
    if (mParent)
        mParent->GetParamValueChild(value, descriptor);
    else
        value.Clear();
}

// The parent is held for the call, so that a tree released meanwhile stays until it returns.
int32_t LParameterizedModule::SetParamValueChild(const ParamDescriptor& descriptor, const Variant& value,
                                                 bool fromDevice)
{
    RCPtr<LParameterizedModule> parent(mParent);
    return parent ? parent->SetParamValueChild(descriptor, value, fromDevice) : -1;
}

void LParameterizedModule::GetParamValueChild(Variant& value, const ParamDescriptor& descriptor)
{
    RCPtr<LParameterizedModule> parent(mParent);
    if (parent)
        parent->GetParamValueChild(value, descriptor);
    else
        value.Clear();
}

void LParameterizedModule::GetParamValueDefault(Variant& value, int32_t)
{
    value.Clear();
}

void LParameterizedModule::OnParamRangesChanged() {}

void LParameterizedModule::OnParamValuesChanged() {}

int32_t LParameterizedModule::RequestParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // Climbs until an override takes the value; a module with no parent and no override fails.
    return mParent ? mParent->RequestParamValue(descriptor, value) : E_FAIL;
}

void LParameterizedModule::GetCachedParamValue(Variant& value, const ParamDescriptor& descriptor)
{
    if (mParent)
        mParent->GetCachedParamValue(value, descriptor);
    else
        value.Clear();
}

LParameterizedModule* LParameterizedModule::GetTopModule()
{
    LParameterizedModule* top = this;
    while (top->mParent)
        top = top->mParent;
    return top;
}

// A module starting at 1200 below a top module starting at 1000 has offset 200.
int32_t LParameterizedModule::GetOffsetFromTop()
{
    return static_cast<int32_t>(OffsetOf(mFirstParamID, GetTopModule()->mFirstParamID));
}

// For a block of 10 from id 100, id 109 gives offset 9 and true, id 110 gives false. The offset is
// written only on true and may be null; a module with no parameters owns no id.
bool LParameterizedModule::IsOwnParam(int32_t id, int32_t* offset) const
{
    uint32_t own = OffsetOf(id, mFirstParamID);
    if (own >= static_cast<uint32_t>(mNumParams))
        return false;
    if (offset)
        *offset = static_cast<int32_t>(own);
    return true;
}

RCPtr<LParameterizedModule> IRootModule::FindModuleForParam(const ParamDescriptor& descriptor)
{
    return RCPtr<LParameterizedModule>(GetModuleForParam(descriptor));
}

LParameterizedModule* IRootModule::GetModuleForParam(const ParamDescriptor&)
{
    return nullptr;
}

int32_t IRootModule::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    if (IsCachedMode())
        return RequestParamValue(descriptor, value);
    LParameterizedModule* owner = nullptr;
    // Ids from 0 up are found by their block; a negative id must be module-local and is left to
    // GetModuleForParam. Without an owner the write fails.
    if (descriptor.id >= 0)
        owner = GetOwnerModule(descriptor.id);
    else if (IsLocalParamId(descriptor.id))
        owner = GetModuleForParam(descriptor);
    if (!owner)
        return E_FAIL;
    return owner->SetParamValueLocal(descriptor, value, /*fromDevice*/ false);
}

int32_t IRootModule::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    if (IsCachedMode())
    {
        GetCachedParamValue(value, descriptor);
        return S_OK;
    }
    // Negative ids have no owner on this path, so reading one outside cached mode empties the
    // value and fails.
    LParameterizedModule* owner = descriptor.id >= 0 ? GetOwnerModule(descriptor.id) : nullptr;
    if (!owner)
    {
        value.Clear();
        return E_FAIL;
    }
    owner->GetParamValueLocal(value, descriptor);
    // Success means that an owner was found and asked, not that it had a value.
    return S_OK;
}

void IRootModule::SetFirstParamID(LParameterizedModule* parent, int32_t firstId, int32_t reserved)
{
    LParameterizedModule::SetFirstParamID(parent, firstId, reserved);
    // The device's block starts at the root's own first id, so the root adds no offset.
    if (RCPtr<IDevice> device = GetDevice())
        device->SetFirstParamID(this, firstId, 0);
}

LParameterizedModule* IRootModule::GetOwnerModule(int32_t id)
{
    RCPtr<IDevice> device = GetDevice();
    // Ids below the tree's first one wrap to large offsets, so this one comparison rejects both
    // sides.
    if (!device || OffsetOf(id, mFirstParamID) >= static_cast<uint32_t>(kTreeParamCount))
        return nullptr;
    return device->GetOwnerModule(id);
}

void IRootModule::OnParamRangesChanged()
{
    if (RCPtr<IDevice> device = GetDevice())
        device->OnParamRangesChanged();
}

void IRootModule::OnParamValuesChanged()
{
    if (RCPtr<IDevice> device = GetDevice())
        device->OnParamValuesChanged();
}
