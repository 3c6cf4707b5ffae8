/*
 * Converts between the spellings of a device's name and writes and reads the line-based answers of
 * the device host. The two sides mirror each other: what FormatInterfaces and FormatDevice write,
 * ParseInterfaces and ParseDevice take apart with Lines and Keyed, so a change to one half needs
 * the same change in the other. Nothing here keeps state between calls. Letter case is handled for
 * ASCII only, independent of the locale.
 */
#include "Platform/DeviceHost/DeviceHostProtocol.h"

#include <cstdio>
#include <sstream>

namespace Platform::DeviceHost
{
namespace
{
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A newline at the very end adds no empty last line, and an empty text gives no lines at all,
    // which is why the parsers test for empty before they look at the first line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value after "KEY " on a line, or false.
bool Keyed(const std::string& line, const std::string& key, std::string* value)
{
    // A line shorter than the key and its blank compares unequal, so "ok" alone fails here. The
    // second test refuses "ok " with nothing behind it, so a value handed back is never empty.
    if (line.compare(0, key.size() + 1, key + " ") != 0 || line.size() == key.size() + 1)
        return false;
    *value = line.substr(key.size() + 1);
    return true;
}
}

std::string InstanceIdOfDevicePath(const std::string& devicePath)
{
    std::string id;
    for (char c : devicePath)
        id += c == '#' ? '\\' : Upper(c);
    return id;
}

std::string DevicePathOfInstanceId(const std::string& instanceId)
{
    // Undoes InstanceIdOfDevicePath except for case: a path that had upper case letters comes back
    // in lower case.
    std::string path;
    for (char c : instanceId)
        path += c == '\\' ? '#' : Lower(c);
    return path;
}

std::string DevicePathOfInterface(const std::string& interfacePath)
{
    const std::string start = "\\\\?\\";
    size_t end = interfacePath.find("#{");
    if (interfacePath.compare(0, start.size(), start) != 0 || end == std::string::npos || end <= start.size())
        return "";
    return interfacePath.substr(start.size(), end - start.size());
}

bool SameId(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool ValidId(const std::string& id)
{
    if (id.empty() || id.size() > 200)
        return false;
    // Bytes above 127 fail either way: where char is signed they are negative and fall below the
    // blank, where it is unsigned they lie above '~'.
    for (char c : id)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

std::string GuidText(const GUID& guid)
{
    // 38 characters and the closing zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

bool ParseGuidText(const std::string& text, GUID* guid)
{
    // Digits at these places, dashes between the groups, braces around.
    static const char shape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != sizeof shape - 1)
        return false;
    // Needs no initial values: the first digit of each pair assigns its byte and the second is
    // or-ed in, so "1a" gives 0x10, then 0x1a. The fixed shape has 32 digits, which fill exactly
    // 16 bytes.
    uint8_t bytes[16];
    size_t nibble = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = Lower(text[i]);
        if (shape[i] != 'x')
        {
            if (c != shape[i])
                return false;
            continue;
        }
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        if (nibble % 2 == 0)
            bytes[nibble / 2] = static_cast<uint8_t>(digit << 4);
        else
            bytes[nibble / 2] |= static_cast<uint8_t>(digit);
        ++nibble;
    }
    // The text has the highest byte of each number first, so the first three fields are put
    // together by shifts, whatever the machine's byte order. The caller's GUID is written only
    // now, so a refused text leaves it untouched.
    guid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = bytes[8 + i];
    return true;
}

std::string FormatInterfaces(const std::vector<PresentInterface>& interfaces)
{
    std::string answer = "ok " + std::to_string(interfaces.size());
    for (const PresentInterface& interface : interfaces)
        answer += "\n" + interface.Path + " " + interface.InstanceId;
    return answer;
}

bool ParseInterfaces(const std::string& answer, std::vector<PresentInterface>* interfaces)
{
    std::vector<std::string> lines = Lines(answer);
    std::string count;
    // The count is compared as text: three lines need exactly "ok 2", and "ok 02" is refused. This
    // catches an answer that lost whole lines.
    if (lines.empty() || !Keyed(lines[0], "ok", &count) || count != std::to_string(lines.size() - 1))
        return false;
    interfaces->clear();
    for (size_t i = 1; i < lines.size(); ++i)
    {
        // Splits at the first blank, so the path must not contain one. A failure here leaves the
        // entries read so far in the list, so the result counts only when true is returned.
        size_t blank = lines[i].find(' ');
        if (blank == std::string::npos || blank == 0 || blank + 1 == lines[i].size())
            return false;
        interfaces->push_back({lines[i].substr(0, blank), lines[i].substr(blank + 1)});
    }
    return true;
}

std::string FormatDevice(const DeviceProperties& device)
{
    std::string answer = "ok " + device.InstanceId;
    for (const std::string& id : device.HardwareIds)
        answer += "\nhardware-id " + id;
    if (!device.Service.empty())
        answer += "\nservice " + device.Service;
    return answer;
}

bool ParseDevice(const std::string& answer, DeviceProperties* device)
{
    std::vector<std::string> lines = Lines(answer);
    *device = {};
    if (lines.empty() || !Keyed(lines[0], "ok", &device->InstanceId))
        return false;
    // The hardware ids keep the order of their lines, which carries their ranking. If a service
    // line is repeated, the last one wins.
    for (size_t i = 1; i < lines.size(); ++i)
    {
        std::string value;
        if (Keyed(lines[i], "hardware-id", &value))
            device->HardwareIds.push_back(value);
        else if (Keyed(lines[i], "service", &value))
            device->Service = value;
        else
            return false;
    }
    return true;
}
}
