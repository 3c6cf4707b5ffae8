#pragma once
// Winsock over BSD sockets. Winsock keeps the BSD names (socket, bind, connect, listen,
// gethostname, inet_ntoa, htons, sockaddr_in ...), so most come from the system's own socket
// headers; what Winsock adds or does differently is here:
// - the calls whose Winsock forms take int lengths (send, sendto, recv, recvfrom, accept,
//   getsockopt, setsockopt, getsockname) are overloads of the BSD names, picked by Winsock-shaped calls
//   (char buffers, int lengths). Sends never raise SIGPIPE: a closed peer is an error result.
//   A datagram longer than the buffer is an error (WSAEMSGSIZE), as on Winsock, not a silent
//   truncation.
// - gethostbyname is ours: the machine's own name answers the IPv4 addresses of its interfaces,
//   as on Windows. This header therefore stands in for <netdb.h> (and its hostent); include
//   one or the other, never both.
#include "Platform/Base/WinDef.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h> // TCP_NODELAY
#include <poll.h>
#include <sys/ioctl.h> // FIONBIO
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

// The Winsock error codes the system tells apart; every other error is reported as its
// errno value (never 0).
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAECONNREFUSED = 10061;

// Nothing to start: 0, and the version asked for (up to 2.2).
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
// The last socket error of the calling thread, as a Winsock code: the errno value mapped
// (EAGAIN, EWOULDBLOCK and EINPROGRESS are all WSAEWOULDBLOCK).
int WSAGetLastError();
int closesocket(SOCKET socket);

// FIONBIO only (*argument non-zero: non-blocking), over O_NONBLOCK; 0 or SOCKET_ERROR.
int ioctlsocket(SOCKET socket, long command, u_long* argument);

// WSAPoll: poll, without a limit on descriptor values (select's sets end at FD_SETSIZE).
// POLLRDNORM and POLLWRNORM come from <poll.h> with Winsock's meaning.
using WSAPOLLFD = pollfd;
// The count of entries with events, 0 on time-out, SOCKET_ERROR; timeout in ms, -1 forever.
int WSAPoll(WSAPOLLFD* sockets, ULONG count, INT timeout);

int send(SOCKET socket, const char* data, int length, int flags);
int sendto(SOCKET socket, const char* data, int length, int flags, const sockaddr* to, int toLength);
int recv(SOCKET socket, char* buffer, int length, int flags);
int recvfrom(SOCKET socket, char* buffer, int length, int flags, sockaddr* from, int* fromLength);
SOCKET accept(SOCKET socket, sockaddr* address, int* addressLength);
int getsockopt(SOCKET socket, int level, int option, char* value, int* valueLength);
int setsockopt(SOCKET socket, int level, int option, const char* value, int valueLength);
int getsockname(SOCKET socket, sockaddr* address, int* addressLength);

// Winsock's host entry (its field sizes differ from the C library's).
struct hostent
{
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list; // ends with a null entry
};
#define h_addr h_addr_list[0]

// The IPv4 addresses of a name: the machine's own name (gethostname) answers those of its
// interfaces that are up, in interface order, 127.0.0.0/8 left out (127.0.0.1 alone when
// none is left); "localhost" and other names go to the system's resolver. Null when the
// name has no IPv4 address. The entry belongs to the calling thread until its next call.
hostent* gethostbyname(const char* name);
