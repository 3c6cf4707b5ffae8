#include "Platform/DeviceHost/DriverManifest.h"

#include "Platform/DeviceHost/DeviceHostProtocol.h"

#include <sstream>

namespace Platform::DeviceHost
{
namespace
{
constexpr size_t kMaxHardwareId = 200;

bool ServiceName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool HardwareId(const std::string& id)
{
    if (id.empty() || id.size() > kMaxHardwareId)
        return false;
    for (char c : id)
        if (c <= ' ' || c > '~')
            return false;
    return true;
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
                return *error = where + "a second service", false;
            if (!ServiceName(value))
                return *error = where + "not a service name", false;
            manifest->Service = value;
        }
        else if (key == "hardware-id")
        {
            if (!HardwareId(value))
                return *error = where + "not a hardware id", false;
            manifest->HardwareIds.push_back(value);
        }
        else
        {
            return *error = where + "neither a service nor a hardware id", false;
        }
    }
    if (manifest->Service.empty())
        return *error = "the manifest names no service", false;
    if (manifest->HardwareIds.empty())
        return *error = "the manifest names no hardware id", false;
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
}
