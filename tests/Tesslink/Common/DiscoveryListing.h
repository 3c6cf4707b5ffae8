#pragma once
// What the discovery tests give and ask a client: TXT record bytes, a product filter made from
// texts, the devices it lists, and a string's text for comparison.
#include "Tesslink/Common/NetworkDiscoveryClient.h"

#include <string>
#include <vector>

namespace DiscoveryTest
{
// A TXT record's bytes: each entry after its length byte.
inline std::vector<uint8_t> Txt(const std::vector<std::string>& entries)
{
    std::vector<uint8_t> bytes;
    for (const std::string& entry : entries)
    {
        bytes.push_back(static_cast<uint8_t>(entry.size()));
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return bytes;
}

inline VX::StringArrayT Filter(const std::vector<const char*>& products)
{
    VX::StringArrayT filter;
    for (const char* product : products)
    {
        VX::StringW text;
        text.ConvertFrom(product);
        filter.InsertAt(filter.GetCount(), text);
    }
    return filter;
}

inline std::vector<VX::DeviceIdentifier> Listed(VX::LNetworkDiscoveryClient& client)
{
    VX::Array<VX::DeviceIdentifier> devices;
    client.GetDiscoveredDevices(devices);
    std::vector<VX::DeviceIdentifier> listed;
    for (uint32_t i = 0; i < devices.GetCount(); ++i)
        listed.push_back(*devices.GetAt(i));
    return listed;
}

inline std::u16string Text(const VX::StringW& text)
{
    return text.GetString();
}
}
