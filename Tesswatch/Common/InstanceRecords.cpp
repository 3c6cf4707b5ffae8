/*
 * Keeps the registry's record of which audio devices are attached: a key for each product, and
 * below it a numbered key for each instance with its path, flags and times. RecordArrival picks or
 * makes the instance for a device path and returns the id string built from the key names;
 * RecordRemoval finds that instance again by its LastPath and clears its flags. Writes to the
 * records go through a RecordWrites, which carries the first failure to the end of the call.
 * Nothing here takes a lock, so calls must not overlap: two arrivals at once could pick the same
 * free instance.
 */
#include "Tesswatch/Common/InstanceRecords.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WallClock.h"
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "Tesslink/Common/DeviceIdString.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "Tesslink/Common/VidPid.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <string>
#include <vector>

namespace InstanceRecords
{
namespace
{
constexpr char16_t kReferenceGuid[] = u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
constexpr char16_t kDriversKey[] = u"Software\\Kestrin\\Audio\\Drivers";
constexpr char16_t kBackupName[] = u"SettingsBackup_{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
constexpr char kHardwareName[] = "Tolvar X";
// The most that the one byte in InstanceKeyName can hold.
constexpr int kLastInstanceNumber = 255;

// Changes only A to Z; other letters must match exactly. Both sides of a path comparison go
// through here, so neither needs to be stored in lower case.
std::u16string Lower(const VX::StringW& text)
{
    std::u16string lower(text.GetString(), static_cast<size_t>(text.GetLength()));
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return lower;
}

VX::StringW ProductKeyName(uint32_t vendorId, uint32_t productId)
{
    GUID product = Tesslink::ProductKey(vendorId, productId);
    return VX::StringW(VX::BytesToHex32(&product).GetString());
}

// The name is a 16-byte id that is zero except for its last byte, the instance number: number 5
// gives fifteen zero bytes and then 5.
VX::StringW InstanceKeyName(uint8_t number)
{
    GUID instance{};
    reinterpret_cast<uint8_t*>(&instance)[15] = number;
    return VX::StringW(VX::BytesToHex32(&instance).GetString());
}

VX::RCPtr<VX::LRegistryKey> ProductKey(uint32_t vendorId, uint32_t productId)
{
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
    return driverKey.SubKey(ProductKeyName(vendorId, productId));
}

// The writes of one record: each is made, and the first that fails is kept with the registry's
// result and its words (taken at once: they name the store's file that call met), so that the
// caller learns that the record is not whole, and why.
class RecordWrites
{
public:
    // Wrap the registry call directly in this one: the cause is read from GetLastError, which
    // another call in between could change. The result is passed through, so the caller can still
    // use it.
    HRESULT Note(HRESULT result)
    {
        if (FAILED(result) && mError == ERROR_SUCCESS)
        {
            DWORD error = GetLastError();
            // Zero stands for "no failure yet" in `mError`, so a failed call that left no error
            // code gets a general one; otherwise Failed() would miss it.
            mError = error == ERROR_SUCCESS ? static_cast<DWORD>(ERROR_REGISTRY_IO_FAILED) : error;
            mReason.AssignNarrow(Platform::RegistryErrorText(static_cast<LSTATUS>(mError)).c_str());
        }
        return result;
    }
    // A key reached for writing: null is a failure.
    VX::RCPtr<VX::LRegistryKey> Note(VX::RCPtr<VX::LRegistryKey> key)
    {
        Note(key ? S_OK : E_FAIL);
        return key;
    }
    bool Failed() const { return mError != ERROR_SUCCESS; }
    // What was not done and why, then the device's path (last, so that an event text cut to
    // its length loses the path before the reason).
    VX::StringW Text(const char16_t* what, const VX::StringW& path = VX::StringW()) const
    {
        VX::StringW text(what);
        text += u": ";
        text += mReason;
        if (!path.IsEmpty())
            text += VX::StringW(u" (") + path + VX::StringW(u")");
        return text;
    }

private:
    DWORD mError = ERROR_SUCCESS;
    VX::StringW mReason;
};

// A value that is missing or cannot be read counts as false, so an instance without an attached
// flag is taken as free.
bool ReadBool(VX::LRegistryKey& key, const VX::StringW& name)
{
    VX::VariantEx value;
    return key.GetValue(name, value) == S_OK && value.GetBool();
}

HRESULT WriteBool(VX::LRegistryKey& key, const VX::StringW& name, bool flag)
{
    VX::Variant value;
    value.SetBool(flag);
    return key.SetValue(name, value);
}

// Unlike Initialized, which is a value of the instance key, this flag lives in a subkey of its
// own.
bool ReadAttached(VX::LRegistryKey& instance)
{
    VX::RCPtr<VX::LRegistryKey> attached = instance.SubKey(VX::StringW(u"Attached"));
    return attached && ReadBool(*attached, VX::StringW());
}

HRESULT WriteAttached(VX::LRegistryKey& instance, bool flag)
{
    VX::RCPtr<VX::LRegistryKey> attached = instance.SubKey(VX::StringW(u"Attached"));
    return attached ? WriteBool(*attached, VX::StringW(), flag) : E_FAIL;
}

HRESULT WriteTime(VX::LRegistryKey& key, const char16_t* name)
{
    VX::Variant value;
    value.SetInt64(GetCurrentFileTime());
    return key.SetValue(VX::StringW(name), value);
}

// Clears Initialized and Attached where set: 0 when neither was set, else E_FAIL.
HRESULT ResetInstanceFlags(VX::LRegistryKey& instance, RecordWrites& writes)
{
    // The result tells whether a flag was found set, not whether clearing it worked; a failed
    // write shows only in `writes`.
    HRESULT result = S_OK;
    if (ReadBool(instance, VX::StringW(u"Initialized")))
    {
        writes.Note(WriteBool(instance, VX::StringW(u"Initialized"), false));
        result = E_FAIL;
    }
    if (ReadAttached(instance))
    {
        writes.Note(WriteAttached(instance, false));
        result = E_FAIL;
    }
    return result;
}

// CreateInstanceKey, its writes noted.
VX::RCPtr<VX::LRegistryKey> CreateKey(VX::LRegistryKey& instances, uint8_t number, RecordWrites& writes)
{
    VX::RCPtr<VX::LRegistryKey> instance = writes.Note(instances.SubKey(InstanceKeyName(number)));
    if (!instance)
        return nullptr;
    writes.Note(WriteAttached(*instance, false));
    writes.Note(WriteBool(*instance, VX::StringW(u"Initialized"), false));
    // The key is returned even when a flag could not be written, so callers also have to check
    // `writes`.
    return instance;
}

// Attached false, Initialized false, LastDetachTime now, in this order, each tried.
void MarkInstanceDetached(VX::LRegistryKey& instance, RecordWrites& writes)
{
    writes.Note(WriteAttached(instance, false));
    writes.Note(WriteBool(instance, VX::StringW(u"Initialized"), false));
    writes.Note(WriteTime(instance, u"LastDetachTime"));
}

// LastPath in lower case; empty when it cannot be read, so that it matches no path.
std::u16string ReadLastPath(VX::LRegistryKey& instance)
{
    VX::VariantEx value;
    if (instance.GetValue(VX::StringW(u"LastPath"), value) != S_OK || value.GetType() != VX::VariantType::String)
        return std::u16string();
    return Lower(VX::StringW(value.GetStringPtr()));
}

// The name is kept beside the open key because the id string is made from it.
struct Instance
{
    VX::StringW Name;
    VX::RCPtr<VX::LRegistryKey> Key;
};

// Keys that cannot be opened are left out, so each entry's Key can be used without a null check.
std::vector<Instance> ListInstances(VX::LRegistryKey& instances)
{
    std::vector<Instance> list;
    VX::StringArrayT names;
    instances.GetSubKeyNames(names);
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        if (VX::RCPtr<VX::LRegistryKey> key = instances.GetSubKey(*names.GetAt(i)))
            list.push_back({*names.GetAt(i), key});
    return list;
}

// The lowest number from 1 to 255 whose key does not exist; 0 when all do.
uint8_t FreeInstanceNumber(VX::LRegistryKey& instances)
{
    // Counts in an int, since a uint8_t would wrap from 255 to 0 and never end the loop. With keys
    // 1, 2 and 4 present it returns 3.
    for (int number = 1; number <= kLastInstanceNumber; ++number)
        if (!instances.GetSubKey(InstanceKeyName(static_cast<uint8_t>(number))))
            return static_cast<uint8_t>(number);
    return 0;
}
}

bool IsControlFilterPath(const VX::StringW& path)
{
    // The path is lowered first because the id it is searched for is written in lower case.
    return Lower(path).find(kReferenceGuid) != std::u16string::npos;
}

int64_t GetCurrentFileTime()
{
    return Platform::WallClockFileTime();
}

// Chooses an instance in three steps: the one whose LastPath is this path, else the first that is
// not attached, else a new number. A path without the reference id returns an arrival with nothing
// filled in, and nothing is written for it.
Arrival RecordArrival(const VX::StringW& path)
{
    Arrival arrival;
    if (!IsControlFilterPath(path))
        return arrival;
    // A record that cannot be written whole is reported, and no server is started for it.
    RecordWrites writes;
    auto notRecorded = [&] {
        arrival.Error = writes.Text(u"OnDeviceArrival(): cannot record the device", path);
        return arrival;
    };
    uint32_t vendorId = 0, productId = 0;
    Tesslink::ParseVidPid(path, vendorId, productId);
    VX::RCPtr<VX::LRegistryKey> product = writes.Note(ProductKey(vendorId, productId));
    if (!product)
        return notRecorded();
    VX::Variant name;
    name.SetString(kHardwareName);
    writes.Note(product->SetValue(VX::StringW(u"HardwareName"), name));
    VX::RCPtr<VX::LRegistryKey> instances = writes.Note(product->SubKey(VX::StringW(Tesslink::kInstancesKey)));
    if (!instances)
        return notRecorded();

    std::u16string lowerPath = Lower(path);
    // Both point into `list`, which must not change once the loop has begun.
    const Instance* chosen = nullptr;
    const Instance* free = nullptr;
    std::vector<Instance> list = ListInstances(*instances);
    for (const Instance& instance : list)
    {
        // A path match wins even over a free instance met earlier, so a returning device gets its
        // old record back. If the first instance is free and the third has this path, the third is
        // chosen. It is taken even while still flagged attached, as when no removal was recorded.
        if (ReadLastPath(*instance.Key) == lowerPath)
        {
            ResetInstanceFlags(*instance.Key, writes);
            chosen = &instance;
            break;
        }
        // Only remembered here, as a later instance may still match the path.
        if (!free && !ReadAttached(*instance.Key))
            free = &instance;
    }

    // Declared outside the branch because `chosen` may point to it until the end of the function.
    Instance created;
    if (!chosen)
    {
        if (free)
        {
            chosen = free;
            // An instance that is not attached should not be initialized either; the flag is
            // cleared so that a reused record starts out like a new one.
            if (ReadBool(*chosen->Key, VX::StringW(u"Initialized")))
            {
                OutputDebugStringW(u"Device Attach Error - Initialized is true!\n");
                writes.Note(WriteBool(*chosen->Key, VX::StringW(u"Initialized"), false));
            }
        }
        else
        {
            // The count of keys plus one could name a key that exists (one below it deleted by
            // hand) or wrap past 255: the lowest unused number never overwrites a record.
            uint8_t number = FreeInstanceNumber(*instances);
            if (number == 0)
            {
                arrival.Error =
                    VX::StringW::Format(u"OnDeviceArrival(): no free instance number for %s", path.GetString());
                return arrival;
            }
            created = {InstanceKeyName(number), CreateKey(*instances, number, writes)};
            if (!created.Key)
                return notRecorded();
            chosen = &created;
        }
        VX::Variant lastPath;
        // Needed only for a reused or new instance: a matched one already holds this path, apart
        // from letter case. RecordRemoval finds the instance by this value.
        lastPath.SetString(path.ToNarrow().GetString());
        writes.Note(chosen->Key->SetValue(VX::StringW(u"LastPath"), lastPath));
    }
    // Set after the steps above have cleared the old flags; done earlier, the reset or the
    // creation of the key would undo it.
    writes.Note(WriteAttached(*chosen->Key, true));
    writes.Note(WriteTime(*chosen->Key, u"LastAttachTime"));
    // Covers each write noted since the start, HardwareName included, so one failure among them
    // withholds the id string.
    if (writes.Failed())
        return notRecorded();

    GUID productKey{}, instanceKey{};
    // Both halves are read back from the key names, so a reused instance gives the same id string
    // as at its earlier arrival.
    VX::HexToBytes16(product->GetName().GetString(), &productKey);
    VX::HexToBytes16(chosen->Name.GetString(), &instanceKey);
    arrival.IdString = VX::MakeDeviceIdString(productKey, instanceKey);
    return arrival;
}

// Returns text only when a registry step failed. An empty result therefore also covers a path that
// is not a control filter's and a device that has no record.
VX::StringW RecordRemoval(const VX::StringW& path)
{
    if (!IsControlFilterPath(path))
        return VX::StringW();
    uint32_t vendorId = 0, productId = 0;
    Tesslink::ParseVidPid(path, vendorId, productId);
    RecordWrites writes;
    // Builds the text when called, so it holds the failure noted by then.
    auto failure = [&] { return writes.Text(u"OnDeviceRemoval(): cannot mark the device detached", path); };
    VX::RCPtr<VX::LRegistryKey> product = writes.Note(ProductKey(vendorId, productId));
    if (!product)
        return failure();
    // Not noted as a failure: a product without instances just has nothing to mark.
    VX::RCPtr<VX::LRegistryKey> instances = product->GetSubKey(VX::StringW(Tesslink::kInstancesKey));
    std::u16string lowerPath = Lower(path);
    if (instances)
        for (const Instance& instance : ListInstances(*instances))
            if (ReadLastPath(*instance.Key) == lowerPath)
            {
                // The first match ends the search; RecordArrival reuses a matching instance, so it
                // adds no second one for the same path.
                MarkInstanceDetached(*instance.Key, writes);
                return writes.Failed() ? failure() : VX::StringW();
            }
    OutputDebugStringW(u"Device Removal Error - DevicePath not Found!!\n");
    return VX::StringW();
}

// Handles the one product with the fixed ids, not every product under the driver key. Each
// instance is tried even after a failure, and the text then gives the first cause.
VX::StringW DetachAllInstances()
{
    RecordWrites writes;
    VX::RCPtr<VX::LRegistryKey> product =
        writes.Note(ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId));
    VX::RCPtr<VX::LRegistryKey> instances =
        product ? product->GetSubKey(VX::StringW(Tesslink::kInstancesKey)) : nullptr;
    if (instances)
        for (const Instance& instance : ListInstances(*instances))
            MarkInstanceDetached(*instance.Key, writes);
    return writes.Failed() ? writes.Text(u"DetachAllInstances(): cannot mark every instance detached") : VX::StringW();
}

