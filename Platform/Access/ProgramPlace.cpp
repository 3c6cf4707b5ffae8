/*
 * Tells whether accounts other than the believed owners could have changed a program or the
 * libraries found through its run paths. PlaceFault opens the file once and uses that descriptor
 * for the ownership check, the real path and the mapping; LibraryFault then takes the mapped image
 * and puts each library it finds through the same kind of checks. Faults travel as text, where
 * empty means none, and the first one found ends the walk.
 */
#include "Platform/Access/ProgramPlace.h"

#include "Platform/Access/LibraryNeeds.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// More libraries than any program of ours loads: the walk stops there.
constexpr size_t kMostLibraries = 512;
// Programs and libraries are mapped whole; nothing of ours comes near this size.
constexpr uint64_t kLargestMappedFile = uint64_t(1) << 30;

// Root is believed under either setting; the effective user only under RootOrCaller.
bool Believed(uid_t uid, Owners owners)
{
    return uid == 0 || (owners == Owners::RootOrCaller && uid == geteuid());
}

std::string Accounts(Owners owners)
{
    return owners == Owners::Root ? "root" : "root or this account";
}

std::string FolderOf(const std::string& path)
{
    // "/opt/app/run" gives "/opt/app"; "/run" gives "/", since cutting at position 0 would leave
    // nothing.
    size_t split = path.rfind('/');
    return split == std::string::npos || split == 0 ? "/" : path.substr(0, split);
}

// A run path entry with $ORIGIN (or ${ORIGIN}) replaced by the folder of the file that names
// it; empty for one the loader would expand otherwise ($LIB, $PLATFORM), which no file of ours
// uses.
std::string Expanded(const std::string& entry, const std::string& origin)
{
    // With the origin "/opt/app/bin", "$ORIGIN/../lib" becomes "/opt/app/bin/../lib". The ".."
    // stays in and is resolved later by realpath. An empty entry comes out empty as well, and the
    // caller skips it.
    std::string expanded;
    for (size_t at = 0; at < entry.size();)
    {
        if (entry[at] != '$')
        {
            expanded += entry[at++];
            continue;
        }
        if (entry.compare(at, 7, "$ORIGIN") == 0)
            at += 7;
        else if (entry.compare(at, 9, "${ORIGIN}") == 0)
            at += 9;
        else
            return {};
        expanded += origin;
    }
    return expanded;
}

// The file as the loader maps it; unmapped with the object.
struct MappedFile
{
    // Null until Map succeeds, so an object that was never filled unmaps nothing.
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    ~MappedFile()
    {
        if (Data)
            munmap(const_cast<uint8_t*>(Data), Size);
    }
};

bool Map(int fd, MappedFile* file)
{
    // An empty file is turned away here, as mmap takes no zero length. The mapping stays valid
    // after the descriptor is closed.
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > kLargestMappedFile)
        return false;
    void* data = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return false;
    file->Data = static_cast<const uint8_t*>(data);
    file->Size = static_cast<size_t>(info.st_size);
    return true;
}
}

std::string OpenFailureText(int error)
{
    switch (error)
    {
    case ENOENT:
        return "missing";
    case ELOOP:
        return "a symbolic link";
    case EACCES:
        return "not readable";
    default:
        return std::strerror(error);
    }
}

FileDescriptor OpenUnfollowed(int folderFd, const std::string& path, std::string* reason)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the process's own. O_NOFOLLOW concerns the last name only; links
    // among the folders before it are still followed.
    int fd = openat(folderFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        *reason = OpenFailureText(errno);
    return FileDescriptor(fd);
}

std::string OwnerFault(const struct stat& info, Owners owners)
{
    if (!Believed(info.st_uid, owners))
        return "owned by uid " + std::to_string(info.st_uid) + ", not " + Accounts(owners);
    if (info.st_mode & S_IWGRP)
        return "writable by its group";
    if (info.st_mode & S_IWOTH)
        return "writable by others";
    return {};
}

// Asks the open descriptor, not the path, so the answer holds for the very file that was opened
// even if its name is given to another one meanwhile.
std::string OwnershipFault(int fd, Owners owners)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "a folder, not a regular file";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    return OwnerFault(info, owners);
}

std::string RealPathOf(int fd)
{
    char path[PATH_MAX];
    ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    // readlink adds no closing zero, so the text is built from the length. A descriptor without a
    // place in the file system, such as a pipe, gives a text that does not start with "/".
    if (length <= 0 || path[0] != '/')
        return {};
    return std::string(path, static_cast<size_t>(length));
}

