#pragma once
// Reading and writing the device records below the driver key as a test sees them, in the
// registry store of the test's machine root.
#include "Tesslink/Common/DriverKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <cstdint>
#include <optional>
#include <string>

namespace RecordAccess
{
// The name of instance key `number`: thirty "0" and two hex digits.
std::u16string InstanceName(uint8_t number);
// The "Instances" key of a product of the pedal's vendor, and one instance key below it.
VX::StringW InstancesPath(uint32_t productId = Tesslink::kProductProductId);
VX::StringW InstancePath(uint8_t number, uint32_t productId = Tesslink::kProductProductId);

struct Record
{
    std::u16string lastPath;
    bool attached = false;
    bool initialized = false;
};

void Write(uint8_t number, const Record& record, uint32_t productId = Tesslink::kProductProductId);
// One value of a key, when it can be read.
std::optional<VX::VariantEx> Read(const VX::StringW& keyPath, const char16_t* name);
// The instance's record; none when its key does not exist.
std::optional<Record> ReadRecord(uint8_t number, uint32_t productId = Tesslink::kProductProductId);
}
