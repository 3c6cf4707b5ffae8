#pragma once
// DeviceIdString: a device instance's identity as text, "DeviceID" followed by 32 upper-case
// hexadecimal digits of the product key and 32 of the instance key (72 characters). It names
// the server's pipes, its single-instance mutex and its command-line argument; its two halves
// (ProductKeyHex, InstanceKeyHex) name the product's and the instance's registry keys.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>

namespace VX
{
constexpr int32_t kDeviceIdStringLength = 72;

StringW MakeDeviceIdString(const GUID& productKey, const GUID& instanceKey);

// The 32 characters that start 64 characters before the end; the last 32. A text too short
// for a half gives what it has of it.
StringW ProductKeyHex(const StringW& idString);
StringW InstanceKeyHex(const StringW& idString);

// The keys of the last 64 characters of `idString` (the prefix is not checked), digits of
// either case; a shorter text reads as if padded with leading "0"s.
void ParseDeviceIdString(const StringW& idString, GUID& productKey, GUID& instanceKey);
}
