#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"

#include "Tesslink/Common/DeviceIdString.h"

using VX::Variant;

namespace
{
constexpr char16_t kDriversKey[] = u"Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
constexpr char16_t kAttachedKey[] = u"Attached";
constexpr char16_t kUserDefinedNameKey[] = u"UserDefinedName";
// The unnamed value of a key.
const VX::StringW kDefaultValue;
}

VX::StringW LDeviceInstancePersistentStore::InstanceKeyPath(const VX::DeviceIdentifier& identifier)
{
    GUID productKey, instanceKey;
    identifier.GetProductGUID(productKey);
    identifier.GetInstanceGUID(instanceKey);
    VX::StringW idString = VX::MakeDeviceIdString(productKey, instanceKey);
    VX::StringW path(kDriversKey);
    path += u"\\";
    path += VX::ProductKeyHex(idString);
    path += u"\\Instances\\";
    path += VX::InstanceKeyHex(idString);
    return path;
}

LDeviceInstancePersistentStore::LDeviceInstancePersistentStore(const Variant& identifier)
    : LParamCache(kParamCount),
      mIdentifier(identifier),
      mInstanceKey(new VX::LRegistryKey(VX::LRegistryKey::LocalMachine, InstanceKeyPath(mIdentifier), 0))
{
    // Writing scope: the instance key is made when missing.
    mAttachedKey = mInstanceKey->SubKey(kAttachedKey);
    if (!mAttachedKey)
        VX_THROW_RUNTIME_ERROR("Access Denied when opening device attached registry key.");
}

bool LDeviceInstancePersistentStore::IsDeviceAttached()
{
    return mDeviceOpen.load(std::memory_order_acquire);
}

void LDeviceInstancePersistentStore::OnConnectionChanged()
{
    VX::CAutoLock guard(&mAttachedLock);
    mAttachedKey->Open(false);
    Variant attached;
    mAttachedKey->GetValue(kDefaultValue, attached);
    SetAttached(attached.GetBool());
}

void LDeviceInstancePersistentStore::SetAttached(bool attached)
{
    mDeviceOpen.store(attached, std::memory_order_release);
}

int32_t LDeviceInstancePersistentStore::GetDeviceIdentifier(Variant& identifier)
{
    identifier.Assign(mIdentifier);
    return S_OK;
}

int32_t LDeviceInstancePersistentStore::GetUserDefinedName(Variant& name)
{
    VX::RCPtr<VX::LRegistryKey> key = mInstanceKey->GetSubKey(kUserDefinedNameKey);
    Variant stored;
    if (key && SUCCEEDED(key->GetValue(kDefaultValue, stored)) && stored.GetType() == VX::VariantType::String)
    {
        name.Assign(stored);
        return S_OK;
    }
    name.SetString(mIdentifier.GetProductName().ToNarrow().GetString());
    return 1;
}

int32_t LDeviceInstancePersistentStore::SetUserDefinedName(const Variant& name)
{
    VX::RCPtr<VX::LRegistryKey> key = mInstanceKey->SubKey(kUserDefinedNameKey);
    return key ? key->SetValue(kDefaultValue, name) : E_FAIL;
}
