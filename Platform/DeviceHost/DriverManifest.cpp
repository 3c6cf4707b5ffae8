/*
 * Reads, checks and writes driver manifests and matches them to devices. A file passes through
 * three stages: ReadDriverManifestFile opens it and judges who could have changed it,
 * ReadDriverManifest reads a bounded number of bytes and closes it, and ParseDriverManifest checks
 * the text line by line. The first fault ends the work, and its reason travels back in the error
 * text, with the path put in front on the way out. ManifestMatch then ranks a parsed manifest
 * against a device's hardware ids.
 */
#include "Platform/DeviceHost/DriverManifest.h"

#include "Platform/Access/ProgramPlace.h"
#include "Platform/DeviceHost/DeviceHostProtocol.h"

#include <cerrno>
#include <linux/magic.h>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Platform::DeviceHost
{
namespace
{
bool ServiceName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool Refuse(std::string* error, const std::string& why)
{
    *error = why;
    return false;
}

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    // A character that is not blank exists at this point, so the search from the end always finds
    // one too.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}
}

bool ParseDriverManifest(const std::string& text, DriverManifest* manifest, std::string* error)
{
    *manifest = {};
    // ReadDriverManifest relies on this test: it reads up to 16385 bytes, and a text of that
    // length is refused here.
    if (text.size() > kMaxManifestBytes)
    {
        *error = "the manifest is larger than " + std::to_string(kMaxManifestBytes) + " bytes";
        return false;
    }
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++number;
        line = Trimmed(line);
        // Only a '#' that comes first on the line starts a comment; a later one belongs to the
        // value.
        if (line.empty() || line[0] == '#')
            continue;
        // Without a blank, the whole line becomes the key and the value stays empty, which both
        // ServiceName and ValidId refuse.
        size_t blank = line.find_first_of(" \t");
        std::string key = line.substr(0, blank);
        std::string value = blank == std::string::npos ? "" : Trimmed(line.substr(blank));
        std::string where = "line " + std::to_string(number) + ": ";
        if (key == "service")
        {
            // An empty name can stand for "none yet" because ServiceName never lets an empty one
            // through.
            if (!manifest->Service.empty())
                return Refuse(error, where + "a second service");
            if (!ServiceName(value))
                return Refuse(error, where + "not a service name");
            manifest->Service = value;
        }
        else if (key == "hardware-id")
        {
            if (!ValidId(value))
                return Refuse(error, where + "not a hardware id");
            manifest->HardwareIds.push_back(value);
        }
        else
        {
            return Refuse(error, where + "neither a service nor a hardware id");
        }
    }
    if (manifest->Service.empty())
        return Refuse(error, "the manifest names no service");
    if (manifest->HardwareIds.empty())
        return Refuse(error, "the manifest names no hardware id");
    return true;
}

std::string FormatDriverManifest(const DriverManifest& manifest)
{
    std::string text = "service " + manifest.Service + "\n";
    for (const std::string& id : manifest.HardwareIds)
        text += "hardware-id " + id + "\n";
    return text;
}

int ManifestMatch(const DriverManifest& manifest, const std::vector<std::string>& hardwareIds)
{
    // The device's ids form the outer loop, so its most specific match wins whatever the order in
    // the manifest. If the manifest serves only the device's second id the result is 1; if it
    // serves both, 0. A lower result is a closer match.
    for (size_t i = 0; i < hardwareIds.size(); ++i)
        for (const std::string& served : manifest.HardwareIds)
            if (SameId(served, hardwareIds[i]))
                return static_cast<int>(i);
    return -1;
}

bool ReadDriverManifest(int fd, DriverManifest* manifest, std::string* error)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(fd);
        return Refuse(error, "not a file");
    }
    std::string text(kMaxManifestBytes + 1, '\0');
    size_t length = 0;
    ssize_t got = 0;
    // One byte past the largest manifest is enough to refuse it.
    while (length < text.size() && (got = read(fd, &text[length], text.size() - length)) > 0)
        length += static_cast<size_t>(got);
    // Saved before close, which may change errno.
    int readError = errno;
    close(fd);
    // A negative result matters only if the loop ended before the buffer was full; an end of file
    // gives 0 and goes on to the parser.
    if (length < text.size() && got < 0)
        return Refuse(error, std::strerror(readError));
    text.resize(length);
    return ParseDriverManifest(text, manifest, error);
}

namespace
{
// The kernel's own file systems, whose files are made up by the kernel from what a process
// holds (an argument list, a setting): they are no manifest anyone installed, whoever owns them.
bool OnKernelFileSystem(int fd)
{
    struct statfs system;
    // A file whose file system cannot be told is treated as the kernel's, and so refused.
    if (fstatfs(fd, &system) != 0)
        return true;
    // Some of these numbers have the top bit of 32 set. Compared as unsigned, they also match
    // where f_type is a signed 32-bit field.
    switch (static_cast<unsigned long>(system.f_type))
    {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case SELINUX_MAGIC:
    case 0x62656570: // configfs
    case 0x65735543: // fusectl
        return true;
    default:
        return false;
    }
}
}

bool ReadDriverManifestFile(const std::string& path, DriverManifest* manifest, std::string* error, int* openError)
{
    // A manifest decides which driver root binds: only a regular file on an ordinary file
    // system, root's or the reader's own and writable by nobody else, in folders that nobody
    // else could change from "/" down (the candidate lists name any path), is read. Not
    // following a link, not blocking on a FIFO: neither is a manifest.
    FileDescriptor file(openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    *openError = file ? 0 : errno;
    if (!file)
        return Refuse(error, path + ": " + std::strerror(*openError));
    // The checks look at the open descriptor and not at the path again, so the file judged is the
    // file read, even if another is put at that path meanwhile. An empty text means no fault, and
    // each later check runs only while that holds.
    std::string fault = OwnershipFault(file.Get(), Owners::RootOrCaller);
    if (fault.empty() && OnKernelFileSystem(file.Get()))
        fault = "a file the kernel makes up, not one on an ordinary file system";
    if (fault.empty())
    {
        std::string real = RealPathOf(file.Get());
        fault = real.empty() ? "its place cannot be told" : FolderChainFault(real, Owners::RootOrCaller);
    }
    if (!fault.empty())
    {
        *openError = EACCES;
        return Refuse(error, path + ": not a manifest root installs (" + fault + ")");
    }
    // Release hands the descriptor over to ReadDriverManifest, which closes it; keeping it here as
    // well would close it twice. A failure from here on leaves openError at 0, which tells callers
    // that the file was there but is no manifest. The new message is put together before Refuse
    // overwrites the old one it contains.
    if (!ReadDriverManifest(file.Release(), manifest, error))
        return Refuse(error, path + ": " + *error);
    return true;
}
}
