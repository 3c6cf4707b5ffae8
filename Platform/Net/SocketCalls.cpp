// The Winsock forms of the BSD calls. Each calls the C library's form with its own argument
// types (void pointers, size_t and socklen_t lengths), which these overloads never match.
#include "Platform/Net/Winsock2.h"

#include <cerrno>

namespace
{
// Keeps a negative int from being cast to an unsigned length, where -1 would become the largest
// value. Zero passes. It sets errno so that WSAGetLastError has a cause to report.
bool RefuseNegative(int length)
{
    if (length >= 0)
        return false;
    errno = EINVAL;
    return true;
}

// One receive through recvmsg, which tells a truncated datagram apart: Winsock fails it with
// WSAEMSGSIZE (the buffer still holds its first bytes) where recv would cut it silently.
int ReceiveMessage(SOCKET socket, char* buffer, int length, int flags, sockaddr* from, int* fromLength)
{
    if (RefuseNegative(length) || (fromLength && RefuseNegative(*fromLength)))
        return SOCKET_ERROR;
    iovec piece{buffer, static_cast<size_t>(length)};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    // The sender is asked for only when both pointers are given; otherwise msg_name stays null and
    // the kernel reports no address.
    if (from && fromLength)
    {
        message.msg_name = from;
        message.msg_namelen = static_cast<socklen_t>(*fromLength);
    }
    ssize_t received = recvmsg(socket, &message, flags);
    if (received < 0)
        return SOCKET_ERROR;
    // The kernel sets this flag when the datagram was longer than the buffer. Unless flags held
    // MSG_PEEK the datagram is already consumed, so a retry with a larger buffer reads the next
    // one.
    if (message.msg_flags & MSG_TRUNC)
    {
        errno = EMSGSIZE;
        return SOCKET_ERROR;
    }
    if (from && fromLength)
        *fromLength = static_cast<int>(message.msg_namelen);
    return static_cast<int>(received);
}
}

int send(SOCKET socket, const char* data, int length, int flags)
{
    if (RefuseNegative(length))
        return SOCKET_ERROR;
    // MSG_NOSIGNAL turns the signal for a closed peer into an EPIPE error. The casts to const
    // void* and size_t choose the C library's send; with the original argument types this overload
    // would call itself without end.
    return static_cast<int>(
        ::send(socket, static_cast<const void*>(data), static_cast<size_t>(length), flags | MSG_NOSIGNAL));
}

int sendto(SOCKET socket, const char* data, int length, int flags, const sockaddr* to, int toLength)
{
    // toLength is checked too, since socklen_t is unsigned as well.
    if (RefuseNegative(length) || RefuseNegative(toLength))
        return SOCKET_ERROR;
    return static_cast<int>(::sendto(socket, static_cast<const void*>(data), static_cast<size_t>(length),
                                     flags | MSG_NOSIGNAL, to, static_cast<socklen_t>(toLength)));
}

int recv(SOCKET socket, char* buffer, int length, int flags)
{
    // Shares the truncation check with recvfrom, but passes no place for the sender.
    return ReceiveMessage(socket, buffer, length, flags, nullptr, nullptr);
}

int recvfrom(SOCKET socket, char* buffer, int length, int flags, sockaddr* from, int* fromLength)
{
    return ReceiveMessage(socket, buffer, length, flags, from, fromLength);
}

SOCKET accept(SOCKET socket, sockaddr* address, int* addressLength)
{
    // If either pointer is null, the peer's address is not requested. The casts are needed because
    // a bare nullptr fits both int* and socklen_t*, which would make the call ambiguous.
    if (!address || !addressLength)
        return ::accept(socket, static_cast<sockaddr*>(nullptr), static_cast<socklen_t*>(nullptr));
    if (RefuseNegative(*addressLength))
        return INVALID_SOCKET;
    // The kernel takes the capacity and returns the address's length through one variable. A local
    // socklen_t does that here, and the caller's int is updated only when accept succeeds.
    socklen_t length = static_cast<socklen_t>(*addressLength);
    SOCKET accepted = ::accept(socket, address, &length);
    if (accepted != INVALID_SOCKET)
        *addressLength = static_cast<int>(length);
    return accepted;
}

int getsockopt(SOCKET socket, int level, int option, char* value, int* valueLength)
{
    // The pointer is tested first because the second condition reads through it.
    if (!valueLength || RefuseNegative(*valueLength))
        return SOCKET_ERROR;
    // Holds the size of value going in and the size of the option coming out; a failure leaves
    // *valueLength unchanged.
    socklen_t length = static_cast<socklen_t>(*valueLength);
    if (::getsockopt(socket, level, option, static_cast<void*>(value), &length) != 0)
        return SOCKET_ERROR;
    *valueLength = static_cast<int>(length);
    return 0;
}

int setsockopt(SOCKET socket, int level, int option, const char* value, int valueLength)
{
    if (RefuseNegative(valueLength))
        return SOCKET_ERROR;
    // Level and option reach the system unchanged, so callers pass the system's own constants.
    return ::setsockopt(socket, level, option, static_cast<const void*>(value), static_cast<socklen_t>(valueLength));
}

int getsockname(SOCKET socket, sockaddr* address, int* addressLength)
{
    if (!addressLength || RefuseNegative(*addressLength))
        return SOCKET_ERROR;
    // The same exchange through a local length as in accept and getsockopt, written back only on
    // success.
    socklen_t length = static_cast<socklen_t>(*addressLength);
    if (::getsockname(socket, address, &length) != 0)
        return SOCKET_ERROR;
    *addressLength = static_cast<int>(length);
    return 0;
}
