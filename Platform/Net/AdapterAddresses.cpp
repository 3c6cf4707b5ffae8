/*
 * Answers GetAdaptersAddresses for IPv4 from the interface list that ReadInterfaces delivers. One
 * pass adds up the bytes needed, a second lays the records out one after another in the caller's
 * single buffer, linked by pointers into that same buffer. RecordSize and WriteRecord must
 * therefore advance by the same amounts.
 */
#include "Platform/Net/Interfaces.h"
#include "Platform/Net/IpHlpApi.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>
#include <netinet/in.h>

namespace
{
constexpr size_t Align(size_t size)
{
    // Rounds up to a multiple of the strictest alignment, which the mask needs to be a power of
    // two: with 16, a size of 20 becomes 32 and 32 stays 32.
    return (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

bool Listed(const Platform::Net::Interface& interface)
{
    return interface.Up && !interface.IPv4.empty();
}

size_t RecordSize(const Platform::Net::Interface& interface)
{
    // Adapter, name with its final zero, then a unicast entry and a socket address per IPv4
    // address, each piece rounded separately as WriteRecord places them.
    return Align(sizeof(IP_ADAPTER_ADDRESSES)) + Align(interface.Name.size() + 1) +
           interface.IPv4.size() * (Align(sizeof(IP_ADAPTER_UNICAST_ADDRESS)) + Align(sizeof(sockaddr_in)));
}

// Lays one adapter's record out at `place`; the next free place.
char* WriteRecord(const Platform::Net::Interface& interface, char* place, IP_ADAPTER_ADDRESSES*& adapter)
{
    adapter = new (place) IP_ADAPTER_ADDRESSES{};
    place += Align(sizeof(IP_ADAPTER_ADDRESSES));
    adapter->Length = sizeof(IP_ADAPTER_ADDRESSES);
    adapter->IfIndex = interface.Index;
    adapter->AdapterName = place;
    std::memcpy(place, interface.Name.c_str(), interface.Name.size() + 1);
    place += Align(interface.Name.size() + 1);
    adapter->PhysicalAddressLength = interface.HardwareAddressLength;
    std::memcpy(adapter->PhysicalAddress, interface.HardwareAddress.data(), interface.HardwareAddressLength);
    IP_ADAPTER_UNICAST_ADDRESS** link = &adapter->FirstUnicastAddress;
    for (uint32_t ipv4 : interface.IPv4)
    {
        auto* unicast = new (place) IP_ADAPTER_UNICAST_ADDRESS{};
        place += Align(sizeof(IP_ADAPTER_UNICAST_ADDRESS));
        auto* address = new (place) sockaddr_in{};
        place += Align(sizeof(sockaddr_in));
        address->sin_family = AF_INET;
        // Stored without a byte swap, so the list has to hold its addresses in network order.
        address->sin_addr.s_addr = ipv4;
        unicast->Length = sizeof(IP_ADAPTER_UNICAST_ADDRESS);
        unicast->Address.lpSockaddr = reinterpret_cast<sockaddr*>(address);
        unicast->Address.iSockaddrLength = sizeof(sockaddr_in);
        *link = unicast;
        // Moves on to the new entry's Next, which keeps the addresses in list order; the last Next
        // stays null.
        link = &unicast->Next;
    }
    return place;
}
}

ULONG GetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved, IP_ADAPTER_ADDRESSES* adapters, ULONG* size)
{
    if (family != AF_INET || !size)
        return ERROR_INVALID_PARAMETER;
    std::vector<Platform::Net::Interface> interfaces;
    if (!Platform::Net::ReadInterfaces(interfaces))
        return ERROR_NOT_ENOUGH_MEMORY;
    size_t needed = 0;
    for (const auto& interface : interfaces)
        if (Listed(interface))
            needed += RecordSize(interface);
    if (needed == 0)
        return ERROR_NO_DATA;
    // A null buffer is the way to ask for the size. The interfaces are read anew on each call, so
    // a size learnt earlier can be too small by the next one.
    if (!adapters || *size < needed)
    {
        *size = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(adapters, 0, needed);
    char* place = reinterpret_cast<char*>(adapters);
    IP_ADAPTER_ADDRESSES** link = nullptr;
    for (const auto& interface : interfaces)
    {
        if (!Listed(interface))
            continue;
        IP_ADAPTER_ADDRESSES* adapter = nullptr;
        place = WriteRecord(interface, place, adapter);
        // The first record has no predecessor: it sits at the start of the buffer, where the
        // caller's pointer already is.
        if (link)
            *link = adapter;
        link = &adapter->Next;
    }
    return NO_ERROR;
}
