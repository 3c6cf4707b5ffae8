/*
 * Creates, connects to and removes local sequenced-packet sockets named inside a folder, and tells
 * who is at the other end of one. Listening, connecting and removing each open the folder first
 * and work relative to that descriptor. Listening also connects to its own name to tell a live
 * listener from a leftover socket file. The peer check starts from the ids the kernel recorded for
 * the connection and reads the process's further groups from /proc.
 */
#include "Platform/Ks/LocalSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform
{
namespace
{
struct FolderHandle
{
    int fd;
    explicit FolderHandle(const std::string& folder) : fd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The path goes through the open descriptor, so a long folder name does not count against the
// small sun_path. With descriptor 7 and name "a" it is "/proc/self/fd/7/a", 17 characters plus the
// terminator. The folder must stay open until bind or connect has used the address.
bool AddressOf(const FolderHandle& folder, const std::string& name, sockaddr_un* address, socklen_t* length)
{
    std::string path = "/proc/self/fd/" + std::to_string(folder.fd) + "/" + name;
    if (folder.fd < 0 || path.size() >= sizeof(address->sun_path))
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}
}

int ListenLocalSocket(const std::string& folder, const std::string& name, std::string* error)
{
    if (!EnsureAccessFolder(folder, error))
        return -1;
    FolderHandle dir(folder);
    sockaddr_un address;
    socklen_t length;
    if (!AddressOf(dir, name, &address, &length))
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
        // Taken now, because the probe below overwrites errno.
        bool retry = errno == EADDRINUSE;
        if (retry)
        {
            int probe = ConnectLocalSocket(folder, name);
            if (probe >= 0)
            {
                close(probe);
                close(fd);
                *error = folder + "/" + name + " is in use";
                return -1;
            }
            unlinkat(dir.fd, name.c_str(), 0); // left by a process that is gone
        }
        // When the first bind failed for another reason, the second is not tried and errno still
        // holds that reason for the message.
        if (!retry || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        {
            *error = "bind " + folder + "/" + name + ": " + std::strerror(errno);
            close(fd);
            return -1;
        }
    }
    // Done before listen: until then connects are refused, so no program gets in ahead of the
    // access change.
    GiveToAccessGroup(dir.fd, name, 0660);
    if (listen(fd, 16) != 0)
    {
        *error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

int ConnectLocalSocket(const std::string& folder, const std::string& name)
{
    FolderHandle dir(folder);
    sockaddr_un address;
    socklen_t length;
    if (!AddressOf(dir, name, &address, &length))
    {
        // A name that is too long sets no errno of its own, and callers get only -1.
        errno = ENOENT;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
    {
        // close may change errno, and the caller needs connect's.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

void RemoveLocalSocket(const std::string& folder, const std::string& name)
{
    FolderHandle dir(folder);
    if (dir.fd >= 0)
        unlinkat(dir.fd, name.c_str(), 0);
}

bool GetPeerIdentity(int socket, PeerIdentity* peer)
{
    ucred credentials;
    socklen_t size = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    peer->Pid = credentials.pid;
    peer->Uid = credentials.uid;
    peer->Gid = credentials.gid;
    return true;
}

bool IsInAccessGroup(const PeerIdentity& peer)
{
    // Root passes even when the access group does not exist.
    if (peer.Uid == 0)
        return true;
    gid_t gid;
    if (!AccessGroupId(&gid))
        return false;
    if (peer.Gid == gid)
        return true;
    // Supplementary groups of the peer process, as the kernel reports them.
    std::ifstream status("/proc/" + std::to_string(peer.Pid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("Groups:", 0) != 0)
            continue;
        // Skips the seven characters of "Groups:"; the ids after it are separated by white space.
        std::istringstream groups(line.substr(7));
        unsigned long id;
        while (groups >> id)
            if (id == gid)
                return true;
    }
    // Also reached when the process's status cannot be read: membership not shown is refused.
    return false;
}
}
