// The machine root's folders and the files in them, as root and the members of the access group
// reach them safely. Root (or the account that owns a root of its own) makes them: the machine's
// folders are writable by their maker alone and only read and passed by the group; the shared
// ones (each user's state, the programs' common data) let members add entries of their own, and
// are sticky, so that nobody moves or removes anyone else's. Nothing is reached through a link
// that someone else could have put, every step is relative to a descriptor already checked, and
// only regular files are written.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/ForeignMachineRoot.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr mode_t kMachineMode = 03750;
constexpr mode_t kSharedMode = 03770;
// How often a folder that someone keeps exchanging for another is taken back before giving up.
constexpr int kTakeAttempts = 8;

mode_t ModeOf(FolderUse use)
{
    return use == FolderUse::Shared ? kSharedMode : kMachineMode;
}

// A folder whose entries only root or the calling user can change: a link in it is theirs.
bool OnlyOwnerChanges(const struct stat& info)
{
    return (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & 022) == 0;
}

// Made by root, by the machine root's owner or by the caller: nobody else had a say over it.
bool MadeByTrusted(const struct stat& info)
{
    uid_t owner;
    return info.st_uid == 0 || info.st_uid == geteuid() || (MachineRootOwner(&owner) && info.st_uid == owner);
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

// A link that root or the caller made (one that a member put there while an older installation
// let the group write the folder is not followed).
bool LinkOfOwner(int parent, const std::string& name)
{
    struct stat info;
    return fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode) &&
           (info.st_uid == 0 || info.st_uid == geteuid());
}

// Opens the entry `name` of the folder `parent` as a folder, creating it when it is missing.
// A link is followed only where nobody else could have put it. -1 with `error` set.
// Only root and the machine root's owner make folders there: a member finds one missing.
int OpenStep(int parent, const struct stat& parentInfo, const std::string& name, const gid_t* group, mode_t mode,
             const std::string& path, std::string* error)
{
    bool maker = CallerOwnsMachineRoot();
    if (maker && mkdirat(parent, name.c_str(), mode) == 0)
    {
        int made = OpenFolder(parent, name, false);
        if (made >= 0)
        {
            // mkdir alone lets the umask take rights away and drops the set-group-id bit.
            if (group && fchown(made, static_cast<uid_t>(-1), *group) != 0)
            {
            }
            fchmod(made, mode);
            return made;
        }
    }
    else if (maker && errno != EEXIST)
    {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return -1;
    }
    int fd = OpenFolder(parent, name, false);
    if (fd < 0 && errno == ENOENT && !maker)
    {
        *error = path + " is missing (root, or the machine root's owner, makes it)";
        return -1;
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR) && OnlyOwnerChanges(parentInfo) && LinkOfOwner(parent, name))
        fd = OpenFolder(parent, name, true);
    if (fd < 0)
        *error = errno == ELOOP || errno == ENOTDIR ? path + " is not a folder (a link or a file stands there)"
                                                    : "cannot open " + path + ": " + std::strerror(errno);
    return fd;
}

// Whether something other than a folder (a link, a file, a FIFO) stands at `name`.
bool StandsOtherThanFolder(int parent, const std::string& name)
{
    struct stat info;
    return fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode);
}

// Root (or the machine root's owner, who owns the shared folder too) takes the name of its level
// of a shared folder from whatever a member put there, which is never followed: a folder of its
// own takes its place in one step, and what stood there goes. Left there, it would keep root and
// every other user from the level for good, since nobody but its maker and root may remove it.
int TakeName(int parent, const std::string& path, const std::string& name, const gid_t* group, mode_t mode,
             std::string* error)
{
    const std::string parentPath = path.substr(0, path.size() - name.size() - 1);
    FileDescriptor made{OpenOwnFolderAt(parent, parentPath, name, error, mode)};
    if (made && group && fchown(made.Get(), static_cast<uid_t>(-1), *group) == 0)
        fchmod(made.Get(), mode); // the owner change took the set-group-id bit
    return made.Release();
}

