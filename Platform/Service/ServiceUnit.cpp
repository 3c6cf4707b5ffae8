#include "Platform/Service/ServiceUnit.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Processes/CommandLine.h"
#include "Platform/Service/WinSvc.h"
#include "Platform/Text/TextConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace
{
// A word of a unit's command line or setting in double quotes: C escapes for the quote and the
// backslash, "%%" for systemd's specifiers and, in command lines, "$$" for its variables.
std::string Quoted(const std::string& text, bool commandLine)
{
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        else if (c == '$' && commandLine)
            quoted += '$';
        quoted += c;
    }
    return quoted + "\"";
}

// Free text of a setting, where systemd expands only its specifiers.
std::string WithoutSpecifiers(const std::string& text)
{
    std::string plain;
    for (char c : text)
        plain += c == '%' ? std::string("%%") : std::string(1, c);
    return plain;
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

DWORD ErrorOf(int error)
{
    Platform::SetLastErrorFromErrno(error);
    return GetLastError();
}

// `path` named from "/": systemd starts a unit there, where a relative path would be another
// file. Empty when the working folder it is relative to cannot be had.
std::string FromSlash(const std::string& path)
{
    if (path.rfind('/', 0) == 0)
        return path;
    char* current = getcwd(nullptr, 0);
    if (!current)
        return {};
    std::string absolute = std::string(current) + (current[1] ? "/" : "") + path;
    std::free(current);
    return absolute;
}

// The unit folder opened as the caller's own all the way from "/" (made when `create`): never
// one reached through someone else's link or that someone else may change, since systemd starts
// what a unit there says as root.
Platform::FileDescriptor OpenUnitFolder(const std::string& folder, bool create)
{
    std::string why;
    return Platform::FileDescriptor(Platform::OpenCallersFolder(FromSlash(folder), create, &why));
}
}

namespace Platform
{
std::string ServiceUnitName(const std::u16string& serviceName)
{
    std::string utf8 = Utf16ToUtf8(serviceName.c_str(), serviceName.size());
    std::string escaped;
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                     c == '_' || (c == '.' && i > 0);
        if (c == '/')
            escaped += '-';
        else if (plain)
            escaped += static_cast<char>(c);
        else
        {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            escaped += hex;
        }
    }
    return escaped + ".service";
}

std::string ServiceUnitFolder()
{
    const char* folder = std::getenv("TOLVAR_UNIT_DIR");
    return folder ? folder : "";
}

DWORD WriteServiceUnit(const std::u16string& serviceName, const std::u16string& displayName,
                       const std::u16string& commandLine, DWORD startType)
{
    std::string folder = ServiceUnitFolder();
    if (folder.empty())
        return ERROR_SUCCESS;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    if (!arguments || count < 1 || arguments[0][0] != u'/')
    {
        LocalFree(arguments);
        return ERROR_BAD_PATHNAME;
    }
    std::string execStart;
    bool lineBreak = false;
    for (int i = 0; i < count; ++i)
    {
        std::string argument = Utf16ToUtf8(arguments[i]);
        lineBreak = lineBreak || HasLineBreak(argument);
        execStart += (i ? " " : "") + Quoted(argument, true);
    }
    LocalFree(arguments);
    std::string description = Utf16ToUtf8(displayName.c_str(), displayName.size());
    if (lineBreak || HasLineBreak(description) || HasLineBreak(MachineRoot()))
        return ERROR_INVALID_PARAMETER;
    const std::string machineRoot = FromSlash(MachineRoot());
    if (machineRoot.empty())
        return ERROR_BAD_PATHNAME;

    std::string unit = "[Unit]\nDescription=" + WithoutSpecifiers(description) +
                       "\n\n[Service]\nType=notify\nExecStart=" + execStart + "\nRestart=on-failure\n";
    if (MachineRootIsPrivate())
        unit += "Environment=" + Quoted("TOLVAR_ROOT=" + machineRoot, false) + "\n";
    if (const char* group = std::getenv("TOLVAR_ACCESS_GROUP"); group && *group && !HasLineBreak(group))
        unit += "Environment=" + Quoted(std::string("TOLVAR_ACCESS_GROUP=") + group, false) + "\n";
    if (startType == SERVICE_AUTO_START)
        unit += "\n[Install]\nWantedBy=multi-user.target\n";

    // Made anew, so that nobody else holds the file open or owns it.
    Platform::FileDescriptor units = OpenUnitFolder(folder, true);
    if (!units)
        return ErrorOf(EACCES);
    const std::string name = Platform::ServiceUnitName(serviceName);
    const std::string temporary = name + ".new";
    unlinkat(units.Get(), temporary.c_str(), 0);
    int fd = openat(units.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return ErrorOf(errno);
    bool written = write(fd, unit.data(), unit.size()) == static_cast<ssize_t>(unit.size()) && fchmod(fd, 0644) == 0 &&
                   fsync(fd) == 0;
    int error = errno;
    close(fd);
    if (!written || renameat(units.Get(), temporary.c_str(), units.Get(), name.c_str()) != 0)
    {
        error = written ? errno : error;
        unlinkat(units.Get(), temporary.c_str(), 0);
        return ErrorOf(error);
    }
    return ERROR_SUCCESS;
}

DWORD RemoveServiceUnit(const std::u16string& serviceName)
{
    std::string folder = ServiceUnitFolder();
    if (folder.empty())
        return ERROR_SUCCESS;
    struct stat info;
    if (stat(FromSlash(folder).c_str(), &info) != 0 && errno == ENOENT)
        return ERROR_SUCCESS;
    Platform::FileDescriptor units = OpenUnitFolder(folder, false);
    if (!units)
        return ErrorOf(EACCES);
    if (unlinkat(units.Get(), ServiceUnitName(serviceName).c_str(), 0) == 0 || errno == ENOENT)
        return ERROR_SUCCESS;
    return ErrorOf(errno);
}
}
