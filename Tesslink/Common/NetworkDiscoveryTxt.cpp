#include "Tesslink/Common/NetworkDiscoveryTxt.h"

#include "Tesslink/Common/DeviceIdentifier.h"
#include "Tesslink/Common/HexText.h"

#include <string_view>

namespace VX
{
namespace
{
// The byte written by the two characters at `start`; a pair that would begin before the
// value (a short value, from the network) counts as 0, so nothing outside it is read.
uint8_t HexPair(std::string_view value, std::ptrdiff_t start)
{
    if (start < 0)
        return 0;
    return static_cast<uint8_t>(HexDigitValue(value[start]) << 4 | HexDigitValue(value[start + 1]));
}

// Six bytes from the end, three characters apart ("00:11:22:33:44:55", any separator): the
// last pair is the most significant byte.
uint64_t ReadLocation(std::string_view value)
{
    const auto last = static_cast<std::ptrdiff_t>(value.size()) - 2;
    uint64_t location = 0;
    for (int pair = 0; pair < 6; ++pair)
        location |= static_cast<uint64_t>(HexPair(value, last - 3 * pair)) << (8 * (5 - pair));
    return location;
}

// Two bytes from the end, adjacent: the last pair is the low byte.
uint16_t ReadIndex(std::string_view value)
{
    const auto last = static_cast<std::ptrdiff_t>(value.size()) - 2;
    return static_cast<uint16_t>(HexPair(value, last - 2) << 8 | HexPair(value, last));
}

StringW Wide(std::string_view value)
{
    StringW text;
    text.ConvertFrom(value.data(), static_cast<int32_t>(value.size()));
    return text;
}
}

void ParseDiscoveryTxtRecord(const uint8_t* txt, size_t length, DeviceIdentifier& identifier)
{
    StringW vendor;
    StringW product;
    size_t at = 0;
    while (at < length)
    {
        const size_t entryLength = txt[at];
        if (entryLength == 0 || entryLength > length - at - 1)
            break;
        const std::string_view entry(reinterpret_cast<const char*>(txt + at + 1), entryLength);
        at += 1 + entryLength;
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = entry.substr(0, equals);
        const std::string_view value = entry.substr(equals + 1);
        if (key == "device-name")
            identifier.SetName(Wide(value));
        else if (key == "device-product-guid")
            identifier.SetProductGUID(Wide(value));
        else if (key == "device-instance-guid")
            identifier.SetInstanceGUID(Wide(value));
        else if (key == "device-instance-location")
            identifier.SetInstanceLocation(ReadLocation(value));
        else if (key == "device-instance-index")
            identifier.SetInstanceIndex(ReadIndex(value));
        else if (key == "device-vendor-id")
            vendor = Wide(value);
        else if (key == "device-product-id")
            product = Wide(value);
    }
    if (!vendor.IsEmpty())
        identifier.SetManufacturerName(vendor);
    if (!product.IsEmpty())
        identifier.SetProductName(product);
}
}
