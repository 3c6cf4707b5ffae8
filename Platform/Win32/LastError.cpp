/*
 * Keeps one Win32 error code per thread, so no lock is needed, and folds errno values into it.
 */
#include "Platform/Win32/WinError.h"

#include <cerrno>

namespace
{
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

namespace Platform
{
// Takes the errno value as an argument, so save it before another call can overwrite it. Zero
// clears the earlier error.
void SetLastErrorFromErrno(int error)
{
    switch (error)
    {
    case 0:
        SetLastError(ERROR_SUCCESS);
        break;
    case EMFILE:
    case ENFILE:
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        break;
    case EINVAL:
        SetLastError(ERROR_INVALID_PARAMETER);
        break;
    case EBADF:
        SetLastError(ERROR_INVALID_HANDLE);
        break;
    default: // ENOMEM, EAGAIN (no thread or memory left) and whatever else a resource lacks
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        break;
    }
}
}
