/*
 * Keeps a map of driver manifests by file name in step with a folder on disk. Load fills the map
 * from the files; Install and Restore change the disk first and the map only once that succeeded,
 * so a failure leaves the map as it was. Both go through OpenFolder, which checks the folder anew
 * each time, and name files relative to its descriptor. Failures come back as false with the
 * reason in the caller's string, except in Load, which logs them and goes on.
 */
#include "Programs/DeviceHost/InstalledManifests.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Kernel/DebugPrint.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::DeviceHost::DriverManifest;

namespace
{
std::string Folder()
{
    return Platform::MachineRoot() + "/devices";
}

bool Refuse(std::string* error, const std::string& why)
{
    *error = why;
    return false;
}

// Owned by root or by the host's own account, and writable by nobody else.
bool WritableByOwnerAlone(const struct stat& status)
{
    // Mode 0644 passes and 0664 does not, since the group's write bit is set.
    return (status.st_uid == 0 || status.st_uid == geteuid()) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool SafeName(const std::string& name)
{
    // Without a slash or a leading dot the name can't leave the folder, and Load passes over "."
    // and ".." as well as a ".partial-" file that an interrupted Install left behind.
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// The folder, made when missing and opened once from the machine root without following a link
// anyone else could have put (root's writes then go through this descriptor, never the path
// again); refused when it is there but not the host's alone.
Platform::FileDescriptor OpenFolder(std::string* error)
{
    std::string folder = Folder();
    Platform::FileDescriptor opened{Platform::OpenAccessFolder(folder, error)};
    if (!opened)
        return opened;
    struct stat status;
    if (fstat(opened.Get(), &status) != 0 || !S_ISDIR(status.st_mode) || !WritableByOwnerAlone(status))
    {
        Refuse(error, folder + " is not a folder that only the host's account may write");
        return {};
    }
    return opened;
}

// A name beside the manifest's own that nobody can foresee.
std::string PartialName(const std::string& name)
{
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return {};
    char tag[2 * sizeof bytes + 1];
    // Six bytes give twelve digits. The size 3 counts the terminating null, which the next pair
    // overwrites; with a name of 100 characters the whole comes to 9 + 100 + 1 + 12 = 122.
    for (size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(tag + 2 * i, 3, "%02x", bytes[i]);
    return ".partial-" + name + "." + tag;
}
}

void InstalledManifests::Load()
{
    // Emptied first, so a folder that can't be opened leaves no manifests from an earlier Load.
    mManifests.clear();
    std::string error;
    Platform::FileDescriptor folder = OpenFolder(&error);
    if (!folder)
    {
        DbgPrint("devhost: no installed driver manifests: %s\n", error.c_str());
        return;
    }
    // closedir closes the descriptor the listing was given, so it gets a duplicate and `folder`
    // stays open for openat.
    DIR* listing = fdopendir(dup(folder.Get()));
    if (!listing)
        return;
    while (dirent* entry = readdir(listing))
    {
        std::string name = entry->d_name;
        if (!SafeName(name))
            continue;
        // O_NONBLOCK keeps a FIFO in the folder from holding up the open, and O_NOFOLLOW makes a
        // symbolic link fail. The checks below look at the opened descriptor, so the file checked
        // is the one read.
        int fd = openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat status;
        DriverManifest manifest;
        if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !WritableByOwnerAlone(status))
        {
            if (fd >= 0)
                close(fd);
            DbgPrint("devhost: the driver manifest %s is skipped: not a file that only the host's account may write\n",
                     name.c_str());
            continue;
        }
        if (!Platform::DeviceHost::ReadDriverManifest(fd, &manifest, &error))
        {
            DbgPrint("devhost: the driver manifest %s is skipped: %s\n", name.c_str(), error.c_str());
            continue;
        }
        mManifests[name] = manifest;
    }
    closedir(listing);
}

bool InstalledManifests::CanInstall(const std::string& name, std::string* error) const
{
    if (!SafeName(name))
        return Refuse(error, "a manifest's file name has letters, digits, '.', '_' and '-' only");
    return bool(OpenFolder(error));
}

bool InstalledManifests::Install(const std::string& name, const DriverManifest& manifest, std::string* error)
{
    if (!SafeName(name))
        return Refuse(error, "a manifest's file name has letters, digits, '.', '_' and '-' only");
    Platform::FileDescriptor folder = OpenFolder(error);
    if (!folder)
        return false;
    // Written whole beside its place under a name of its own, then moved there through the
    // folder's descriptor: a reader never sees half of one.
    std::string path = Folder() + "/" + name;
    std::string partial = PartialName(name);
    // No random name counts as a failed open. O_EXCL makes the open fail if the name is already
    // there, so no existing file is written into.
    int fd = partial.empty()
                 ? -1
                 : openat(folder.Get(), partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return Refuse(error, path + ": " + std::strerror(errno));
    // The umask may have taken bits from the mode given to openat: under 077 the file would be
    // left at 0600.
    fchmod(fd, 0644);
    std::string text = Platform::DeviceHost::FormatDriverManifest(manifest);
    // A short write counts as a failure. The fsync comes before the rename, so the final name
    // isn't given to contents that have yet to reach the disk.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    // Kept because close may change errno before the message is made.
    int writeError = errno;
    close(fd);
    if (!written || renameat(folder.Get(), partial.c_str(), folder.Get(), name.c_str()) != 0)
    {
        *error = path + ": " + std::strerror(written ? errno : writeError);
        unlinkat(folder.Get(), partial.c_str(), 0);
        return false;
    }
    mManifests[name] = manifest;
    return true;
}

std::optional<DriverManifest> InstalledManifests::Find(const std::string& name) const
{
    const auto found = mManifests.find(name);
    return found == mManifests.end() ? std::nullopt : std::optional<DriverManifest>(found->second);
}

bool InstalledManifests::Restore(const std::string& name, const std::optional<DriverManifest>& previous,
                                 std::string* error)
{
    if (previous)
        return Install(name, *previous, error);
    Platform::FileDescriptor folder = OpenFolder(error);
    if (!folder)
        return false;
    // A file that is already gone is the state asked for, so ENOENT counts as success.
    if (unlinkat(folder.Get(), name.c_str(), 0) != 0 && errno != ENOENT)
        return Refuse(error, Folder() + "/" + name + ": " + std::strerror(errno));
    mManifests.erase(name);
    return true;
}

// `name` is what follows the last slash: "a/b.json" gives "b.json". Without a slash find_last_of
// returns npos, and npos + 1 wraps to 0, so the whole path is the name.
bool ReadManifestFile(const std::string& path, DriverManifest* manifest, std::string* name, std::string* error)
{
    *name = path.substr(path.find_last_of('/') + 1);
    int openError = 0;
    return Platform::DeviceHost::ReadDriverManifestFile(path, manifest, error, &openError);
}
