/*
 * Sends debug text over UDP through one socket and one target address shared by the whole process.
 * The first call that finds no socket resolves the host, fills in the target and sends the banner;
 * later calls only send, so the host and port they pass change nothing.
 */
#include "ZIZizuzorir/System/DebugDatagram.h"

#include "Platform/Net/Winsock2.h"

#include <cstring>

namespace
{
SOCKET sender = INVALID_SOCKET; // never closed
sockaddr_in target;

// The first address of the host in dotted form; empty when it does not resolve.
std::string Resolve(const char* host)
{
    hostent* entry = gethostbyname(host);
    if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list[0])
        return {};
    in_addr address;
    // The address list holds plain char pointers, so the bytes are copied into an in_addr instead
    // of being read through a cast pointer.
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    return inet_ntoa(address);
}

void Send(const std::string& text)
{
    if (sendto(sender, text.data(), static_cast<int>(text.size()), 0, reinterpret_cast<const sockaddr*>(&target),
               static_cast<int>(sizeof target)) == SOCKET_ERROR)
        (void)WSAGetLastError(); // nothing to report it to
}
}

void SendDebugDatagram(const std::string& hostName, int32_t port, const std::string& text)
{
    if (sender == INVALID_SOCKET)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        std::string address = hostName.empty() ? std::string() : Resolve(hostName.c_str());
        if (address.empty())
        {
            // Zero-filled and one byte longer than the size passed on, so the name ends in a null
            // even when it is cut off.
            char ownName[64] = {};
            if (gethostname(ownName, sizeof ownName - 1) == 0)
                address = Resolve(ownName);
        }
        if (address.empty())
            address = "127.0.0.1";
        std::memset(&target, 0, sizeof target);
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &target.sin_addr);
        sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (sender == INVALID_SOCKET)
            return;
        Send("*** APPLICATION Launched on ");
        Send(address);
        Send("***\n");
    }
    if (!text.empty())
        Send(text);
}
