/*
 * Finds a hardware address from what the kernel already knows. SendARP asks the local interfaces
 * first and reads the neighbour table only when they give nothing. Both sources fill the same
 * vector and return true only when it holds at least one byte, so its size is the length to
 * report.
 */
#include "Platform/Net/Interfaces.h"
#include "Platform/Net/IpHlpApi.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <net/if_arp.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using MacAddress = std::vector<uint8_t>;

bool FromLocalInterface(IPAddr destination, MacAddress& mac)
{
    std::vector<Platform::Net::Interface> interfaces;
    Platform::Net::ReadInterfaces(interfaces);
    for (const auto& interface : interfaces)
    {
        if (std::find(interface.IPv4.begin(), interface.IPv4.end(), destination) == interface.IPv4.end())
            continue;
        // ReadInterfaces caps the length at 8, the size of the array, so the end of this range
        // stays inside it.
        mac.assign(interface.HardwareAddress.begin(),
                   interface.HardwareAddress.begin() + interface.HardwareAddressLength);
        // An interface that holds the address but has no hardware address, such as loopback, ends
        // this search with false.
        return !mac.empty();
    }
    return false;
}

// "aa:bb:cc:dd:ee:ff" into its bytes; false for anything else.
bool ParseHardwareAddress(const std::string& text, MacAddress& mac)
{
    mac.clear();
    std::istringstream digits(text);
    std::string piece;
    while (std::getline(digits, piece, ':'))
    {
        // Two hex digits at most keep the value within a byte: "ff" gives 255, "1ff" is refused.
        // The check comes before strtoul, which would also accept a sign or leading spaces.
        if (piece.empty() || piece.size() > 2 || piece.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        mac.push_back(static_cast<uint8_t>(std::strtoul(piece.c_str(), nullptr, 16)));
    }
    return !mac.empty() && mac.size() <= MAX_ADAPTER_ADDRESS_LENGTH;
}

// /proc/net/arp: a header line, then "IP-address HW-type Flags HW-address Mask Device"; only
// complete entries hold an address.
bool FromNeighbourTable(IPAddr destination, MacAddress& mac)
{
    std::ifstream file("/proc/net/arp");
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        std::string address, type, flags, hardware;
        fields >> address >> type >> flags >> hardware;
        in_addr parsed{};
        // A line with fewer than four fields puts the stream in a failed state and is skipped.
        // inet_pton yields network byte order, which is how destination is given.
        if (!fields || inet_pton(AF_INET, address.c_str(), &parsed) != 1 || parsed.s_addr != destination)
            continue;
        // The flags are hex text, and base 16 accepts the prefix: "0x2" gives 2. A matching but
        // incomplete entry does not stop the loop, as the address may be listed again for another
        // device.
        if ((std::strtoul(flags.c_str(), nullptr, 16) & ATF_COM) && ParseHardwareAddress(hardware, mac))
            return true;
    }
    return false;
}
}

DWORD SendARP(IPAddr destination, IPAddr source, PVOID macAddress, ULONG* length)
{
    if (!macAddress || !length)
        return ERROR_INVALID_PARAMETER;
    MacAddress mac;
    if (!FromLocalInterface(destination, mac) && !FromNeighbourTable(destination, mac))
    {
        *length = 0;
        return ERROR_BAD_NET_NAME;
    }
    // On entry *length is the buffer's capacity, so it is compared before being overwritten.
    if (*length < mac.size())
    {
        *length = 0;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(macAddress, mac.data(), mac.size());
    *length = static_cast<ULONG>(mac.size());
    return NO_ERROR;
}
