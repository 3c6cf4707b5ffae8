// The socket waits. They poll rather than select: select's sets end at FD_SETSIZE, and a
// process with many open files hands out descriptors above it.
#include "Tesslink/Common/NetworkSocket.h"

#include <vector>

namespace
{
// Microseconds to the poll's milliseconds, rounded up, so that a short wait still waits.
INT PollTimeout(uint32_t microseconds)
{
    return static_cast<INT>((uint64_t{microseconds} + 999) / 1000);
}

bool Readable(const WSAPOLLFD& entry)
{
    // As select's read set: data, end of stream or an error all make a socket readable.
    return (entry.revents & (POLLRDNORM | POLLIN | POLLERR | POLLHUP)) != 0;
}

bool ConnectSucceeded(SOCKET handle)
{
    int error = 0;
    int length = sizeof error;
    return getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
}
}

bool LNetworkSocket::WaitReady(uint32_t timeoutMicroseconds, int32_t kind) const
{
    if (kind != WaitRead && kind != WaitWrite && kind != WaitConnect)
        return false;
    if (mSocket == INVALID_SOCKET)
        return false;
    WSAPOLLFD entry{mSocket, static_cast<short>(kind == WaitRead ? POLLRDNORM : POLLWRNORM), 0};
    if (WSAPoll(&entry, 1, PollTimeout(timeoutMicroseconds)) <= 0)
        return false;
    if (kind == WaitRead)
        return Readable(entry);
    if (kind == WaitWrite)
        return (entry.revents & (POLLWRNORM | POLLOUT | POLLERR | POLLHUP)) != 0;
    // A connect that failed wakes the wait too (with an error, or hung up once its error has
    // been read): only a writable socket without either has connected.
    return (entry.revents & (POLLWRNORM | POLLOUT)) && !(entry.revents & (POLLERR | POLLHUP)) &&
           ConnectSucceeded(mSocket);
}

bool LNetworkSocket::WaitReadable(uint32_t timeoutMicroseconds) const
{
    if (!((mConnected && !mBound) || mSocketType == Datagram))
        return false;
    return WaitReady(timeoutMicroseconds, WaitRead);
}

bool LNetworkSocket::WaitForIncoming(uint32_t timeoutMicroseconds) const
{
    if (!mBound || mConnected)
        return false;
    return WaitReady(timeoutMicroseconds, WaitRead);
}

bool LNetworkSocket::WaitForAnyReadable(const VX::RCPtrArray<LNetworkSocket>& sockets, uint32_t timeoutMicroseconds,
                                        VX::RCPtrArray<LNetworkSocket>& ready)
{
    ready.Clear();
    uint32_t count = sockets.GetCount();
    if (count == 0)
        return false;
    std::vector<WSAPOLLFD> watched;
    watched.reserve(MaxWaitSockets);
    auto find = [&watched](SOCKET handle) -> WSAPOLLFD* {
        for (WSAPOLLFD& entry : watched)
            if (entry.fd == handle)
                return &entry;
        return nullptr;
    };
    for (uint32_t i = 0; i < count && watched.size() < MaxWaitSockets; ++i)
    {
        const LNetworkSocket* socket = sockets.GetAt(i)->Get();
        if (socket && socket->mSocket != INVALID_SOCKET && !find(socket->mSocket))
            watched.push_back(WSAPOLLFD{socket->mSocket, POLLRDNORM, 0});
    }
    if (watched.empty() ||
        WSAPoll(watched.data(), static_cast<ULONG>(watched.size()), PollTimeout(timeoutMicroseconds)) <= 0)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const VX::RCPtr<LNetworkSocket>& socket = *sockets.GetAt(i);
        if (!socket)
            continue;
        const WSAPOLLFD* entry = find(socket->mSocket);
        if (entry && Readable(*entry))
            ready.Add(socket);
    }
    return true;
}
