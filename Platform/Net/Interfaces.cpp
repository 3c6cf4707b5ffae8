/*
 * Collects the machine's links with their IPv4 addresses, and separately resolves names to IPv4
 * addresses. ReadInterfaces walks the getifaddrs list twice, since an address can only be attached
 * to a link already collected, and sorts by index at the end. ResolveIPv4 shares no state with it.
 * Both copy what they need before the C library's list is freed.
 */
#include "Platform/Net/Interfaces.h"

#include <algorithm>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

namespace Platform::Net
{
namespace
{
// The result points into the vector, so it holds only until the vector grows or is sorted.
Interface* FindByName(std::vector<Interface>& interfaces, const char* name)
{
    // An address's label may carry an alias suffix ("eth0:1"); it belongs to the link before it.
    std::string link(name);
    if (size_t colon = link.find(':'); colon != std::string::npos)
        link.resize(colon);
    for (Interface& interface : interfaces)
        if (interface.Name == link)
            return &interface;
    return nullptr;
}
}

bool ReadInterfaces(std::vector<Interface>& interfaces)
{
    // Cleared before anything can fail, so a caller that ignores the result sees an empty list,
    // not old entries.
    interfaces.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    // The links first (one packet entry each), then their addresses.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        // getifaddrs leaves ifa_addr null for an entry without an address, so that is tested
        // before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        Interface interface;
        interface.Name = entry->ifa_name;
        interface.Index = static_cast<uint32_t>(link->sll_ifindex);
        interface.Up = (entry->ifa_flags & IFF_UP) != 0;
        // The kernel gives loopback a hardware address of zeros; skipping it keeps the length at
        // 0, which means none.
        if (link->sll_hatype != ARPHRD_LOOPBACK)
        {
            // HardwareAddress holds 8 bytes, so a longer address is cut to its first 8.
            interface.HardwareAddressLength = std::min<uint32_t>(link->sll_halen, 8);
            std::memcpy(interface.HardwareAddress.data(), link->sll_addr, interface.HardwareAddressLength);
        }
        interfaces.push_back(std::move(interface));
    }
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (Interface* interface = FindByName(interfaces, entry->ifa_name))
            interface->IPv4.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    // Sorting moves the elements, so it comes after the pass that uses pointers from FindByName.
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const Interface& a, const Interface& b) { return a.Index < b.Index; });
    return true;
}

std::vector<uint32_t> ResolveIPv4(const char* name)
{
    std::vector<uint32_t> addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver lists an address once for each type it supports.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &results) != 0)
        return addresses;
    for (addrinfo* result = results; result; result = result->ai_next)
    {
        uint32_t address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        // A linear search drops repeats while keeping the resolver's order.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeaddrinfo(results);
    return addresses;
}
}
