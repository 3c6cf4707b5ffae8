// The access group's folders and the files in them, as root reaches them safely. The machine
// root is writable by every member of the group, so a member can put a link, a folder of its
// own or a FIFO where root expects its folder or file: nothing is reached through a link a
// member could have put, every step is relative to a descriptor already checked, and only
// regular files are written.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr mode_t kAccessMode = 02770;

// A folder whose entries only root or the calling user can change: a link in it is theirs.
bool OnlyOwnerChanges(const struct stat& info)
{
    return (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & 022) == 0;
}

// Opens the folder `name` of `parent`; a folder the caller may pass but not read opens as a
// path only (enough to work below it).
int OpenFolder(int parent, const std::string& name, bool follow)
{
    int flags = O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = openat(parent, name.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES)
        fd = openat(parent, name.c_str(), O_PATH | flags);
    return fd;
}

// Opens the entry `name` of the folder `parent` as a folder, creating it when it is missing.
// A link is followed only where nobody else could have put it. -1 with `error` set.
int OpenStep(int parent, const struct stat& parentInfo, const std::string& name, const gid_t* group,
             const std::string& path, std::string* error)
{
    if (mkdirat(parent, name.c_str(), kAccessMode) == 0)
    {
        int made = OpenFolder(parent, name, false);
        if (made >= 0)
        {
            // mkdir alone lets the umask take rights away and drops the set-group-id bit.
            if (group && fchown(made, static_cast<uid_t>(-1), *group) != 0)
            {
            }
            fchmod(made, kAccessMode);
            return made;
        }
    }
    else if (errno != EEXIST)
    {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return -1;
    }
    int fd = OpenFolder(parent, name, false);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR) && OnlyOwnerChanges(parentInfo))
        fd = OpenFolder(parent, name, true);
    if (fd < 0)
        *error = errno == ELOOP || errno == ENOTDIR ? path + " is not a folder (a link or a file stands there)"
                                                    : "cannot open " + path + ": " + std::strerror(errno);
    return fd;
}

// A folder in a folder that others can change must be a real folder; root takes back one that
// someone else made there, so that no member keeps a say over what root writes into it.
bool TakeFolder(int fd, const struct stat& info, const gid_t* group, const std::string& path, std::string* error)
{
    if (geteuid() != 0 || info.st_uid == 0)
        return true;
    if (fchown(fd, 0, group ? *group : static_cast<gid_t>(-1)) != 0 || fchmod(fd, kAccessMode) != 0)
    {
        *error = path + " belongs to user " + std::to_string(info.st_uid) +
                 " and cannot be taken back: " + std::strerror(errno);
        return false;
    }
    return true;
}
}

int OpenAccessFolder(const std::string& folder, std::string* error)
{
    if (folder.empty())
    {
        *error = "no folder named";
        return -1;
    }
    gid_t gid;
    const gid_t* group = AccessGroupId(&gid) ? &gid : nullptr;
    bool absolute = folder[0] == '/';
    FileDescriptor current{OpenFolder(AT_FDCWD, absolute ? "/" : ".", true)};
    struct stat info;
    if (current.Get() < 0 || fstat(current.Get(), &info) != 0)
    {
        *error = "cannot open " + folder + ": " + std::strerror(errno);
        return -1;
    }
    std::string path = absolute ? "" : ".";
    for (size_t from = 0; from < folder.size();)
    {
        size_t to = folder.find('/', from);
        if (to == std::string::npos)
            to = folder.size();
        std::string name = folder.substr(from, to - from);
        from = to + 1;
        if (name.empty() || name == ".")
            continue;
        path += "/" + name;
        bool othersChange = !OnlyOwnerChanges(info);
        FileDescriptor next{OpenStep(current.Get(), info, name, group, path, error)};
        if (next.Get() < 0)
            return -1;
        struct stat nextInfo;
        if (fstat(next.Get(), &nextInfo) != 0 || !S_ISDIR(nextInfo.st_mode))
        {
            *error = path + " is not a folder";
            return -1;
        }
        if (othersChange && !TakeFolder(next.Get(), nextInfo, group, path, error))
            return -1;
        std::swap(current, next);
        info = nextInfo;
    }
    // A folder that was there already: a group that is not ours to give (a user's own
    // demonstration root) stays, the file modes still apply.
    if (group && info.st_gid != *group && fchown(current.Get(), static_cast<uid_t>(-1), *group) != 0)
    {
    }
    return current.Release();
}

bool EnsureAccessFolder(const std::string& folder, std::string* error)
{
    int fd = OpenAccessFolder(folder, error);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int OpenRegularFileAt(int folderFd, const std::string& name, int flags, mode_t mode)
{
    // Non-blocking, so that a FIFO or a device put in its place cannot hold the caller in open.
    FileDescriptor fd{openat(folderFd, name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (fd.Get() < 0)
    {
        // A link, or a FIFO without a reader: not a regular file either.
        if (errno == ELOOP || errno == ENXIO)
            errno = EINVAL;
        return -1;
    }
    struct stat info;
    if (fstat(fd.Get(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode))
    {
        errno = EINVAL;
        return -1;
    }
    if (!(flags & O_NONBLOCK) && fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return -1;
    return fd.Release();
}

bool OnlyOwnerChanges(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && OnlyOwnerChanges(info);
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode)
{
    return OpenRegularFileAt(AT_FDCWD, path, flags, mode);
}

void GiveToAccessGroup(int folderFd, const std::string& name, mode_t mode)
{
    gid_t gid;
    if (AccessGroupId(&gid))
        fchownat(folderFd, name.c_str(), static_cast<uid_t>(-1), gid, AT_SYMLINK_NOFOLLOW);
    // Never through a link: a member may have put one in place of the file meanwhile.
    fchmodat(folderFd, name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
}
}
