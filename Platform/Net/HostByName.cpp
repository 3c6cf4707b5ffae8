/*
 * Answers a host name with a hostent whose pointers all lead into storage kept per thread. A name
 * equal to the machine's own takes the addresses of its interfaces; another name goes to the
 * system's resolver. A caller that needs the result past its next call on the same thread must
 * copy it.
 */
#include "Platform/Net/Interfaces.h"
#include "Platform/Net/Winsock2.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The entry gethostbyname hands out, one per thread.
struct HostEntry
{
    hostent Entry{};
    std::string Name;
    std::vector<uint32_t> Addresses;
    std::vector<char*> AddressList;
    char* NoAliases = nullptr;
};

bool IsLoopback(uint32_t networkOrder)
{
    return (ntohl(networkOrder) >> 24) == 127;
}

bool IsOwnName(const char* name)
{
    // Zeroed and one byte longer than the size passed, so the text is terminated even if the name
    // is cut.
    char own[256] = {};
    return gethostname(own, sizeof own - 1) == 0 && std::strcmp(own, name) == 0;
}

// What Windows answers for its own name: the addresses of its interfaces, loopback only when
// there is nothing else.
std::vector<uint32_t> InterfaceAddresses()
{
    std::vector<uint32_t> addresses;
    std::vector<Platform::Net::Interface> interfaces;
    Platform::Net::ReadInterfaces(interfaces);
    for (const auto& interface : interfaces)
        if (interface.Up)
            for (uint32_t address : interface.IPv4)
                if (!IsLoopback(address))
                    addresses.push_back(address);
    if (addresses.empty())
        addresses.push_back(htonl(INADDR_LOOPBACK));
    return addresses;
}
}

hostent* gethostbyname(const char* name)
{
    if (!name)
        return nullptr;
    thread_local HostEntry host;
    // This replaces the addresses an earlier result points to, even when the new lookup finds
    // nothing.
    host.Addresses = IsOwnName(name) ? InterfaceAddresses() : Platform::Net::ResolveIPv4(name);
    if (host.Addresses.empty())
        return nullptr;
    host.Name = name;
    host.AddressList.clear();
    // By reference, because the list points at the vector's own elements; Addresses must not
    // change after this loop.
    for (uint32_t& address : host.Addresses)
        host.AddressList.push_back(reinterpret_cast<char*>(&address));
    host.AddressList.push_back(nullptr);
    host.Entry.h_name = host.Name.data();
    host.Entry.h_aliases = &host.NoAliases;
    host.Entry.h_addrtype = AF_INET;
    host.Entry.h_length = sizeof(uint32_t);
    host.Entry.h_addr_list = host.AddressList.data();
    return &host.Entry;
}
