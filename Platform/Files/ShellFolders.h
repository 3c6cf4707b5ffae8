#pragma once
// The shell's special folders, placed as the machine's state is: the common application data
// in the machine root (<root>/appdata, a shared folder of the machine's, sticky: every user's
// programs write there, each its own files), the user's application data in the user's own
// state folder (<state>/data, the user's alone), and the user's documents (<state>/documents when TOLVAR_ROOT chooses the
// root, else the desktop's documents folder, else the home folder).
#include "Platform/Files/FileSystem.h"

#include <string>

struct HWND__;
using HWND = HWND__*;

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// `path` (MAX_PATH characters) receives the folder, made first with CSIDL_FLAG_CREATE. 0;
// E_INVALIDARG for another folder id; E_FAIL when the folder is not there (or cannot be made,
// or its path does not fit).
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
// The same for the folder's sub-folder `subFolder` (levels separated by '\\' or '/'), each level
// made first with CSIDL_FLAG_CREATE as the folder itself is: below the common application data
// by root or the machine root's owner alone (shared, sticky), below the user's by the user.
HRESULT SHGetFolderPathAndSubDirW(HWND owner, int folder, HANDLE token, DWORD flags, LPCWSTR subFolder, LPWSTR path);

namespace Platform
{
// The folder (CSIDL_*, with CSIDL_FLAG_CREATE to make it) and its sub-folder as
// SHGetFolderPathAndSubDirW finds them, at any length the file system takes, for a caller that
// holds a path of any length (a machine root of more than MAX_PATH characters has folders too);
// empty when the folder is not there, or cannot be made.
std::u16string ShellFolderPath(int folder, const std::u16string& subFolder = {});
}
