#include "Tesslink/Common/DeviceManager.h"

#include "Tesslink/Common/DeviceLocal.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <cstring>
#include <vector>

namespace
{
// A name as at most its first 63 UTF-8 bytes and a zero, cut before a character, never inside
// one.
void CopyName(const VX::StringW& name, char (&field)[64])
{
    VX::StringA text(name.GetString());
    const char* bytes = text.GetString();
    size_t length = static_cast<size_t>(text.GetLength());
    if (length > sizeof(field) - 1)
    {
        length = sizeof(field) - 1;
        // Back over continuation bytes to the lead byte of the character that does not fit.
        while (length > 0 && (static_cast<uint8_t>(bytes[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, bytes, length);
    field[length] = 0;
}

void FillIdentity(const VX::DeviceIdentifier& identifier, ZVDK_DeviceInfo& info)
{
    identifier.GetProductGUID(info.ProductKey);
    info.VendorId = static_cast<uint32_t>(identifier.GetVendorId());
    info.ProductId = static_cast<uint32_t>(identifier.GetProductId());
    identifier.GetInstanceGUID(info.InstanceKey);
    info.InstanceLocation = identifier.GetInstanceLocation();
    info.InstanceIndex = identifier.GetInstanceIndex();
}
}

LDeviceManager::LDeviceManager() = default;

LDeviceManager::~LDeviceManager()
{
    ReleaseAll();
}

VX::RCPtr<LDeviceBase> LDeviceManager::FindDeviceUnlocked(const VX::Variant& device)
{
    VX::DeviceIdentifier identifier(device);
    // Held identifiers are valid lists: anything else matches none of them.
    if (!identifier.IsValid())
        return nullptr;
    for (uint32_t i = mDevices.GetCount(); i-- > 0;)
    {
        const VX::RCPtr<LDeviceBase>& held = *mDevices.GetAt(i);
        if (held->IsSameDevice(identifier))
            return held;
    }
    return nullptr;
}

VX::RCPtr<LDeviceBase> LDeviceManager::FindDevice(const VX::Variant* device)
{
    if (!device)
        return nullptr;
    VX::CAutoEventLock guard(&mLock);
    return FindDeviceUnlocked(*device);
}

void LDeviceManager::DropUnconnectedDevices()
{
    DeviceList dropped; // released after the lock
    VX::CAutoEventLock guard(&mLock);
    for (uint32_t i = mDevices.GetCount(); i-- > 0;)
    {
        VX::RCPtr<LDeviceBase> device = *mDevices.GetAt(i);
        if (!device->IsConnected(/*check*/ true, 500))
        {
            mDevices.RemoveItem(i, device);
            dropped.Add(device);
        }
    }
}

VX::RCPtr<LDeviceBase> LDeviceManager::AddDevice(const VX::Variant& identifier)
{
    VX::CAutoEventLock guard(&mLock);
    VX::RCPtr<LDeviceBase> device = FindDeviceUnlocked(identifier);
    if (!device)
    {
        device = VX::RCPtr<LDeviceBase>(new LDeviceLocal(identifier));
        mDevices.Add(device);
    }
    return device;
}

int32_t LDeviceManager::FindDevices(VX::Variant* outList)
{
    DropUnconnectedDevices();
    // Without the driver key there is no installation, so no device and no server to reach:
    // the caller is told so rather than shown an empty list it could take for no device.
    int32_t refreshed = RefreshLocalDevices();
    VX::CAutoEventLock guard(&mLock);
    WriteDeviceList(mDevices, outList, /*localOnly*/ false);
    return refreshed < 0 ? refreshed : 0;
}

void LDeviceManager::WriteDeviceList(const DeviceList& devices, VX::Variant* outList, bool localOnly)
{
    if (!outList)
        return;
    std::vector<VX::DeviceIdentifier> identifiers;
    for (uint32_t i = 0; i < devices.GetCount(); ++i)
    {
        const VX::RCPtr<LDeviceBase>& device = *devices.GetAt(i);
        if (!localOnly || device->IsLocal())
            identifiers.push_back(device->GetIdentifier());
    }
    std::vector<const VX::Variant*> items;
    for (const auto& identifier : identifiers)
        items.push_back(&identifier);
    outList->SetArray(items.data(), static_cast<uint32_t>(items.size()));
}

int32_t LDeviceManager::ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context)
{
    if (!device)
        return E_INVALIDARG;
    VX::RCPtr<LDeviceBase> held = FindDevice(device);
    if (!held)
    {
        if (device->IsEmpty())
            return ZVDK_NOT_HELD;
        // A local device (no location) whose instance appeared since the last search: one
        // refresh.
        if (VX::DeviceIdentifier(*device).GetInstanceLocation() == 0)
        {
            VX::Variant scratch;
            FindDevices(&scratch);
        }
        held = FindDevice(device);
        if (!held)
            return ZVDK_NOT_HELD;
    }
    if (held->IsConnected(/*check*/ true, 150))
        return ZVDK_ALREADY_CONNECTED;
    return held->Connect(callback, context);
}

int32_t LDeviceManager::GetDeviceInfo(const VX::Variant* device, ZVDK_DeviceInfo* info)
{
    if (!device || !info)
        return E_INVALIDARG;
    VX::DeviceIdentifier identifier(*device);
    FillIdentity(identifier, *info);
    VX::RCPtr<LDeviceBase> held = FindDevice(device);
    if (held)
    {
        info->NotHeld = 0;
        CopyName(held->GetName(), info->UserDefinedName);
        CopyName(held->GetManufacturerName(), info->ManufacturerName);
        CopyName(held->GetProductName(), info->ProductName);
        info->Reserved1 = held->GetReserved1();
        info->Reserved2 = held->GetReserved2();
        return 0;
    }
    info->NotHeld = identifier.GetInstanceLocation() != 0 ? 1 : 0;
    std::memset(info->UserDefinedName, 0, sizeof(info->UserDefinedName));
    info->Reserved1 = 0;
    info->Reserved2 = 0;
    return ZVDK_NOT_HELD_INFO;
}

int32_t LDeviceManager::SetParamValues(const VX::Variant* device, const VX::Variant* paramValues)
{
    VX::RCPtr<LDeviceBase> held = FindDevice(device);
    if (!held)
        return ZVDK_NOT_HELD;
    if (!paramValues)
        return E_INVALIDARG;
    if (paramValues->GetType() != VX::VariantType::List)
        return 0;
    VX::ParamValues list;
    list.Assign(*paramValues);
    int32_t result = 0;
    const uint32_t count = list.GetArraySize();
    for (uint32_t item = 0; item < count; ++item)
    {
        VX::ParamDescriptor descriptor;
        VX::Variant value;
        // An item that cannot be read is not sent as some other parameter: its error ends it.
        result = list.GetAt(item, value, descriptor.id, descriptor.index);
        if (result < 0)
            return result;
        result = held->SetParamValue(&descriptor, &value);
        if (result < 0)
            return result;
    }
    return result;
}

int32_t LDeviceManager::FindRemoteDevices(VX::Variant*)
{
    return ZVDK_NO_NETWORK_SEARCH;
}

int32_t LDeviceManager::ReleaseAll()
{
    DeviceList released;
    {
        VX::CAutoEventLock guard(&mLock);
        for (uint32_t i = 0; i < mDevices.GetCount(); ++i)
            released.Add(*mDevices.GetAt(i));
        mDevices.Clear();
    }
    // Outside the lock: a callback waited for here may itself call into the manager.
    for (uint32_t i = 0; i < released.GetCount(); ++i)
        (*released.GetAt(i))->Disconnect();
    LDeviceLocal::JoinRetiredReaders();
    return 0;
}
