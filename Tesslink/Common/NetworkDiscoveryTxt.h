#pragma once
// A discovered device's TXT record (RFC 6763: length-prefixed "key=value" strings, as the
// announcing device sent them) read into its identifier.
#include <cstddef>
#include <cstdint>

namespace VX
{
class DeviceIdentifier;

// Entries act in their order; keys are case-sensitive, other keys and entries without "=" are
// skipped, and a zero length byte or an entry running past the end ends the reading with what
// was read. The vendor and product texts ("device-vendor-id", "device-product-id") are kept to
// the end: the last one counts, and an empty one leaves the name as it was. Values are UTF-8.
void ParseDiscoveryTxtRecord(const uint8_t* txt, size_t length, DeviceIdentifier& identifier);
}
