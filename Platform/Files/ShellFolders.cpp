#include "Platform/Files/ShellFolders.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace
{
bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether `path` is a folder of the caller's own, reached through nothing of anyone else's: a
// folder the environment names may be another account's (`sudo -E` hands a member's HOME on).
bool IsOwnFolder(const std::string& path)
{
    std::string error;
    Platform::FileDescriptor folder{Platform::OpenCallersFolder(path, false, &error)};
    return bool(folder);
}

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home && *home == '/' && IsOwnFolder(home) ? home : "";
}

// The desktop's documents folder: XDG_DOCUMENTS_DIR of the user's folder settings
// (user-dirs.dirs), "$HOME/..." or an absolute path; empty when it names none.
std::string DesktopDocuments()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string home = Home();
    std::string settings = config && *config == '/' ? std::string(config) : home.empty() ? "" : home + "/.config";
    if (settings.empty() || !IsOwnFolder(settings))
        return {};
    std::ifstream file(settings + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(file, line))
    {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME/", 0) == 0 && !home.empty())
            return home + value.substr(5);
        return value.rfind('/', 0) == 0 ? value : "";
    }
    return {};
}

// The folder, with its levels `subFolder` below it, made when asked; empty when there is none.
std::string Folder(int folder, bool create, const std::string& subFolder = "")
{
    std::string error;
    switch (folder)
    {
    case CSIDL_COMMON_APPDATA:
    {
        // Each level shared and sticky, made by root or the machine root's owner, so that no
        // member's link or folder stands on the way to what another user's program writes.
        std::string path = Platform::MachineRoot() + "/appdata";
        bool made = !create || Platform::EnsureAccessFolder(path, &error, Platform::FolderUse::Shared);
        for (size_t from = 0; made && from < subFolder.size();)
        {
            size_t to = std::min(subFolder.find_first_of("\\/", from), subFolder.size());
            if (to > from)
            {
                path += "/" + subFolder.substr(from, to - from);
                made = !create || Platform::EnsureAccessFolder(path, &error, Platform::FolderUse::Shared);
            }
            from = to + 1;
        }
        return made && IsFolder(path) ? path : "";
    }
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_PERSONAL:
    {
        std::string state = Platform::UserStateFolder();
        if (folder == CSIDL_PERSONAL && !Platform::MachineRootIsPrivate())
        {
            std::string documents = DesktopDocuments();
            return IsOwnFolder(documents) ? documents : Home();
        }
        if (state.empty())
            return {};
        std::string path = state + (folder == CSIDL_PERSONAL ? "/documents" : "/data");
        for (size_t from = 0; from < subFolder.size();)
        {
            size_t to = std::min(subFolder.find_first_of("\\/", from), subFolder.size());
            if (to > from)
                path += "/" + subFolder.substr(from, to - from);
            from = to + 1;
        }
        if (Platform::MachineRootIsPrivate())
            return (create ? Platform::EnsurePrivateFolder(path) : IsFolder(path)) ? path : "";
        return (create ? Platform::EnsurePrivateFolder(path) : IsOwnFolder(path)) ? path : "";
    }
    default:
        return {};
    }
}
}

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path)
{
    return SHGetFolderPathAndSubDirW(owner, folder, token, flags, nullptr, path);
}

namespace Platform
{
std::u16string ShellFolderPath(int folder, const std::u16string& subFolder)
{
    int id = folder & ~CSIDL_FLAG_CREATE;
    if (id != CSIDL_COMMON_APPDATA && id != CSIDL_LOCAL_APPDATA && id != CSIDL_PERSONAL)
        return {};
    std::string found = Folder(id, (folder & CSIDL_FLAG_CREATE) != 0, Utf16ToUtf8(subFolder.c_str(), subFolder.size()));
    return Utf8ToUtf16(found.data(), found.size());
}
}

HRESULT SHGetFolderPathAndSubDirW(HWND, int folder, HANDLE, DWORD, LPCWSTR subFolder, LPWSTR path)
{
    int id = folder & ~CSIDL_FLAG_CREATE;
    if (id != CSIDL_COMMON_APPDATA && id != CSIDL_LOCAL_APPDATA && id != CSIDL_PERSONAL)
        return E_INVALIDARG;
    std::u16string wide = Platform::ShellFolderPath(folder, subFolder ? subFolder : u"");
    if (wide.empty() || wide.size() >= MAX_PATH)
        return E_FAIL;
    wide.copy(path, wide.size());
    path[wide.size()] = 0;
    return S_OK;
}
