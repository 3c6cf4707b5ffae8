/*
 * Carries out Winsock's start-up, error, close, mode and polling calls with errno, fcntl and poll.
 * Failures leave their cause in errno, which WSAGetLastError translates when asked, so it must be
 * called before anything else on the thread changes errno.
 */
#include "Platform/Net/Winsock2.h"

#include <cerrno>
#include <fcntl.h>

int WSAStartup(WORD versionRequested, LPWSADATA data)
{
    if (data)
    {
        data->wVersion = versionRequested < MAKEWORD(2, 2) ? versionRequested : MAKEWORD(2, 2);
        data->wHighVersion = MAKEWORD(2, 2);
    }
    return 0;
}

int WSACleanup()
{
    return 0;
}

int WSAGetLastError()
{
    int error = errno;
    switch (error)
    {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ; where they are equal, a second case label would
    // not build.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    default:
        return error;
    }
}

int closesocket(SOCKET socket)
{
    return close(socket);
}

int ioctlsocket(SOCKET socket, long command, u_long* argument)
{
    if (command != static_cast<long>(FIONBIO) || !argument)
    {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    int flags = fcntl(socket, F_GETFL);
    if (flags == -1)
        return SOCKET_ERROR;
    // Starts from the flags just read, so only O_NONBLOCK changes.
    flags = *argument ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(socket, F_SETFL, flags) == -1 ? SOCKET_ERROR : 0;
}

int WSAPoll(WSAPOLLFD* sockets, ULONG count, INT timeout)
{
    int result;
    // A poll interrupted by a signal starts again with the whole time-out.
    do
        result = poll(sockets, count, timeout);
    while (result == -1 && errno == EINTR);
    return result;
}
