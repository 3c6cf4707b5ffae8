/*
 * Keeps the Win32 last-error code and translates errno values into such codes. Several errno
 * values share one code, so the errno cannot be recovered from the result. Nothing here reads
 * errno itself: callers pass it in, and must take it before another call changes it.
 */
#include "Platform/Core/WinError.h"

#include <cerrno>

namespace
{
// One per thread, so a failure on one thread does not overwrite the code another is about to read.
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
DWORD Win32ErrorOfErrno(int error)
{
    switch (error)
    {
    case 0:
        return ERROR_SUCCESS;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: // Windows refuses to open a folder as a file with "access denied"
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ELOOP: // mostly a link where the call follows none (O_NOFOLLOW)
        return ERROR_CANT_RESOLVE_FILENAME;
    case EIO:
        return ERROR_IO_DEVICE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
        return ERROR_BUSY;
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENXIO:
    case ENODEV:
        return ERROR_DEVICE_NOT_CONNECTED;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
        return ERROR_SEM_TIMEOUT;
    case ENOSYS:
    // ENOTSUP has this same value on Linux; a case of its own would be a duplicate label.
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case EFAULT:
        return ERROR_NOACCESS;
    case ENOMEM:
    case EAGAIN: // no thread or memory left
        return ERROR_NOT_ENOUGH_MEMORY;
    // Any value not listed ends here, so an unknown failure never reads as ERROR_SUCCESS.
    default:
        return ERROR_UNIDENTIFIED_ERROR;
    }
}

void SetLastErrorFromErrno(int error)
{
    // EMFILE leaves ERROR_TOO_MANY_OPEN_FILES, for example; 0 stores ERROR_SUCCESS and so clears
    // an earlier code.
    SetLastError(Win32ErrorOfErrno(error));
}
}
