// A folder of the calling user's own that the environment names (HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR): `sudo -E` hands a member's on to root, so the name alone says nothing of
// whose the folder is. It is walked from "/" one step at a time and taken only where nobody but
// root and the caller could have put or changed anything on the way.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{
// Links followed on the way, as the kernel bounds them.
constexpr int kMostLinks = 40;

bool Believed(uid_t uid)
{
    return uid == 0 || uid == geteuid();
}

// Why others could change the entries of the folder of status `info`, or empty.
std::string FolderFault(const struct stat& info, const std::string& shown)
{
    if (!Believed(info.st_uid))
        return shown + " belongs to uid " + std::to_string(info.st_uid) + ", neither root nor this account";
    if ((info.st_mode & 022) && !(info.st_mode & S_ISVTX))
        return shown + " may be changed by other accounts";
    return {};
}

std::deque<std::string> Steps(const std::string& path)
{
    std::deque<std::string> steps;
    for (size_t from = 0; from < path.size();)
    {
        size_t to = path.find('/', from);
        if (to == std::string::npos)
            to = path.size();
        if (to > from && path.compare(from, to - from, ".") != 0)
            steps.push_back(path.substr(from, to - from));
        from = to + 1;
    }
    return steps;
}

struct Reached
{
    FileDescriptor Fd;
    std::string Shown;
};
}

int OpenCallersFolder(const std::string& folder, bool create, std::string* error)
{
    if (folder.empty() || folder[0] != '/')
    {
        *error = "\"" + folder + "\" is not an absolute path";
        return -1;
    }
    std::vector<Reached> way;
    way.push_back({FileDescriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/"});
    std::deque<std::string> rest = Steps(folder);
    int links = 0;
    auto fail = [&](const std::string& why) {
        *error = folder + " is not a folder of this user's own: " + why;
        return -1;
    };
    while (!rest.empty())
    {
        std::string name = rest.front();
        rest.pop_front();
        const std::string shown = (way.back().Shown == "/" ? "" : way.back().Shown) + "/" + name;
        if (name == "..")
        {
            if (way.size() > 1)
                way.pop_back();
            continue;
        }
        int parent = way.back().Fd.Get();
        struct stat info;
        if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT || !create)
                return fail(shown + ": " + std::strerror(errno));
            // Made here: the caller's, open to others on the way, private at the end.
            if (mkdirat(parent, name.c_str(), rest.empty() ? 0700 : 0755) != 0 && errno != EEXIST)
                return fail("cannot make " + shown + ": " + std::strerror(errno));
            if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return fail(shown + ": " + std::strerror(errno));
            if (S_ISDIR(info.st_mode) && info.st_uid == geteuid())
            {
                FileDescriptor made(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (made)
                    fchmod(made.Get(), rest.empty() ? 0700 : 0755); // the umask took rights away
            }
        }
        if (S_ISLNK(info.st_mode))
        {
            // The folder it lies in is believed, so only root or the caller could have put it.
            if (!Believed(info.st_uid))
                return fail(shown + " is a link of uid " + std::to_string(info.st_uid));
            char target[PATH_MAX];
            ssize_t length = readlinkat(parent, name.c_str(), target, sizeof target - 1);
            if (length <= 0 || ++links > kMostLinks)
                return fail(shown + ": a link that leads nowhere or round in circles");
            std::deque<std::string> ahead = Steps(std::string(target, static_cast<size_t>(length)));
            rest.insert(rest.begin(), ahead.begin(), ahead.end());
            if (target[0] == '/')
                way.resize(1);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            return fail(shown + " is not a folder");
        FileDescriptor next(openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened;
        if (!next || fstat(next.Get(), &opened) != 0)
            return fail(shown + ": " + std::strerror(errno));
        std::string fault = FolderFault(opened, shown);
        if (!fault.empty())
            return fail(fault);
        way.push_back({std::move(next), shown});
    }
    struct stat info;
    const Reached& last = way.back();
    if (way.size() < 2 || fstat(last.Fd.Get(), &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 022))
        return fail(last.Shown + " belongs to another account or others may change it");
    return openat(last.Fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool UserFoldersAreOwn()
{
    static const bool own = [] {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        {
            const char* folder = std::getenv(name);
            std::string error;
            if (folder && *folder && FileDescriptor(OpenCallersFolder(folder, false, &error)).Get() < 0)
                return false;
        }
        return true;
    }();
    return own;
}
}
