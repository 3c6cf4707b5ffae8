/*
 * Writes the product key's four words into the GUID lowest byte first, so vendor id 0x1A2B becomes
 * bytes 2B 1A 00 00.
 */
#include "Tesslink/Common/DriverKey.h"

namespace Tesslink
{
GUID ProductKey(uint32_t vendorId, uint32_t productId)
{
    const uint32_t words[4] = {0x04030201u, vendorId, productId, 0xADFBCADEu};
    GUID key{};
    auto* bytes = reinterpret_cast<uint8_t*>(&key);
    for (int word = 0; word < 4; ++word)
        for (int i = 0; i < 4; ++i)
            bytes[4 * word + i] = static_cast<uint8_t>(words[word] >> (8 * i));
    return key;
}
}
