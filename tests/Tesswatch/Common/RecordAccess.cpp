/*
 * Builds the registry paths of device records and reads and writes the records directly, so that a
 * test can arrange a state and check the outcome without going through InstanceRecords. The path
 * functions build on each other, from product key to instance key, and Write and ReadRecord share
 * one layout: path and initialized flag are values of the instance key, while the attached flag
 * sits in a subkey.
 */
#include "tests/Tesswatch/Common/RecordAccess.h"

#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/System/RegistryKey.h"

namespace RecordAccess
{
std::u16string InstanceName(uint8_t number)
{
    GUID instance{};
    // The number goes into the last of the GUID's sixteen bytes, which becomes the last two hex
    // digits: 3 ends in "03".
    reinterpret_cast<uint8_t*>(&instance)[15] = number;
    VX::StringW name(VX::BytesToHex32(&instance).GetString());
    return std::u16string(name.GetString());
}

VX::StringW InstancesPath(uint32_t productId)
{
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, productId);
    VX::StringW path(Tesslink::kDriverKeyPath);
    path += u"\\";
    path += VX::StringW(VX::BytesToHex32(&product).GetString());
    path += u"\\Instances";
    return path;
}

VX::StringW InstancePath(uint8_t number, uint32_t productId)
{
    VX::StringW path = InstancesPath(productId);
    path += u"\\";
    path += VX::StringW(InstanceName(number).c_str());
    return path;
}

void Write(uint8_t number, const Record& record, uint32_t productId)
{
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, InstancePath(number, productId), 0);
    VX::Variant value;
    value.SetString(VX::StringW(record.lastPath.c_str()).ToNarrow().GetString());
    key.SetValue(VX::StringW(u"LastPath"), value);
    value.SetBool(record.initialized);
    key.SetValue(VX::StringW(u"Initialized"), value);
    VX::LRegistryKey attached(VX::LRegistryKey::LocalMachine,
                              InstancePath(number, productId) + VX::StringW(u"\\Attached"), 0);
    value.SetBool(record.attached);
    attached.SetValue(VX::StringW(), value);
}

std::optional<VX::VariantEx> Read(const VX::StringW& keyPath, const char16_t* name)
{
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, keyPath, 0);
    VX::VariantEx value;
    // A missing value and one that fails to read both come back as nothing.
    if (key.GetValue(VX::StringW(name), value) != S_OK)
        return std::nullopt;
    return value;
}

std::optional<Record> ReadRecord(uint8_t number, uint32_t productId)
{
    VX::LRegistryKey instances(VX::LRegistryKey::LocalMachine, InstancesPath(productId), 0);
    // Asks the parent key first; otherwise a missing instance would look like a record with an
    // empty path and both flags false.
    if (!instances.GetSubKey(VX::StringW(InstanceName(number).c_str())))
        return std::nullopt;
    Record record;
    if (auto path = Read(InstancePath(number, productId), u"LastPath"))
        record.lastPath = VX::StringW(path->GetStringPtr()).GetString();
    if (auto flag = Read(InstancePath(number, productId), u"Initialized"))
        record.initialized = flag->GetBool();
    if (auto flag = Read(InstancePath(number, productId) + VX::StringW(u"\\Attached"), u""))
        record.attached = flag->GetBool();
    return record;
}
}
