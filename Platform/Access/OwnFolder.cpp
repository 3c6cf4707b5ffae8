// A folder of one user's alone inside an access folder: the place for what only that user (the
// root service) creates, which members of the group, who create their own entries beside it,
// must not be able to replace, move or fill.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// Looks again when the entry changed between a look and the step that replaces it.
constexpr int kAttempts = 8;

int OpenFolderEntry(int parent, const std::string& name)
{
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder the caller alone can change: made by the caller, writable by nobody else.
bool IsOwn(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

// Others may create entries in the folder, but with the sticky bit (as /tmp has) they move or
// remove only their own.
bool KeepOthersFromMoving(int parent)
{
    struct stat info;
    if (fstat(parent, &info) != 0)
        return false;
    if ((info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX))
        return true;
    return fchmod(parent, (info.st_mode & 07777) | S_ISVTX) == 0;
}

// A new empty folder of the caller's in `parent`, under a name nobody else holds.
std::string MakeFresh(int parent, const std::string& name)
{
    std::random_device random;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), ".%08x", static_cast<unsigned>(random()));
        std::string fresh = name + suffix;
        if (mkdirat(parent, fresh.c_str(), 0700) == 0)
            return fresh;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// What stood in the folder's place, now under `name`: removed unless it is a folder that holds
// entries, which stays there.
void PutAway(int parent, const std::string& name)
{
    if (unlinkat(parent, name.c_str(), 0) != 0)
        unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}
}

int OpenOwnFolderAt(int parent, const std::string& parentPath, const std::string& name, std::string* error, mode_t mode)
{
    std::string path = parentPath + "/" + name;
    if (!KeepOthersFromMoving(parent))
    {
        *error = parentPath + " lets others move " + name + " and cannot be made sticky: " + std::strerror(errno);
        return -1;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        FileDescriptor standing{OpenFolderEntry(parent, name)};
        if (standing && IsOwn(standing.Get()))
            return standing.Release();
        if (!standing && errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
        {
            *error = "cannot open " + path + ": " + std::strerror(errno);
            return -1;
        }
        bool stands = standing || errno != ENOENT;
        // A fresh folder takes the place in one step, so that nothing can slip in between:
        // whatever stood there (a link, a file, a folder someone else made or could change)
        // leaves under the fresh folder's name.
        std::string fresh = MakeFresh(parent, name);
        FileDescriptor made{fresh.empty() ? -1 : OpenFolderEntry(parent, fresh)};
        if (!made || fchmod(made.Get(), mode) != 0)
        {
            *error = "cannot make " + path + ": " + std::strerror(errno);
            if (!fresh.empty())
                unlinkat(parent, fresh.c_str(), AT_REMOVEDIR);
            return -1;
        }
        if (renameat2(parent, fresh.c_str(), parent, name.c_str(), stands ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0)
        {
            if (stands)
                PutAway(parent, fresh);
            return made.Release();
        }
        int failure = errno;
        unlinkat(parent, fresh.c_str(), AT_REMOVEDIR);
        // Something came or went meanwhile: look again.
        if (failure != EEXIST && failure != ENOENT)
        {
            *error = "cannot put a folder in place of " + path + ": " + std::strerror(failure);
            return -1;
        }
    }
    *error = path + " keeps being replaced";
    return -1;
}
}
