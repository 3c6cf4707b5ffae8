#pragma once
// Win32 error codes and the per-thread last error. Each substitute sets the last error where
// its Windows original does, so callers written for Windows read the same codes.
#include "Platform/Base/WinDef.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;

DWORD GetLastError();
void SetLastError(DWORD error);

namespace Platform
{
// The one place where the substitutes turn an errno value into the Win32 error that the
// Windows call would have reported; sets it as the thread's last error.
void SetLastErrorFromErrno(int error);
}