// Null also when the key was reached but one of its flags could not be written; the key itself
// then stays in the registry.
VX::RCPtr<VX::LRegistryKey> CreateInstanceKey(VX::LRegistryKey& instances, uint8_t number)
{
    RecordWrites writes;
    VX::RCPtr<VX::LRegistryKey> instance = CreateKey(instances, number, writes);
    return writes.Failed() ? nullptr : instance;
}

// Returns 1 when there is no backup, S_OK when it was copied back and deleted, and E_FAIL
// otherwise. As 1 is not negative, a FAILED test does not take a missing backup for an error.
HRESULT RestoreSettingsBackup()
{
    VX::LRegistryKey drivers(VX::LRegistryKey::LocalMachine, VX::StringW(kDriversKey), 0);
    VX::RCPtr<VX::LRegistryKey> backup = drivers.GetSubKey(VX::StringW(kBackupName));
    if (!backup)
        return 1;
    VX::StringArrayT products;
    bool copied = true;
    // An unreadable list must not pass for an empty one, or the backup would be deleted with
    // nothing copied.
    if (backup->GetSubKeyNames(products) < 0)
        copied = false;
    for (uint32_t i = 0; i < products.GetCount(); ++i)
    {
        const VX::StringW& name = *products.GetAt(i);
        VX::RCPtr<VX::LRegistryKey> product = backup->GetSubKey(name);
        VX::RCPtr<VX::LRegistryKey> instances =
            product ? product->GetSubKey(VX::StringW(Tesslink::kInstancesKey)) : nullptr;
        if (!instances)
            continue;
        // Each product's instances go back under the driver key by the same product name they have
        // in the backup.
        VX::StringW destination(Tesslink::kDriverKeyPath);
        destination += u"\\";
        destination += name;
        destination += u"\\";
        destination += Tesslink::kInstancesKey;
        // A failed copy does not stop the loop, so the other products still get their settings
        // back in this run.
        if (instances->CopyTo(VX::LRegistryKey::LocalMachine, destination, 0) != S_OK)
            copied = false;
    }
    // Deleted only once everything it saved is in place; else kept for the next start.
    if (!copied)
        return E_FAIL;
    // E_FAIL here means that the settings are back but the backup is still there, so the next call
    // copies it again.
    return drivers.DeleteSubKey(VX::StringW(kBackupName)) == S_OK ? S_OK : E_FAIL;
}
}
