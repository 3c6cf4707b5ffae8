#include "Platform/Access/LocalSocket.h"
#include "Platform/Access/LocalSocketAddress.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform
{

int ListenLocalSocket(const std::string& folder, const std::string& name, std::string* error)
{
    if (!EnsureAccessFolder(folder, error))
        return -1;
    FolderDescriptor dir(folder);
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
        if (!retry || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
        {
            *error = "bind " + folder + "/" + name + ": " + std::strerror(errno);
            close(fd);
            return -1;
        }
    }
    GiveToAccessGroup(dir.fd, name, 0660);
    if (listen(fd, 16) != 0)
    {
        *error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

void RemoveLocalSocket(const std::string& folder, const std::string& name)
{
    FolderDescriptor dir(folder);
    if (dir.fd >= 0)
        unlinkat(dir.fd, name.c_str(), 0);
}
}
