/*
 * Sends each step as a text request over a local socket and waits for the answer, so the caller
 * moves on only once a step is answered or has failed.
 */
#include "Programs/AsioHost/DeviceHostClock.h"

#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/MachineRoot.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int kAnswerLimitMs = 30000; // a bound for a loaded machine
}

DeviceHostClock::DeviceHostClock() : mSocket(Platform::ConnectLocalSocket(Platform::RunFolder(), "devhost")) {}

DeviceHostClock::~DeviceHostClock()
{
    if (mSocket >= 0)
        close(mSocket);
}

bool DeviceHostClock::Step(long long units)
{
    if (mSocket < 0)
        return false;
    std::string request = "step " + std::to_string(units);
    if (send(mSocket, request.data(), request.size(), MSG_NOSIGNAL) < 0)
        return false;
    pollfd ready{mSocket, POLLIN, 0};
    if (poll(&ready, 1, kAnswerLimitMs) != 1)
        return false;
    char answer[256];
    ssize_t length = recv(mSocket, answer, sizeof answer, 0);
    // The first two bytes decide: "ok" and "ok 5" both pass, while a closed connection (0) or an
    // error (-1) fails on the length.
    return length >= 2 && answer[0] == 'o' && answer[1] == 'k';
}
