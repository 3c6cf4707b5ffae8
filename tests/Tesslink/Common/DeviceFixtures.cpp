/*
 * Writes device instance records to the registry, builds the identifiers that match them and
 * collects callback deliveries for tests. Records go below the product's Instances key, under a
 * name that InstanceKeyName derives from the same 16 bytes LocalIdentifier uses; the two must stay
 * in step or a record describes another device. CallbackLog is filled by the delivering thread and
 * read by the test, with one mutex guarding its lists.
 */
#include "tests/Tesslink/Common/DeviceFixtures.h"

#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/support/Installation.h"

#include <chrono>

namespace TestSupport
{
namespace
{
VX::StringW DriverKey()
{
    return VX::StringW(Tesslink::kDriverKeyPath);
}

// Yields the driver key, then the product key as 32 hexadecimal digits, then Instances.
VX::StringW InstancesPath()
{
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::StringW path = DriverKey();
    path += u"\\";
    path += VX::StringW(VX::BytesToHex32(&product).GetString());
    path += u"\\Instances";
    return path;
}

// Attached and UserDefinedName are subkeys that carry their data in the unnamed value, unlike the
// times and LastPath, which are named values.
void SetDefault(const VX::StringW& path, const VX::Variant& value)
{
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    key.SetValue(VX::StringW(), value);
}
}

VX::DeviceIdentifier LocalIdentifier(uint8_t number)
{
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    GUID instance{};
    // Byte 15 is the last in memory, so number 1 gives a key name of 30 zeros followed by 01.
    reinterpret_cast<uint8_t*>(&instance)[15] = number;
    VX::DeviceIdentifier identifier;
    identifier.SetProductGUID(product);
    identifier.SetInstanceGUID(instance);
    return identifier;
}

std::u16string InstanceKeyName(uint8_t number)
{
    GUID instance{};
    reinterpret_cast<uint8_t*>(&instance)[15] = number;
    VX::StringW name(VX::BytesToHex32(&instance).GetString());
    return std::u16string(name.GetString());
}

// Both times are written every time, the other fields only when given. Nothing is removed, so a
// field left out of a second record keeps what the first one wrote.
void WriteInstance(const InstanceRecord& record)
{
    VX::StringW path = InstancesPath();
    path += u"\\";
    path += VX::StringW(record.keyName.c_str());
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    VX::Variant time;
    time.SetInt64(record.lastAttachTime);
    key.SetValue(VX::StringW(u"LastAttachTime"), time);
    time.SetInt64(record.lastDetachTime);
    key.SetValue(VX::StringW(u"LastDetachTime"), time);
    // An empty optional writes no Attached subkey at all, which differs from a stored false.
    if (record.attached)
    {
        VX::Variant attached;
        attached.SetBool(*record.attached);
        SetDefault(path + VX::StringW(u"\\Attached"), attached);
    }
    if (!record.lastPath.empty())
    {
        VX::Variant lastPath;
        lastPath.SetString(VX::StringW(record.lastPath.c_str()).ToNarrow().GetString());
        key.SetValue(VX::StringW(u"LastPath"), lastPath);
    }
    if (record.userDefinedName)
    {
        VX::Variant name;
        name.SetString(record.userDefinedName);
        SetDefault(path + VX::StringW(u"\\UserDefinedName"), name);
    }
}

void DeleteInstance(const std::u16string& keyName)
{
    // The parent is opened because a subkey is deleted by name from above.
    VX::LRegistryKey instances(VX::LRegistryKey::LocalMachine, InstancesPath(), 0);
    instances.DeleteSubKey(VX::StringW(keyName.c_str()));
}

void SetServerProgram(const char16_t* softwarePath, const char16_t* driverInterface)
{
    // A null argument leaves the installed value as it was, so a test can change just one of the
    // two.
    if (softwarePath)
        SetInstallationValue(u"SoftwarePath", VX::StringA(softwarePath).GetString());
    if (driverInterface)
        SetInstallationValue(u"DriverInterface", VX::StringA(driverInterface).GetString());
}

std::vector<Item> Items(const VX::Variant& list)
{
    VX::ParamValues values;
    values.Assign(list);
    std::vector<Item> items;
    for (uint32_t i = 0; i < values.GetArraySize(); ++i)
    {
        // The id is -1 until GetAt fills it in; the index it also returns is dropped.
        Item item{-1, VX::Variant()};
        VX::Variant index;
        values.GetAt(i, item.value, item.id, index);
        items.push_back(item);
    }
    return items;
}

void CallbackLog::Callback(void* context, const VX::Variant* device, const VX::Variant* paramValues)
{
    auto* log = static_cast<CallbackLog*>(context);
    std::vector<Item> items = Items(*paramValues);
    {
        // Both lists grow under one lock, so entry i of each belongs to the same callback.
        std::lock_guard<std::mutex> guard(log->mLock);
        log->mDeliveries.push_back(items);
        log->mDevices.push_back(*device);
        log->mArrived.notify_all();
    }
    // Runs after the lock is released, so the hook may call WaitFor or Devices without deadlock.
    // It is read unlocked and should be set before deliveries begin.
    if (log->onDelivery)
        log->onDelivery(items);
}

std::vector<std::vector<Item>> CallbackLog::WaitFor(size_t count, uint32_t limitMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    // The predicate covers deliveries that came before the wait as well as spurious wake-ups. On
    // timeout the shorter list is returned, so callers must check its size.
    mArrived.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return mDeliveries.size() >= count; });
    return mDeliveries;
}

std::vector<VX::Variant> CallbackLog::Devices()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mDevices;
}
}
