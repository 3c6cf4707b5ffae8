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

bool ReadDriverManifestFile(const std::string& path, DriverManifest* manifest, std::string* error, int* openError)
{
    // Not blocking on a FIFO: it is no manifest.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    *openError = fd < 0 ? errno : 0;
    if (fd < 0)
        return Refuse(error, path + ": " + std::strerror(*openError));
    if (!ReadDriverManifest(fd, manifest, error))
        return Refuse(error, path + ": " + *error);
    return true;
}
}
