/*
 * Turns a bound socket into a listening one, open either to the access group or to one user alone.
 * BindLocalSocket makes the socket file, then its mode is set, and listen comes last: a connect is
 * refused until then, so nobody gets in under the mode that bind left. On success the descriptor
 * is the caller's to close.
 */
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
    FolderDescriptor dir(OpenAccessFolder(folder, error));
    if (dir.fd < 0)
        return -1;
    return ListenLocalSocketAt(dir, folder, name, error);
}

int ListenLocalSocketAt(const FolderDescriptor& dir, const std::string& folder, const std::string& name,
                        std::string* error)
{
    int fd = BindLocalSocket(dir, folder, name, error);
    if (fd < 0)
        return -1;
    GiveToAccessGroup(dir.fd, name, 0660);
    if (listen(fd, 16) != 0)
    {
        *error = std::string("listen: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

int ListenPrivateLocalSocket(const std::string& folder, const std::string& name, std::string* error)
{
    FolderDescriptor dir(folder);
    int fd = BindLocalSocket(dir, folder, name, error);
    if (fd < 0)
        return -1;
    // A mode that cannot be set is a failure here, as the socket must not stay open to others.
    if (fchmodat(dir.fd, name.c_str(), 0600, 0) != 0 || listen(fd, 16) != 0)
    {
        *error = "listen " + folder + "/" + name + ": " + std::strerror(errno);
        close(fd);
        // The file goes too, so that no name is left behind with nobody listening; the error text
        // was built before these calls could change errno.
        unlinkat(dir.fd, name.c_str(), 0);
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