// A folder in a folder that others can change must be a real folder; root takes back one that
// someone else made there, so that no member keeps a say over what root writes into it.
bool TakeFolder(int fd, const struct stat& info, const gid_t* group, mode_t mode, const std::string& path,
                std::string* error)
{
    if (geteuid() != 0)
    {
        if (MadeByTrusted(info))
            return true;
        *error = path + " belongs to user " + std::to_string(info.st_uid) + ", not root: it is not used";
        return false;
    }
    if (MadeByTrusted(info))
        return true;
    if (fchown(fd, 0, group ? *group : static_cast<gid_t>(-1)) != 0 || fchmod(fd, mode) != 0)
    {
        *error = path + " belongs to user " + std::to_string(info.st_uid) +
                 " and cannot be taken back: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Whether the entry `name` of `parent` is the folder of status `taken`, not a link to it.
bool StandsAt(int parent, const std::string& name, const struct stat& taken)
{
    struct stat info;
    return fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == taken.st_dev &&
           info.st_ino == taken.st_ino;
}

// A path as the walk below spells it: its steps joined by one "/", "." and empty ones left out.
std::string Spelled(const std::string& folder)
{
    std::string path = !folder.empty() && folder[0] == '/' ? "" : ".";
    for (size_t from = 0; from < folder.size();)
    {
        size_t to = std::min(folder.find('/', from), folder.size());
        std::string name = folder.substr(from, to - from);
        from = to + 1;
        if (!name.empty() && name != ".")
            path += "/" + name;
    }
    return path;
}

// The mode a folder of that use keeps, made by its owner: a machine's folder that others could
// write loses that (an older installation's), a shared one is sticky.
void KeepMode(int fd, const struct stat& info, FolderUse use)
{
    if (geteuid() != 0 && info.st_uid != geteuid())
        return;
    mode_t mode = info.st_mode & 07777;
    mode_t kept = use == FolderUse::Shared ? kSharedMode : (mode & 022) ? (mode & ~mode_t(022)) | S_ISVTX : mode;
    if (kept != mode)
        fchmod(fd, kept);
}
}

int OpenAccessFolder(const std::string& folder, std::string* error, FolderUse use)
{
    if (folder.empty())
    {
        *error = "no folder named";
        return -1;
    }
    // Below the machine root every folder must have been made by root (or the machine root's
    // owner, or the caller), whatever its parent now lets others do: the parent may have let
    // them before.
    const std::string machineRoot = Spelled(MachineRoot()) + "/";
    if ((Spelled(folder) + "/").compare(0, machineRoot.size(), machineRoot) == 0)
    {
        std::string foreign = ForeignMachineRootFault();
        if (!foreign.empty())
        {
            *error = foreign;
            return -1;
        }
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
        bool last = folder.find_first_not_of("/.", from) == std::string::npos;
        mode_t mode = last ? ModeOf(use) : kMachineMode;
        bool othersChange = !OnlyOwnerChanges(info);
        FileDescriptor next;
        struct stat nextInfo;
        for (int attempt = 0;; ++attempt)
        {
            next = FileDescriptor{OpenStep(current.Get(), info, name, group, mode, path, error)};
            if (next.Get() < 0 && last && use == FolderUse::Shared && othersChange && CallerOwnsMachineRoot() &&
                StandsOtherThanFolder(current.Get(), name))
                next = FileDescriptor{TakeName(current.Get(), path, name, group, mode, error)};
            if (next.Get() < 0)
                return -1;
            if (fstat(next.Get(), &nextInfo) != 0 || !S_ISDIR(nextInfo.st_mode))
            {
                *error = path + " is not a folder";
                return -1;
            }
            bool inside = path.compare(0, machineRoot.size(), machineRoot) == 0;
            bool someoneElses = !MadeByTrusted(nextInfo);
            if ((othersChange || inside) && !TakeFolder(next.Get(), nextInfo, group, mode, path, error))
                return -1;
            if (fstat(next.Get(), &nextInfo) != 0)
                return -1;
            // Its maker could still move the folder while it was being taken back, and put another
            // of its own at the name, which it would keep: what was taken must stand at the name.
            // Once it does, the sticky bit keeps it there.
            if (!someoneElses || !othersChange || StandsAt(current.Get(), name, nextInfo))
                break;
            if (attempt + 1 >= kTakeAttempts)
            {
                *error = path + " keeps being replaced while it is taken back";
                return -1;
            }
        }
        std::swap(current, next);
        info = nextInfo;
    }
    // A folder that was there already: a group that is not ours to give (a user's own
    // demonstration root) stays, the file modes still apply.
    if (group && info.st_gid != *group && fchown(current.Get(), static_cast<uid_t>(-1), *group) != 0)
    {
    }
    KeepMode(current.Get(), info, use);
    return current.Release();
}

bool EnsureAccessFolder(const std::string& folder, std::string* error, FolderUse use)
{
    int fd = OpenAccessFolder(folder, error, use);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

namespace
{
int OpenRegular(int folderFd, const std::string& name, int flags, mode_t mode, bool followLinks)
{
    // Non-blocking, so that a FIFO or a device put in its place cannot hold the caller in open.
    FileDescriptor fd{
        openat(folderFd, name.c_str(), flags | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW) | O_CLOEXEC, mode)};
    if (fd.Get() < 0)
    {
        // A link, or a FIFO without a reader: not a regular file either.
        if ((errno == ELOOP && !followLinks) || errno == ENXIO)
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
}

int OpenRegularFileAt(int folderFd, const std::string& name, int flags, mode_t mode)
{
    return OpenRegular(folderFd, name, flags, mode, false);
}

int OpenReadableFile(const std::string& path)
{
    return OpenRegular(AT_FDCWD, path, O_RDONLY, 0, true);
}

std::string OpenFilePath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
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
