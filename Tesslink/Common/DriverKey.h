#pragma once
// Where the installation and the device monitor service keep what the client library reads:
// the shared driver key below HKEY_LOCAL_MACHINE, its product keys and their instances, and
// the one product the system serves.
#include "Platform/Base/WinDef.h"

#include <cstdint>

namespace Tesslink
{
constexpr char16_t kDriverKeyPath[] = u"Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
constexpr char16_t kInstancesKey[] = u"Instances";

// The product table: USB vendor and product id of the device model. Its product key is the
// little-endian words 0x04030201, vendor id, product id, 0xADFBCADE.
constexpr uint32_t kProductVendorId = 0x1A2B;
constexpr uint32_t kProductProductId = 0x00C4;

GUID ProductKey(uint32_t vendorId, uint32_t productId);
}
