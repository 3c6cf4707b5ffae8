#include "Platform/Files/ShellFolders.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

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

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? home : "";
}

// The desktop's documents folder: XDG_DOCUMENTS_DIR of the user's folder settings
// (user-dirs.dirs), "$HOME/..." or an absolute path; empty when it names none.
std::string DesktopDocuments()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string home = Home();
    std::string settings = config && *config == '/' ? std::string(config) : home.empty() ? "" : home + "/.config";
    if (settings.empty())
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

// The folder, made when asked; empty when there is none.
std::string Folder(int folder, bool create)
{
    std::string error;
    switch (folder)
    {
    case CSIDL_COMMON_APPDATA:
    {
        std::string path = Platform::MachineRoot() + "/appdata";
        return (create ? Platform::EnsureAccessFolder(path, &error) : IsFolder(path)) ? path : "";
    }
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_PERSONAL:
    {
        std::string state = Platform::UserStateFolder();
        if (folder == CSIDL_PERSONAL && !Platform::MachineRootIsPrivate())
        {
            std::string documents = DesktopDocuments();
            return IsFolder(documents) ? documents : IsFolder(Home()) ? Home() : "";
        }
        if (state.empty())
            return {};
        std::string path = state + (folder == CSIDL_PERSONAL ? "/documents" : "/data");
        return (create ? Platform::EnsurePrivateFolder(path) : IsFolder(path)) ? path : "";
    }
    default:
        return {};
    }
}
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    int id = folder & ~CSIDL_FLAG_CREATE;
    if (id != CSIDL_COMMON_APPDATA && id != CSIDL_LOCAL_APPDATA && id != CSIDL_PERSONAL)
        return E_INVALIDARG;
    std::string found = Folder(id, (folder & CSIDL_FLAG_CREATE) != 0);
    std::u16string wide = Platform::Utf8ToUtf16(found.data(), found.size());
    if (found.empty() || wide.size() >= MAX_PATH)
        return E_FAIL;
    wide.copy(path, wide.size());
    path[wide.size()] = 0;
    return S_OK;
}
