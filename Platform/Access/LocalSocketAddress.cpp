/*
 * Reaches sockets through a descriptor of their folder, for connecting and for binding. Both sides
 * build the address with LocalSocketAddress, and the folder descriptor must stay open until bind
 * or connect is done, because the path names it by number. Binding uses a connect of its own to
 * tell a live listener from a leftover file.
 */
#include "Platform/Access/LocalSocketAddress.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace Platform
{
FolderDescriptor::FolderDescriptor(const std::string& folder)
    : fd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{
}

FolderDescriptor::~FolderDescriptor()
{
    if (fd >= 0)
        close(fd);
}

bool LocalSocketAddress(int folderFd, const std::string& name, sockaddr_un* address, socklen_t* length)
{
    // Descriptor 7 and the name "control" give "/proc/self/fd/7/control", 23 bytes, so the length
    // is 2 + 23 + 1 = 26 with the family field and the closing zero.
    std::string path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
    if (folderFd < 0 || path.size() >= sizeof(address->sun_path))
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

int ConnectLocalSocket(const std::string& folder, const std::string& name, int limitMs)
{
    FolderDescriptor dir(folder);
    sockaddr_un address;
    socklen_t length;
    if (!LocalSocketAddress(dir.fd, name, &address, &length))
    {
        // A name that is too long sets no errno of its own, so one is given here for both cases.
        errno = ENOENT;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A local connect that finds the queue full fails at once (EAGAIN) rather than waiting,
    // without a way to wait for room: it is tried again until the limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // With a limit of 0 the deadline has passed by the first check, so a full queue gives
    // ETIMEDOUT after a single try.
    while (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
    {
        // Kept because close may change errno, which the caller reads.
        int saved = errno;
        if (saved == EAGAIN && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        close(fd);
        errno = saved == EAGAIN ? ETIMEDOUT : saved;
        return -1;
    }
    // Non-blocking mode served the connect alone; the caller gets a blocking descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int BindLocalSocket(const FolderDescriptor& dir, const std::string& folder, const std::string& name, std::string* error)
{
    sockaddr_un address;
    socklen_t length;
    if (!LocalSocketAddress(dir.fd, name, &address, &length))
    {
        *error = "cannot reach " + folder;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
    {
        // Any other failure skips the probe and the second bind, so errno still tells of the first
        // bind when the message is built.
        bool retry = errno == EADDRINUSE;
        if (retry)
        {
            // A listener whose queue is full is there all the same.
            int probe = ConnectLocalSocket(folder, name, 0);
            if (probe >= 0 || errno == ETIMEDOUT)
            {
                if (probe >= 0)
                    close(probe);
                close(fd);
                *error = folder + "/" + name + " is in use";
                return -1;
            }
            unlinkat(dir.fd, name.c_str(), 0); // left by a process that is gone
        }
        // Bound once more only: if another process takes the name after the unlink, this fails and
        // is reported.
        if (!retry || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        {
            *error = "bind " + folder + "/" + name + ": " + std::strerror(errno);
            close(fd);
            return -1;
        }
    }
    return fd;
}
}
