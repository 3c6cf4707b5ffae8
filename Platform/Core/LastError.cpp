#include "Platform/Core/WinError.h"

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
    case ENOENT:
        SetLastError(ERROR_FILE_NOT_FOUND);
        break;
    case ENOTDIR:
        SetLastError(ERROR_PATH_NOT_FOUND);
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // Windows refuses to open a folder as a file with "access denied"
        SetLastError(ERROR_ACCESS_DENIED);
        break;
    case EEXIST:
        SetLastError(ERROR_ALREADY_EXISTS);
        break;
    case ENAMETOOLONG:
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        break;
    case ENOSPC:
    case EDQUOT:
        SetLastError(ERROR_DISK_FULL);
        break;
    default: // ENOMEM, EAGAIN (no thread or memory left) and whatever else a resource lacks
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        break;
    }
}
}
