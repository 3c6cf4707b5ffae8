#include "Platform/Net/Winsock2.h"

#include <cerrno>
#include <unistd.h>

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
    return errno;
}

int closesocket(SOCKET socket)
{
    return close(socket);
}
