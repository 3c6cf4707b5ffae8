/*
 * Holds a skin folder for one writer through flock on a lock file inside it. Both constructors go
 * through Take, which opens or creates the file, locks it and checks that it is still the one at
 * the path; one raises when another holder is found, the other leaves mFile at -1. The destructor
 * removes the file and then closes the descriptor, which ends the lock.
 */
#include "ZIZizuzorir/ControlBase/SkinFolderLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace VX
{
namespace
{
[[noreturn]] void FailToLock(const std::string& why)
{
    throw std::runtime_error(std::string("the folder cannot be locked for the commit: ") + SkinFolderLock::kFileName +
                             ": " + why);
}

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The program holding the lock of the file, as the kernel lists the locks held ("<id>: FLOCK
// ADVISORY WRITE <pid> <major>:<minor>:<inode> ..."; the lines of waiters hold "->").
std::string HolderOf(const struct stat& file)
{
    // The device numbers are read as hexadecimal and the inode as decimal: "08:02:1234" is major
    // 8, minor 2, inode 1234. If no line matches, the holder stays unnamed.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
    {
        std::istringstream words(line);
        std::string id, kind, mode, access, pid, where;
        if (!(words >> id >> kind >> mode >> access >> pid >> where) || kind != "FLOCK")
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != file.st_ino ||
            makedev(major, minor) != file.st_dev)
            continue;
        std::string name;
        std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
        return (name.empty() ? "a program" : name) + " (process " + pid + ")";
    }
    return "another program";
}
}

SkinFolderLock::SkinFolderLock(const std::filesystem::path& folder)
{
    // Take closes its descriptor on each path that does not lock, so raising here, where no
    // destructor will run, leaks nothing.
    if (const std::string holder = Take(folder); !holder.empty())
        throw std::runtime_error("the folder is being written by " + holder + "; nothing was written");
}

SkinFolderLock::SkinFolderLock(const std::filesystem::path& folder, std::nothrow_t)
{
    Take(folder);
}

std::string SkinFolderLock::Take(const std::filesystem::path& folder)
{
    mPath = folder / kFileName;
    // The holder removes the file as it lets go: a lock taken on a file no longer at the path
    // locks nothing, and is taken again on the file there now.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // O_CLOEXEC matters for the lock: a flock lasts while any copy of the descriptor is open,
        // so a program started meanwhile would otherwise keep it.
        const int file = open(mPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (file < 0)
            FailToLock(std::strerror(errno));
        struct stat opened = {}, there = {};
        if (fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode))
        {
            close(file);
            FailToLock("not a file");
        }
        if (flock(file, LOCK_EX | LOCK_NB) != 0)
        {
            // Saved first, since close may change errno.
            const int error = errno;
            close(file);
            if (error == EWOULDBLOCK)
                return HolderOf(opened);
            FailToLock(std::strerror(error));
        }
        if (lstat(mPath.c_str(), &there) == 0 && SameFile(opened, there))
        {
            mFile = file;
            return {};
        }
        close(file);
    }
    FailToLock("it is replaced again and again");
}

SkinFolderLock::~SkinFolderLock()
{
    if (mFile < 0)
        return;
    struct stat held = {}, there = {};
    // Removed while still locked: after close another program could lock this file, and the unlink
    // would then take away its lock file.
    if (fstat(mFile, &held) == 0 && lstat(mPath.c_str(), &there) == 0 && SameFile(held, there))
        unlink(mPath.c_str());
    close(mFile);
}
}
