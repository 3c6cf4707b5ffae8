// The device peer as a program of its own, for tests that need it in another network
// namespace: "device-peer ADDRESS PORT CLIENT-ID [ID=VALUE ...]" listens on the dotted IPv4
// address and the port, answers -3 with the client id and -4 with true and every other Get
// from its table, and serves until it is ended.
#include "tests/support/Net/DevicePeer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
bool ParseAddress(const char* text, uint32_t& address)
{
    unsigned parts[4];
    char rest = 0;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &rest) != 4)
        return false;
    address = 0;
    for (unsigned part : parts)
    {
        if (part > 255)
            return false;
        address = address << 8 | part;
    }
    return true;
}
}

int main(int argc, char** argv)
{
    uint32_t address = 0;
    char* end = nullptr;
    unsigned long port = argc > 2 ? std::strtoul(argv[2], &end, 10) : 0;
    if (argc < 4 || !ParseAddress(argv[1], address) || *end != 0 || port == 0 || port > 65535)
    {
        std::fprintf(stderr, "usage: device-peer ADDRESS PORT CLIENT-ID [ID=VALUE ...]\n");
        return 2;
    }
    TestSupport::DevicePeer peer(std::strtoll(argv[3], nullptr, 10), true, address, static_cast<uint16_t>(port));
    for (int i = 4; i < argc; ++i)
    {
        int id = 0;
        int value = 0;
        if (std::sscanf(argv[i], "%d=%d", &id, &value) != 2)
        {
            std::fprintf(stderr, "device-peer: '%s' is not ID=VALUE\n", argv[i]);
            return 2;
        }
        peer.SetValue(id, value);
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
