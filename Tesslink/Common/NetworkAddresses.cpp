// The machine's addresses as the network classes see them: IPv4 addresses by adapter, MAC
// addresses by the machine's own addresses, the MAC address of the default route's adapter.
#include "Platform/Net/IpHlpApi.h"
#include "Tesslink/Common/NetworkSocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr ULONG AdapterFlags =
    GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME | GAA_FLAG_SKIP_DNS_INFO;
constexpr ULONG FirstAdapterBufferSize = 16384;
// Lists can grow between the call that sizes the buffer and the next: that many calls at most.
constexpr int FetchAttempts = 10;

// The adapter list into `buffer`: NO_ERROR, ERROR_NO_DATA, or the failure (a buffer still too
// small after the last attempt is ERROR_BUFFER_OVERFLOW).
ULONG FetchAdapters(std::vector<uint8_t>& buffer)
{
    ULONG size = FirstAdapterBufferSize;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < FetchAttempts && result == ERROR_BUFFER_OVERFLOW; ++attempt)
    {
        buffer.assign(size, 0);
        result = GetAdaptersAddresses(AF_INET, AdapterFlags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    return result;
}

const IP_ADAPTER_ADDRESSES* FirstAdapter(const std::vector<uint8_t>& buffer)
{
    return reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
}

// The interface index of the first default route, replaced only by one with a strictly smaller
// metric; false when the table cannot be read. `found` tells whether there is one: an empty
// table (a machine with only loopback) has none, which is no failure.
bool FindDefaultRoute(bool& found, DWORD& interfaceIndex)
{
    std::vector<uint8_t> buffer;
    ULONG size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < FetchAttempts && result == ERROR_INSUFFICIENT_BUFFER; ++attempt)
    {
        buffer.assign(size, 0);
        result = GetIpForwardTable(size ? reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data()) : nullptr, &size, FALSE);
    }
    found = false;
    if (result == ERROR_NO_DATA)
        return true;
    if (result != NO_ERROR)
        return false;
    const auto* table = reinterpret_cast<const MIB_IPFORWARDTABLE*>(buffer.data());
    DWORD bestMetric = 0;
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
    {
        const MIB_IPFORWARDROW& row = table->table[i];
        if (row.dwForwardDest != 0)
            continue;
        if (!found || row.dwForwardMetric1 < bestMetric)
        {
            found = true;
            bestMetric = row.dwForwardMetric1;
            interfaceIndex = row.dwForwardIfIndex;
        }
    }
    return true;
}

// The MAC addresses of the machine's own addresses, in their order; -110 when the machine's
// name does not resolve.
int32_t HostMACAddresses(VX::Array<NetworkMACAddress>& addresses)
{
    char name[80] = {};
    if (gethostname(name, sizeof name) != 0)
        return NETWORK_CONNECTION_CLOSED;
    name[sizeof name - 1] = 0;
    hostent* host = gethostbyname(name);
    if (!host)
        return NETWORK_CONNECTION_CLOSED;
    for (char** entry = host->h_addr_list; *entry; ++entry)
    {
        IPAddr address;
        std::memcpy(&address, *entry, sizeof address);
        if ((ntohl(address) >> 24) == 127)
            continue;
        // Every request starts with the full length: a miss leaves it 0, which must not stand
        // for the next address.
        NetworkMACAddress mac{};
        ULONG length = mac.size();
        if (SendARP(address, 0, mac.data(), &length) == NO_ERROR && length != 0)
            addresses.Add(mac);
    }
    return NETWORK_NO_ERROR;
}
}

int32_t LNetworkSocket::GetLocalAddresses(VX::Array<uint32_t>& addresses)
{
    addresses.Clear();
    std::vector<uint8_t> buffer;
    ULONG result = FetchAdapters(buffer);
    if (result == ERROR_NO_DATA)
        return NETWORK_NO_ERROR;
    if (result != NO_ERROR)
        return NETWORK_CONNECTION_CLOSED;
    for (const IP_ADAPTER_ADDRESSES* adapter = FirstAdapter(buffer); adapter; adapter = adapter->Next)
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next)
            if (unicast->Address.lpSockaddr->sa_family == AF_INET)
                addresses.Add(
                    ntohl(reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr)->sin_addr.s_addr));
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::GetLocalMACAddresses(VX::Array<NetworkMACAddress>& addresses)
{
    addresses.Clear();
    return HostMACAddresses(addresses);
}

int32_t LNetworkSocket::GetPrimaryMACAddress(NetworkMACAddress& mac)
{
    bool found = false;
    DWORD interfaceIndex = 0;
    if (!FindDefaultRoute(found, interfaceIndex))
        return NETWORK_CONNECTION_CLOSED;
    std::vector<uint8_t> buffer;
    ULONG result = FetchAdapters(buffer);
    if (result != NO_ERROR && result != ERROR_NO_DATA)
        return NETWORK_CONNECTION_CLOSED;
    if (result == NO_ERROR && found)
    {
        // An adapter without a physical address has none to give: it counts as not found
        // rather than a success that leaves the MAC as it was.
        for (const IP_ADAPTER_ADDRESSES* adapter = FirstAdapter(buffer); adapter; adapter = adapter->Next)
        {
            if (adapter->IfIndex != interfaceIndex || adapter->PhysicalAddressLength == 0)
                continue;
            size_t length = std::min<size_t>(adapter->PhysicalAddressLength, mac.size());
            std::memcpy(mac.data(), adapter->PhysicalAddress, length);
            return NETWORK_NO_ERROR;
        }
    }
    return GetFirstMACAddress(mac);
}

int32_t LNetworkSocket::GetFirstMACAddress(NetworkMACAddress& mac)
{
    VX::Array<NetworkMACAddress> addresses;
    int32_t result = HostMACAddresses(addresses);
    if (result != NETWORK_NO_ERROR)
        return result;
    if (addresses.GetCount() == 0)
    {
        mac.fill(0);
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    }
    mac = *addresses.GetAt(0);
    return NETWORK_NO_ERROR;
}

VX::StringW LNetworkSocket::MACAddressToString(const NetworkMACAddress& mac)
{
    char text[3 * 6] = {};
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return VX::StringW(text);
}
