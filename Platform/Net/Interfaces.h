#pragma once
// The machine's network interfaces as the IP Helper and host calls read them (internal to
// this library).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Net
{
struct Interface
{
    std::string Name;
    uint32_t Index = 0;
    bool Up = false;
    // Loopback, tunnels and the like have none: length 0.
    std::array<uint8_t, 8> HardwareAddress{};
    uint32_t HardwareAddressLength = 0;
    std::vector<uint32_t> IPv4; // network byte order, in the kernel's order
};

// Every interface, in index order; false when the kernel's list cannot be read.
bool ReadInterfaces(std::vector<Interface>& interfaces);

// The IPv4 addresses the system's resolver gives a name (network byte order, no repeats).
std::vector<uint32_t> ResolveIPv4(const char* name);
}
