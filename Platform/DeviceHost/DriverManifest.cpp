#include "Platform/DeviceHost/DriverManifest.h"

#include "Platform/DeviceHost/DeviceHostProtocol.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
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
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}
}

bool ParseDriverManifest(const std::string& text, DriverManifest* manifest, std::string* error)
{
    *manifest = {};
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
        if (line.empty() || line[0] == '#')
            continue;
        size_t blank = line.find_first_of(" \t");
        std::string key = line.substr(0, blank);
        std::string value = blank == std::string::npos ? "" : Trimmed(line.substr(blank));
        std::string where = "line " + std::to_string(number) + ": ";
        if (key == "service")
        {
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
    int readError = errno;
    close(fd);
    if (length < text.size() && got < 0)
        return Refuse(error, std::strerror(readError));
    text.resize(length);
    return ParseDriverManifest(text, manifest, error);
}

namespace
{
// Root's or the reader's own, and writable by nobody else.
bool ChangedByOwnerAlone(const struct stat& status)
{
    return (status.st_uid == 0 || status.st_uid == geteuid()) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
}

bool ReadDriverManifestFile(const std::string& path, DriverManifest* manifest, std::string* error, int* openError)
{
    // A manifest decides which driver root binds: one that the access group could write, or
    // put in place in a folder it can change (the candidate lists name any path), is ignored.
    size_t split = path.rfind('/');
    std::string folderPath = split == std::string::npos ? "." : split == 0 ? "/" : path.substr(0, split);
    int folder = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat folderStatus;
    if (folder < 0 || fstat(folder, &folderStatus) != 0)
    {
        *openError = errno;
        if (folder >= 0)
            close(folder);
        return Refuse(error, path + ": " + std::strerror(*openError));
    }
    // Not following a link, not blocking on a FIFO: neither is a manifest.
    int fd = openat(folder, path.substr(split + 1).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    *openError = fd < 0 ? errno : 0;
    close(folder);
    if (fd < 0)
        return Refuse(error, path + ": " + std::strerror(*openError));
    struct stat status;
    if (fstat(fd, &status) != 0 || !ChangedByOwnerAlone(status) || !ChangedByOwnerAlone(folderStatus))
    {
        close(fd);
        *openError = EACCES;
        return Refuse(error, path + ": a manifest that others than root could change (ignored)");
    }
    if (!ReadDriverManifest(fd, manifest, error))
        return Refuse(error, path + ": " + *error);
    return true;
}
}
