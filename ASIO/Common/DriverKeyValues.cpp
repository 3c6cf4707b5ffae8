/*
 * Reads the installation's text values from the registry and builds the driver's name and file
 * paths from them. ReadDriverKeyText does the registry work and the conversion for the name and
 * the installed paths; the client library's path comes from the binding, or else from the module's
 * own folder. Failure shows as false or an empty string, and the output strings are written only
 * on success.
 */
#include "ASIO/Common/DriverKeyValues.h"

#include "Platform/Processes/Modules.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/WinError.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/TesslinkInterface.h"
#include "Tesslink/Common/DriverKey.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <vector>

namespace
{
constexpr size_t kMaxPath = 260;

std::string Narrow(const WCHAR* text, size_t length)
{
    return VX::StringW(text, static_cast<int32_t>(length)).ToNarrow().GetString();
}

// The length of the longest prefix of `text` that ends on a character boundary and fits
// `bytes`.
size_t CharacterBoundary(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text.size();
    size_t end = bytes;
    // UTF-8 continuation bytes have the form 10xxxxxx, so the cut moves back until it stands
    // before a first byte: with a two-byte character at offsets 30 and 31, a limit of 31 becomes
    // 30.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}
}

bool ReadDriverKeyText(const WCHAR* subKey, const WCHAR* name, size_t maxBytes, std::string& text)
{
    std::u16string path(Tesslink::kDriverKeyPath);
    if (subKey && *subKey)
        path += std::u16string(u"\\") + subKey;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    // The extra zeroed element keeps the buffer from being empty when the size is 0.
    std::vector<WCHAR> value(size / sizeof(WCHAR) + 1, 0);
    if (status == ERROR_SUCCESS && type == REG_SZ)
        status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    size_t length = 0;
    // The stored size may or may not count a terminator, so the text ends at the first zero or at
    // that size.
    while (length < size / sizeof(WCHAR) && value[length])
        ++length;
    std::string narrow = Narrow(value.data(), length);
    if (narrow.size() + 1 > maxBytes)
        return false;
    text = narrow;
    return true;
}

bool ReadInstalledFilePath(const WCHAR* valueName, std::string& path)
{
    std::string folder, file;
    if (!ReadDriverKeyText(nullptr, u"SoftwarePath", kMaxPath, folder) || folder.empty() ||
        !ReadDriverKeyText(nullptr, valueName, kMaxPath, file))
        return false;
    std::string joined = folder + "\\" + file;
    if (joined.size() + 1 > kMaxPath)
        return false;
    path = joined;
    return true;
}

std::string MakeDriverName(size_t capacity)
{
    std::string name;
    if (!ReadDriverKeyText(nullptr, u"DriverName", 259, name))
        return {};
    name += " ASIO";
    // The cut comes after the suffix is added, so a long name loses the suffix first: with
    // capacity 32, a 28-byte name keeps only " AS" of it.
    return name.substr(0, CharacterBoundary(name, capacity - 1));
}

std::string ClientLibraryPath()
{
    VX::StringW installed = VX::TesslinkInterface::GetInstalledLibraryPath();
    if (!installed.IsEmpty())
        return installed.ToNarrow().GetString();
    HMODULE self = Platform::ModuleOfAddress(reinterpret_cast<const void*>(&ClientLibraryPath));
    WCHAR file[4096];
    DWORD length = self ? GetModuleFileNameW(self, file, 4096) : 0;
    // A path too long for the buffer is cut and reported as 4096, hence a failure.
    if (length == 0 || length >= 4096)
        return {};
    std::string own = Narrow(file, length);
    size_t slash = own.find_last_of("/\\");
    if (slash == std::string::npos)
        return {};
    return own.substr(0, slash + 1) + "libTesslink.so";
}
