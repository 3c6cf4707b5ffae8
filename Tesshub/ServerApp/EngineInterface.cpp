/*
 * Passes parameter reads, writes and meter settings down to the module tree's root, and questions
 * about the device itself to the device side. Both handles are null until Initialize sets them, so
 * each forwarding method tests its handle first. Changes travel the other way: the root calls
 * OnRootModuleValues, which hands them to the receiver only while mInitialized is set.
 */
#include "Tesshub/ServerApp/EngineInterface.h"

#include "ZIZizuzorir/Utilities/Storage/StringT.h"

using VX::ParamDescriptor;
using VX::RCPtr;
using VX::Variant;

// True for an id below kTreeParamCount that comes with an index. The same id without an index
// passes, as does an id from kTreeParamCount up with or without one.
bool NamesNoParam(const ParamDescriptor& descriptor)
{
    return !descriptor.index.IsEmpty() && descriptor.id < IRootModule::kTreeParamCount;
}

LEngineInterface::LEngineInterface(IDeviceNotificationReceiver* receiver) : mReceiver(receiver) {}

LEngineInterface::~LEngineInterface()
{
    // No report reaches the receiver from now on; one in progress ends before the tree goes.
    mInitialized.store(false, std::memory_order_release);
    // Null when Initialize was never called.
    if (mRoot)
        mRoot->DeactivateCommunication();
}

int32_t LEngineInterface::Initialize(const RCPtr<LParamCache>& cache,
                                     const RCPtr<LDeviceCommunicationBase>& communication)
{
    // Both handles stay set when the root's Initialize fails: reads and writes are still forwarded
    // then, but the tree's change reports stay blocked.
    mDeviceSide = communication;
    mRoot = VX::LRootModule::Create();
    int32_t result = mRoot->Initialize(&OnRootModuleValues, this, cache, communication, 0);
    if (result >= 0)
        mInitialized.store(true, std::memory_order_release);
    return result;
}

int32_t LEngineInterface::OnRootModuleValues(void* userData, const VX::Array<VX::ParamValue>* changes,
                                             int32_t notificationType)
{
    auto* engine = static_cast<LEngineInterface*>(userData);
    if (engine->IsInitialized() && engine->mReceiver && changes)
        engine->mReceiver->OnParamValuesChanged(*engine, *changes, notificationType);
    return 0;
}

// Sends current values whether or not the engine has started. The receiver is called even with an
// empty list, as when there is no root or `count` is zero or less.
int32_t LEngineInterface::PublishParamValues(int32_t firstId, int32_t count)
{
    VX::Array<VX::ParamValue> values;
    // Counted in 64 bits so the end cannot overflow: firstId 2147483647 with count 1 ends at
    // 2147483648 and runs once.
    for (int64_t id = firstId; mRoot && id < int64_t{firstId} + count; ++id)
    {
        VX::ParamValue item;
        item.id = static_cast<int32_t>(id);
        ParamDescriptor descriptor;
        descriptor.id = item.id;
        mRoot->GetParamValue(descriptor, item.value);
        // The read's result is not looked at; an id whose value stays empty is left out.
        if (!item.value.IsEmpty())
            values.InsertAt(values.GetCount(), item);
    }
    if (mReceiver)
        mReceiver->OnParamValuesChanged(*this, values, VX::ParamValueNotificationOrdinary);
    return S_OK;
}

int32_t LEngineInterface::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    if (!mRoot || NamesNoParam(descriptor))
    {
        // Cleared so that the caller does not keep an earlier value after a failure.
        value.Clear();
        return E_FAIL;
    }
    return mRoot->GetParamValue(descriptor, value);
}

int32_t LEngineInterface::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // A claim named in a write could carry another client's id: claims come only through
    // ClaimActiveClient, with the asking connection's own id.
    if (descriptor.id == ActiveClientParam || !mRoot || NamesNoParam(descriptor))
        return E_FAIL;
    return mRoot->SetParamValue(descriptor, value);
}

int32_t LEngineInterface::ClaimActiveClient(int64_t clientId)
{
    if (!mRoot)
        return E_FAIL;
    ParamDescriptor claim;
    claim.id = ActiveClientParam;
    Variant id;
    id.SetInt64(clientId);
    // Goes straight to the root, since this class's own SetParamValue refuses ActiveClientParam.
    return mRoot->SetParamValue(claim, id);
}

bool LEngineInterface::IsDeviceAttached()
{
    return mDeviceSide && mDeviceSide->IsDeviceAttached();
}

bool LEngineInterface::IsMeterParam(int32_t id)
{
    return mRoot && mRoot->IsMeterParam(id);
}

int32_t LEngineInterface::GetMeterInterval()
{
    return mRoot ? mRoot->GetMeterInterval() : 0;
}

// Without a root the interval is dropped, yet the result is still S_OK.
int32_t LEngineInterface::SetMeterInterval(int32_t interval)
{
    if (mRoot)
        mRoot->SetMeterInterval(interval);
    return S_OK;
}

int32_t LEngineInterface::GetDeviceIdentifier(Variant& identifier)
{
    return mDeviceSide ? mDeviceSide->GetDeviceIdentifier(identifier) : E_FAIL;
}

int32_t LEngineInterface::GetUserDefinedName(VX::StringW& name)
{
    if (!mDeviceSide)
        return E_FAIL;
    Variant text;
    int32_t result = mDeviceSide->GetUserDefinedName(text);
    const char* narrow = text.GetStringPtr();
    // Set even when the request failed, to an empty name if no text came back; only a missing
    // device side leaves `name` untouched.
    name.ConvertFrom(narrow ? narrow : "");
    return result;
}
