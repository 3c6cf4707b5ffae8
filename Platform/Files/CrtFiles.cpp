/*
 * Implements the Windows run-time's descriptor calls on the Linux ones, translating flags, modes,
 * paths and result types. Descriptors are plain Linux descriptors with no table beside them, so
 * the number _wsopen_s stores goes straight to read, write or lseek. Paths pass through NativePath
 * first.
 */
#include "Platform/Files/CrtFiles.h"
#include "Platform/Files/FilePaths.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Reports the owner's permission bits, not what this process may do: a regular file with mode 0644
// gives 0x8000 | 0x0100 | 0x0080 = 0x8180.
void Convert(const struct stat& native, struct _stat64* status)
{
    unsigned short mode = 0;
    if (S_ISDIR(native.st_mode))
        mode |= _S_IFDIR;
    else if (S_ISREG(native.st_mode))
        mode |= _S_IFREG;
    if (native.st_mode & S_IRUSR)
        mode |= _S_IREAD;
    if (native.st_mode & S_IWUSR)
        mode |= _S_IWRITE;
    status->st_mode = mode;
    status->st_size = native.st_size;
}
}

errno_t _wsopen_s(int* fd, const WCHAR* path, int openFlags, int, int permission)
{
    if (!fd)
        return EINVAL;
    *fd = -1;
    if (!path)
        return EINVAL;
    int flags = O_CLOEXEC;
    // _O_RDONLY is zero and cannot be tested as a bit, so reading is the default case.
    switch (openFlags & (_O_RDONLY | _O_WRONLY | _O_RDWR))
    {
    case _O_WRONLY:
        flags |= O_WRONLY;
        break;
    case _O_RDWR:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (openFlags & _O_APPEND)
        flags |= O_APPEND;
    if (openFlags & _O_CREAT)
        flags |= O_CREAT;
    if (openFlags & _O_TRUNC)
        flags |= O_TRUNC;
    if (openFlags & _O_EXCL)
        flags |= O_EXCL;
    // Matters only when the file is created: 0666 under a umask of 022 becomes 0644.
    mode_t mode = (permission & _S_IWRITE) ? 0666 : 0444;
    int opened = open(Platform::NativePath(path).c_str(), flags, mode);
    if (opened < 0)
        return errno;
    // Windows opens no folder as a file.
    struct stat info;
    // Linux opens a folder for reading without complaint, so the check comes after the open; *fd
    // is still -1 on this way out.
    if (fstat(opened, &info) == 0 && S_ISDIR(info.st_mode))
    {
        close(opened);
        return EACCES;
    }
    *fd = opened;
    return 0;
}

int _close(int fd)
{
    return close(fd);
}

int _read(int fd, void* buffer, unsigned int count)
{
    // The result must fit an int, so a larger count becomes a shorter read, and callers have to
    // loop on the returned count.
    ssize_t done = read(fd, buffer, count > INT_MAX ? INT_MAX : count);
    return static_cast<int>(done);
}

int _write(int fd, const void* buffer, unsigned int count)
{
    // Capped as in _read; a short count is not an error.
    ssize_t done = write(fd, buffer, count > INT_MAX ? INT_MAX : count);
    return static_cast<int>(done);
}

int _commit(int fd)
{
    return fsync(fd);
}

LONG _lseek(int fd, LONG offset, int origin)
{
    // Also guards the index into the table below.
    if (origin < 0 || origin > 2)
    {
        errno = EINVAL;
        return -1;
    }
    // Indexed by the Windows origin, so the order is fixed.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t position = lseek(fd, offset, whence[origin]);
    if (position > INT32_MAX)
    {
        errno = EINVAL; // beyond what a 32-bit position can say
        return -1;
    }
    return static_cast<LONG>(position);
}

errno_t _chsize_s(int fd, int64_t size)
{
    if (size < 0)
        return EINVAL;
    // Returns the error value itself, unlike the calls here that answer -1.
    return ftruncate(fd, size) == 0 ? 0 : errno;
}

int _fstat64(int fd, struct _stat64* status)
{
    struct stat native;
    if (!status || fstat(fd, &native) != 0)
        return -1;
    Convert(native, status);
    return 0;
}

int _wstat64(const WCHAR* path, struct _stat64* status)
{
    struct stat native;
    if (!path || !status || stat(Platform::NativePath(path).c_str(), &native) != 0)
        return -1;
    Convert(native, status);
    return 0;
}

int _wunlink(const WCHAR* path)
{
    return path ? unlink(Platform::NativePath(path).c_str()) : -1;
}
