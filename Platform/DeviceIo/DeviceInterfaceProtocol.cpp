/*
 * Carries device-interface messages over connected message sockets and works out the socket name
 * an interface path maps to. Both SendMessage forms build a list of buffers and end in SendParts,
 * which sends it as a single message; ReceiveMessage is the counterpart and hands an attached
 * descriptor to its caller. Nothing is remembered between calls, so a failure shows only in the
 * return value and errno.
 */
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"

#include "Platform/Core/MachineRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::DeviceIo
{
// Both ends must compute the same name, so any change to the folding or the constants breaks the
// connection. Only A to Z are folded: paths differing just in the case of those letters share a
// socket.
std::string InterfaceSocketName(const std::string& path)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : path)
    {
        // The cast keeps bytes above 0x7F from being sign-extended, which would change the upper
        // hash bits where char is signed.
        hash ^= static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 0x100000001b3ull;
    }
    // Sixteen digits and the terminator; %016llx pads with zeros, so the length never varies.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::string InterfaceFolder()
{
    return RunFolder() + "/ks";
}

void SizeBuffers(int socket)
{
    // Twice 40 + 4096 + 131072 bytes, that is 270416. The results are ignored because the system
    // may cap the size.
    int size = static_cast<int>(2 * kMaxMessage);
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

namespace
{
bool SendParts(int socket, iovec* parts, size_t count, int descriptor, SendWait wait)
{
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    // Declared outside the if because sendmsg reads it later; CMSG_SPACE includes the trailing
    // padding, CMSG_LEN below does not.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    // Descriptor 0 is valid, so only negative values mean that nothing is attached.
    if (descriptor >= 0)
    {
        std::memset(control, 0, sizeof control);
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    size_t length = 0;
    for (size_t i = 0; i < count; ++i)
        length += parts[i].iov_len;
    ssize_t sent;
    const int flags = MSG_NOSIGNAL | (wait == SendWait::Never ? MSG_DONTWAIT : 0);
    // An interrupted sendmsg has sent nothing, so the retry cannot duplicate the message.
    while ((sent = sendmsg(socket, &message, flags)) < 0 && errno == EINTR)
    {
    }
    return sent == static_cast<ssize_t>(length);
}
}

bool SendMessage(int socket, const void* data, size_t length, int descriptor, SendWait wait)
{
    iovec part = {const_cast<void*>(data), length};
    return SendParts(socket, &part, 1, descriptor, wait);
}

bool SendMessage(int socket, std::initializer_list<MessagePart> parts, SendWait wait)
{
    constexpr size_t kMostParts = 4;
    iovec vectors[kMostParts];
    size_t count = 0;
    // Counted before empty parts are dropped: five parts fail even when one of them is empty.
    if (parts.size() > kMostParts)
    {
        errno = EINVAL;
        return false;
    }
    for (const MessagePart& part : parts)
        if (part.Length)
            vectors[count++] = {const_cast<void*>(part.Data), part.Length};
    return SendParts(socket, vectors, count, -1, wait);
}

ssize_t ReceiveMessage(int socket, void* buffer, size_t capacity, int* descriptor, int timeoutMs)
{
    *descriptor = -1;
    // A time-out of 0 only checks for a waiting message; a negative one skips poll and lets
    // recvmsg block.
    if (timeoutMs >= 0)
    {
        pollfd entry{socket, POLLIN, 0};
        int ready;
        while ((ready = poll(&entry, 1, timeoutMs)) < 0 && errno == EINTR)
        {
        }
        // poll leaves errno alone when time runs out, so it is set here.
        if (ready == 0)
            errno = ETIMEDOUT;
        if (ready <= 0)
            return -1;
    }
    iovec part = {buffer, capacity};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    // MSG_CMSG_CLOEXEC marks the descriptor as it arrives, leaving no moment in which another
    // thread could start a program that inherits it.
    while ((received = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR)
    {
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(descriptor, CMSG_DATA(header), sizeof(int));
    if (received > 0 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
    {
        // A message longer than any the protocol has, or more than one descriptor.
        if (*descriptor >= 0)
            close(*descriptor);
        *descriptor = -1;
        // Set after close, which may itself change errno.
        errno = EMSGSIZE;
        return -1;
    }
    return received;
}
}