// Checks each folder from "/" down to the one holding the last name, which is not opened itself:
// for "/opt/app/run" these are "/", "/opt" and "/opt/app". Whoever wants the last folder checked
// too must add a name after it. The path must be absolute and already resolved, since a link on
// the way counts as a fault.
std::string FolderChainFault(const std::string& path, Owners owners)
{
    FileDescriptor folder(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string reached;
    for (size_t from = 1;;)
    {
        struct stat info;
        if (!folder || fstat(folder.Get(), &info) != 0)
            return (reached.empty() ? "/" : reached) + ": " + std::strerror(errno);
        const std::string shown = reached.empty() ? "/" : reached;
        if (!Believed(info.st_uid, owners))
            return shown + ": a folder on the way owned by uid " + std::to_string(info.st_uid) + ", not " +
                   Accounts(owners);
        // In a sticky folder others may add entries but not rename or remove those of another
        // owner, so shared write access is accepted there.
        bool sticky = info.st_mode & S_ISVTX;
        if ((info.st_mode & S_IWGRP) && !sticky)
            return shown + ": a folder on the way writable by its group";
        if ((info.st_mode & S_IWOTH) && !sticky)
            return shown + ": a folder on the way writable by others";
        size_t to = path.find('/', from);
        if (to == std::string::npos)
            return {};
        std::string name = path.substr(from, to - from);
        from = to + 1;
        if (name.empty())
            continue;
        reached += "/" + name;
        // Opened relative to the folder just checked, so a change further up cannot lead the walk
        // elsewhere.
        folder = FileDescriptor(openat(folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder && (errno == ELOOP || errno == ENOTDIR))
            return reached + ": no longer a folder (changed while it was checked)";
    }
}

// Walks the libraries breadth-first from the program's own image. `path` should be the real path,
// as $ORIGIN is worked out from its folder.
std::string LibraryFault(const std::string& path, const uint8_t* image, size_t size, Owners owners)
{
    struct Pending
    {
        std::string Path;
        LibraryNeeds Needs;
    };
    std::deque<Pending> queue(1);
    queue.front().Path = path;
    if (!ReadLibraryNeeds(image, size, &queue.front().Needs))
        return path + ": not a program the loader can read";
    // Holds real paths, the program's included, so libraries that need each other do not keep the
    // walk going.
    std::set<std::string> seen{path};
    while (!queue.empty())
    {
        Pending current = std::move(queue.front());
        queue.pop_front();
        const std::string origin = FolderOf(current.Path);
        for (const std::string& name : current.Needs.Needed)
        {
            // The loader opens a name with a slash directly, without the run paths, so the search
            // below would not tell which file it takes.
            if (name.find('/') != std::string::npos)
                return current.Path + ": loads " + name + " by a path of its own";
            // The first run path that holds the library is where the loader takes it.
            for (const std::string& entry : current.Needs.RunPaths)
            {
                std::string folder = Expanded(entry, origin);
                if (folder.empty())
                    continue;
                std::string candidate = folder + "/" + name;
                if (access(candidate.c_str(), F_OK) != 0)
                    continue;
                // Both are resolved because FolderChainFault takes no links: the folder shows
                // where the name is found, the file where a link such as "libx.so" to "libx.so.1"
                // ends.
                char resolved[PATH_MAX], resolvedFolder[PATH_MAX];
                if (!realpath(candidate.c_str(), resolved) || !realpath(folder.c_str(), resolvedFolder))
                    return candidate + ": " + std::strerror(errno);
                std::string real = resolved;
                // Already checked or waiting in the queue; the break ends the search for this name
                // alone.
                if (!seen.insert(real).second)
                    break;
                if (seen.size() > kMostLibraries)
                    return path + ": loads more than " + std::to_string(kMostLibraries) + " libraries";
                std::string fault;
                FileDescriptor library = OpenUnfollowed(AT_FDCWD, real, &fault);
                // If the open failed, `fault` already holds the reason and the checks after it are
                // skipped.
                if (library)
                    fault = OwnershipFault(library.Get(), owners);
                // Both where the loader finds its name and where the file lies.
                if (fault.empty())
                    fault = FolderChainFault(std::string(resolvedFolder) + "/" + name, owners);
                if (fault.empty())
                    fault = FolderChainFault(real, owners);
                if (!fault.empty())
                    return "the library " + candidate + " (" + real + "): " + fault;
                MappedFile mapped;
                // The needs are strings of their own, so the mapping may go at the end of this
                // pass while the entry waits in the queue.
                Pending next{real, {}};
                if (!Map(library.Get(), &mapped) || !ReadLibraryNeeds(mapped.Data, mapped.Size, &next.Needs))
                    return "the library " + real + ": not a library the loader can read";
                queue.push_back(std::move(next));
                break;
            }
        }
    }
    return {};
}

std::string PlaceFault(const std::string& path, Owners owners, std::string* realPath)
{
    std::string fault;
    FileDescriptor file = OpenUnfollowed(AT_FDCWD, path, &fault);
    if (file)
        fault = OwnershipFault(file.Get(), owners);
    if (!fault.empty())
        return path + ": " + fault;
    // Taken from the descriptor, so links among the folders of `path` are resolved and the place
    // is that of the file just checked.
    std::string real = RealPathOf(file.Get());
    if (real.empty())
        return path + ": its place cannot be told";
    if (std::string folders = FolderChainFault(real, owners); !folders.empty())
        return path + ": " + folders;
    MappedFile mapped;
    if (!Map(file.Get(), &mapped))
        return path + ": cannot be read";
    if (std::string library = LibraryFault(real, mapped.Data, mapped.Size, owners); !library.empty())
        return path + ": " + library;
    *realPath = real;
    return {};
}

// False has two meanings: with `refusal` empty there is no file to be found at `path`, otherwise
// it was found and turned down for the reason given. `realPath` is written only on true.
bool PlacedForCaller(const std::string& path, std::string* realPath, std::string* refusal)
{
    refusal->clear();
    if (access(path.c_str(), F_OK) != 0)
        return false;
    *refusal = PlaceFault(path, Owners::RootOrCaller, realPath);
    return refusal->empty();
}
}
