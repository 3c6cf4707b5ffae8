#include "Programs/DeviceHost/InstalledManifests.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Kernel/DebugPrint.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    return (status.st_uid == 0 || status.st_uid == geteuid()) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool SafeName(const std::string& name)
{
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// The folder, made when missing; false when it is there but not the host's alone.
bool OpenFolder(std::string* error)
{
    std::string folder = Folder();
    if (mkdir(folder.c_str(), 0755) == 0)
        chmod(folder.c_str(), 0755); // whatever the umask left
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0)
        return Refuse(error, folder + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode) || !WritableByOwnerAlone(status))
        return Refuse(error, folder + " is not a folder that only the host's account may write");
    return true;
}
}

void InstalledManifests::Load()
{
    mManifests.clear();
    std::string error;
    if (!OpenFolder(&error))
    {
        DbgPrint("devhost: no installed driver manifests: %s\n", error.c_str());
        return;
    }
    DIR* listing = opendir(Folder().c_str());
    if (!listing)
        return;
    while (dirent* entry = readdir(listing))
    {
        std::string name = entry->d_name;
        if (!SafeName(name))
            continue;
        int fd = openat(dirfd(listing), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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
    return OpenFolder(error);
}

bool InstalledManifests::Install(const std::string& name, const DriverManifest& manifest, std::string* error)
{
    if (!CanInstall(name, error))
        return false;
    // Written whole beside its place, then moved there: a reader never sees half of one.
    std::string path = Folder() + "/" + name;
    std::string partial = Folder() + "/.partial-" + name;
    unlink(partial.c_str());
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return Refuse(error, partial + ": " + std::strerror(errno));
    fchmod(fd, 0644);
    std::string text = Platform::DeviceHost::FormatDriverManifest(manifest);
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    int writeError = errno;
    close(fd);
    if (!written || rename(partial.c_str(), path.c_str()) != 0)
    {
        *error = path + ": " + std::strerror(written ? errno : writeError);
        unlink(partial.c_str());
        return false;
    }
    mManifests[name] = manifest;
    return true;
}

bool ReadManifestFile(const std::string& path, DriverManifest* manifest, std::string* name, std::string* error)
{
    *name = path.substr(path.find_last_of('/') + 1);
    int openError = 0;
    return Platform::DeviceHost::ReadDriverManifestFile(path, manifest, error, &openError);
}
