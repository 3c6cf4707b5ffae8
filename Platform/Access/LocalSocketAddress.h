#pragma once
// The address of a local socket in a folder of the machine's run folder. A socket path holds
// at most 107 bytes, and the machine root can be any folder, so sockets are reached through a
// descriptor of their folder: "/proc/self/fd/N/NAME".
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace Platform
{
// An O_PATH descriptor of a folder, closed with the object; fd is -1 (errno set) when the
// folder cannot be opened.
struct FolderDescriptor
{
    int fd;
    explicit FolderDescriptor(const std::string& folder);
    // Takes over a descriptor already open (or -1).
    explicit FolderDescriptor(int adopted) : fd(adopted) {}
    ~FolderDescriptor();
    FolderDescriptor(const FolderDescriptor&) = delete;
    FolderDescriptor& operator=(const FolderDescriptor&) = delete;
};

// False when the folder descriptor is not open or the name is too long for an address.
bool LocalSocketAddress(int folderFd, const std::string& name, sockaddr_un* address, socklen_t* length);
// How long a connect waits for room in a listener's queue that others keep full.
constexpr int kConnectLimitMs = 30000;
// Connects a message socket to folder/name; -1 with errno set when nothing listens there, or
// ETIMEDOUT when its queue stayed full for `limitMs` (anyone who reaches a socket can fill its
// queue by connecting and never being served).
int ConnectLocalSocket(const std::string& folder, const std::string& name, int limitMs = kConnectLimitMs);
// Binds a message socket (close-on-exec, non-blocking) to the name in the folder open as
// `dir`. A socket file left by a process that is gone is replaced; one that still answers is
// not (error "in use"). Returns the descriptor, not yet listening, or -1 with `error` set.
int BindLocalSocket(const FolderDescriptor& dir, const std::string& folder, const std::string& name,
                    std::string* error);
}
