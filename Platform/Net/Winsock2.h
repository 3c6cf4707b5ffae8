#pragma once
// Winsock over BSD sockets. Winsock keeps the BSD names (socket, sendto, gethostbyname,
// gethostname, inet_ntoa, htons, sockaddr_in ...), so they come from the system's own socket
// headers; what Winsock adds is here.
#include "Platform/Base/WinDef.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h> // gethostname

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

struct WSADATA
{
    WORD wVersion;
    WORD wHighVersion;
};
using LPWSADATA = WSADATA*;

constexpr WORD MAKEWORD(BYTE low, BYTE high)
{
    return static_cast<WORD>(low | (high << 8));
}

// Nothing to start: 0, and the version asked for (up to 2.2).
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
// The last socket error of the calling thread: the errno value.
int WSAGetLastError();
int closesocket(SOCKET socket);
