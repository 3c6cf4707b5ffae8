#pragma once
// The shell's special folders, placed as the machine's state is: the common application data
// in the machine root (<root>/appdata, the access group's, so that every user's programs write
// there), the user's application data in the user's own state folder (<state>/data, the
// user's alone), and the user's documents (<state>/documents when TOLVAR_ROOT chooses the
// root, else the desktop's documents folder, else the home folder).
#include "Platform/Files/FileSystem.h"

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
