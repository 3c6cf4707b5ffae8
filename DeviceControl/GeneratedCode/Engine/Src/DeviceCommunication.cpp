/*
 * Answers the built-in ids of a device connection without any library: connection state, names and
 * the active-client claim. The operations that need a real device fail here with -1, so a
 * transport replaces those it supports. GetParamValue and SetParamValue route an id to the
 * matching method, and accepted changes go back to the receiver as if the device had reported
 * them. The receiver is an atomic pointer that may be null, so it is read once into a local before
 * use.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"

#include "ZIZizuzorir/Utilities/Storage/StringT.h"

using VX::ParamDescriptor;
using VX::Variant;

const WCHAR LDeviceCommunicationBase::kManufacturerName[] = u"Varneth";
const WCHAR LDeviceCommunicationBase::kProductName[] = u"Tolvar X";

namespace
{
// Pairs of names by product name index: the product's, then the maker's.
const WCHAR* const kNames[] = {LDeviceCommunicationBase::kProductName, LDeviceCommunicationBase::kManufacturerName};
// Counts single names, not pairs: one product gives 2, and a second product's pair would start at
// index 2.
constexpr int32_t kNameCount = sizeof kNames / sizeof kNames[0];

void SetNarrowText(Variant& value, const WCHAR* text)
{
    // The narrow temporary lives until the end of the statement, so its text pointer stays valid
    // throughout the call.
    value.SetString(VX::StringW(text).ToNarrow().GetString());
}
}

void LDeviceCommunicationBase::SetReceiver(DeviceCommunicationReceiver* receiver)
{
    // Release here pairs with acquire in GetReceiver: a thread that sees the new pointer also sees
    // what was written to the receiver before. Null detaches it.
    mReceiver.store(receiver, std::memory_order_release);
}

DeviceCommunicationReceiver* LDeviceCommunicationBase::GetReceiver()
{
    return mReceiver.load(std::memory_order_acquire);
}

int32_t LDeviceCommunicationBase::Initialize()
{
    return E_FAIL;
}

bool LDeviceCommunicationBase::IsDeviceAttached()
{
    return true;
}

bool LDeviceCommunicationBase::ClaimActiveClient(int64_t clientId)
{
    DeviceCommunicationReceiver* receiver = GetReceiver();
    if (!receiver)
        return false;
    // Held until the receiver has returned, so claims are decided and reported one at a time.
    VX::CAutoLock lock(&mLock);
    bool accepted = IsDeviceAttached();
    Variant claim[2];
    claim[0].SetInt64(clientId);
    claim[1].SetBool(accepted);
    VX::ParamDescriptor descriptor;
    descriptor.id = ActiveClientParam;
    Variant outcome;
    // The outcome is a pair, the client's id and then whether it was accepted. A refused claim is
    // reported too, so the receiver learns of both results.
    outcome.SetArray(claim, 2);
    VX::ParamValues values;
    values.SetParamValue(descriptor, outcome);
    receiver->ReceiveParamValues(values);
    return accepted;
}

void LDeviceCommunicationBase::Synchronize()
{
    // Taken and dropped at once: the call returns only after a claim that holds the lock has
    // finished reporting.
    VX::CAutoLock lock(&mLock);
}

void LDeviceCommunicationBase::SetActive(bool active)
{
    mActive.store(active, std::memory_order_release);
}

void LDeviceCommunicationBase::OnConnectionChanged() {}

int32_t LDeviceCommunicationBase::FindDevices(const VX::Array<GUID>&, VX::Array<Variant>& devices)
{
    // Empties the list, unlike the two remote searches, which leave the caller's devices as they
    // were.
    devices.SetCount(0);
    return -1;
}

int32_t LDeviceCommunicationBase::WaitForRemoteDevices(const VX::Array<GUID>&, VX::Array<Variant>&, int32_t,
                                                       const int32_t (&)[5])
{
    return -1;
}

int32_t LDeviceCommunicationBase::FindRemoteDevices(const VX::Array<GUID>&, VX::Array<Variant>&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::ConnectDevice(const Variant&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::RequestParamRanges(const VX::ParamRanges&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::RequestParamValues(const VX::ParamDescriptors&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::RequestParamValuesFor(const ParamDescriptor&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetParamRanges(const VX::ParamRanges&, VX::ParamValues&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetParamValues(const VX::ParamDescriptors&, VX::ParamValues&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::SetParamValues(const VX::ParamValues&)
{
    return -1;
}

bool LDeviceCommunicationBase::IsDeviceConnected(int32_t, int32_t)
{
    return false;
}

int32_t LDeviceCommunicationBase::GetDeviceIdentifier(Variant&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::DisconnectDevice()
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetDeviceInfo(const Variant&, ZVDK_DeviceInfo*)
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetUserDefinedName(Variant&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::SetUserDefinedName(const Variant&)
{
    return -1;
}

int32_t LDeviceCommunicationBase::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    switch (descriptor.id)
    {
    case ConnectionStateParam:
        value.SetBool(IsDeviceAttached());
        return S_OK;
    case UserDefinedNameParam:
        return GetUserDefinedName(value);
    case ManufacturerNameParam:
    case ProductNameParam:
    {
        int32_t index = 0;
        GetProductNameIndex(index);
        // With index 0 the product name is entry 0 and the maker's is entry 1. An index of 1 would
        // put the maker's at 2, which equals kNameCount and gives E_FAIL.
        int32_t entry = descriptor.id == ManufacturerNameParam ? index + 1 : index;
        if (entry < 0 || entry >= kNameCount)
            return E_FAIL;
        SetNarrowText(value, kNames[entry]);
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

int32_t LDeviceCommunicationBase::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    switch (descriptor.id)
    {
    case ActiveClientParam:
        if (!GetReceiver())
            return E_FAIL;
        // A refused claim gives S_FALSE, which is a success code: callers must compare with S_OK
        // to know that they have the claim. E_FAIL means that nobody was there to receive it.
        return ClaimActiveClient(value.GetInt64()) ? S_OK : S_FALSE;
    case UserDefinedNameParam:
    {
        int32_t result = SetUserDefinedName(value);
        DeviceCommunicationReceiver* receiver = GetReceiver();
        // Only a name that was really stored is reported. Where SetUserDefinedName is not
        // supported, its -1 is returned and the receiver hears nothing.
        if (result == S_OK && receiver)
        {
            ParamDescriptor name;
            name.id = UserDefinedNameParam;
            VX::ParamValues values;
            values.SetParamValue(name, value);
            receiver->ReceiveParamValues(values);
        }
        return result;
    }
    default:
        return E_FAIL;
    }
}

int32_t LDeviceCommunicationBase::GetProductNameIndex(int32_t& index)
{
    index = 0;
    return S_OK;
}
