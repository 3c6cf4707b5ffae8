// The local device list from the registry: the device monitor service keeps one key per device
// instance below the product's key; the library only reads them.
#include "Tesslink/Common/DeviceLocal.h"
#include "Tesslink/Common/DeviceManager.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/ArrayUtils.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

namespace
{
constexpr int32_t kDriverKeyMissing = -19;

// False both when the subkey cannot be had and when its value cannot be read; callers treat the
// two alike.
bool ReadDefault(const VX::RCPtr<VX::LRegistryKey>& key, const char16_t* subKey, VX::VariantEx& value)
{
    VX::RCPtr<VX::LRegistryKey> record = key->GetSubKey(VX::StringW(subKey));
    return record && record->GetValue(VX::StringW(), value) == S_OK;
}

// A time that cannot be read counts as 0.
int64_t ReadTime(const VX::RCPtr<VX::LRegistryKey>& key, const char16_t* name)
{
    VX::VariantEx value;
    return key->GetValue(VX::StringW(name), value) == S_OK ? value.GetInt64() : 0;
}

// Holds its own reference to the device, which keeps it alive while the sorted order is written
// back over the list's slots.
struct SortEntry
{
    LDeviceBase::OrderKey key;
    VX::RCPtr<LDeviceBase> device;
};
}

void LDeviceLocal::ReadRegistryState(const VX::RCPtr<VX::LRegistryKey>& instanceKey)
{
    if (!instanceKey)
        return;
    VX::VariantEx attached;
    // An instance whose Attached value cannot be read counts as not attached.
    bool isAttached = ReadDefault(instanceKey, u"Attached", attached) && attached.GetBool();
    VX::VariantEx name;
    // An unreadable name leaves the device's present name in place; a value of another type is
    // taken in its text form.
    if (ReadDefault(instanceKey, u"UserDefinedName", name))
        SetName(name.GetType() == VX::VariantType::String ? VX::StringW(name.GetStringPtr()) : name.ToString());
    SetRegistryState(isAttached, ReadTime(instanceKey, u"LastAttachTime"), ReadTime(instanceKey, u"LastDetachTime"));
}

// Gets the driver key, drops unconnected devices, adds one device for each instance subkey and
// sorts the list. Without the driver key it returns -19 before the list is touched; a missing
// product or instances key is no failure and merely adds nothing.
int32_t LDeviceManager::RefreshLocalDevices()
{
    VX::RCPtr<VX::LRegistryKey> driverKey;
    {
        // Held only to copy the reference, so the registry is opened without the lock.
        VX::CAutoEventLock guard(&mLock);
        driverKey = mDriverKey;
    }
    if (!driverKey)
    {
        driverKey = new VX::LRegistryKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
        if (driverKey->Open(true) < 0)
            return kDriverKeyMissing;
        // The open only tests that the key can be reached. It is stored after that test succeeds,
        // so a failed call tries again next time.
        driverKey->Close();
        VX::CAutoEventLock guard(&mLock);
        mDriverKey = driverKey;
    }
    DropUnconnectedDevices();

    GUID productKey = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    // The key's name is the GUID's bytes in memory order, not the usual dashed GUID form:
    // 010203042B1A0000C4000000DECAFBAD for this product.
    VX::RCPtr<VX::LRegistryKey> product = driverKey->GetSubKey(VX::StringW(VX::BytesToHex32(&productKey).GetString()));
    VX::RCPtr<VX::LRegistryKey> instances =
        product ? product->GetSubKey(VX::StringW(Tesslink::kInstancesKey)) : nullptr;
    VX::StringArrayT names;
    if (instances && instances->GetSubKeyNames(names) >= 0)
    {
        for (uint32_t i = 0; i < names.GetCount(); ++i)
        {
            const VX::StringW& name = *names.GetAt(i);
            GUID instanceKey{};
            VX::HexToBytes16(name.GetString(), &instanceKey);
            VX::DeviceIdentifier identifier;
            identifier.SetProductGUID(productKey);
            identifier.SetInstanceGUID(instanceKey);
            VX::RCPtr<LDeviceBase> device = AddDevice(identifier);
            // The cast gives null for no device as well as for one of another class; the registry
            // state is then not read.
            if (auto* local = dynamic_cast<LDeviceLocal*>(device.Get()))
                local->ReadRegistryState(instances->GetSubKey(name));
        }
    }

    // Sorted on copies of what the order reads, taken once.
    VX::CAutoEventLock guard(&mLock);
    VX::Array<SortEntry> entries;
    for (uint32_t i = 0; i < mDevices.GetCount(); ++i)
    {
        const VX::RCPtr<LDeviceBase>& device = *mDevices.GetAt(i);
        entries.Add(SortEntry{device->GetOrderKey(), device});
    }
    VX::ArrayUtils::Sort(entries,
                         [](const SortEntry& a, const SortEntry& b) { return LDeviceBase::Precedes(a.key, b.key); });
    // mLock has been held since the entries were copied, so their count still matches the slots.
    for (uint32_t i = 0; i < entries.GetCount(); ++i)
        *mDevices.GetAt(i) = entries.GetAt(i)->device;
    return 0;
}
