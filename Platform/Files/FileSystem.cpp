/*
 * Carries Win32 path calls over to POSIX ones: NativePath gives the native spelling, system calls
 * do the work, and errno is passed on as the last error. GetLongPathNameW first asks
 * GetFileAttributesW whether the path exists and relies on the error set there.
 */
#include "Platform/Files/FileSystem.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

DWORD GetFileAttributesW(LPCWSTR path)
{
    struct stat info;
    std::string native = Platform::NativePath(path);
    if (!path || stat(native.c_str(), &info) != 0)
    {
        Platform::SetLastErrorFromErrno(path ? errno : EINVAL);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A folder is answered before the write test, so one the caller may not write still reads as
    // FILE_ATTRIBUTE_DIRECTORY.
    if (S_ISDIR(info.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return access(native.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

namespace
{
// A folder made inside a folder shared by the access group (set-group-id, as such folders are
// made) takes the parent's access, as inherited access works on the original platform: the
// umask would otherwise shut the group out of what one member's program made there.
void InheritSharedAccess(const std::string& folder)
{
    std::string parent = folder.substr(0, folder.find_last_of('/'));
    struct stat info;
    if (parent.empty() || stat(parent.c_str(), &info) != 0 || !(info.st_mode & S_ISGID))
        return;
    // The mask drops the file type and keeps the permissions with the set-group-id and sticky
    // bits: a parent of 02775 gives 02775, where a umask of 022 would have taken away group write.
    chmod(folder.c_str(), (info.st_mode & 07777));
}
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    std::string native = path ? Platform::NativePath(path) : std::string();
    if (!path || mkdir(native.c_str(), 0777) != 0)
    {
        int error = path ? errno : EINVAL;
        Platform::SetLastErrorFromErrno(error == ENOENT ? ENOTDIR : error); // a missing parent
        return FALSE;
    }
    InheritSharedAccess(native);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    if (!path || unlink(Platform::NativePath(path).c_str()) != 0)
    {
        Platform::SetLastErrorFromErrno(path ? errno : EINVAL);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags)
{
    if (!existingPath || !newPath)
    {
        Platform::SetLastErrorFromErrno(EINVAL);
        return FALSE;
    }
    std::string from = Platform::NativePath(existingPath), to = Platform::NativePath(newPath);
    // RENAME_NOREPLACE has the kernel test for the new name and rename in one step; a separate
    // test beforehand would leave a gap in which another program could create that file and lose
    // it.
    int result = (flags & MOVEFILE_REPLACE_EXISTING)
                     ? rename(from.c_str(), to.c_str())
                     : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0)
    {
        Platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH)
    {
        // The rename is on the disk once the folder holding the new name is.
        std::string::size_type slash = to.rfind('/');
        // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            fsync(fd);
            close(fd);
        }
    }
    return TRUE;
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength)
{
    if (GetFileAttributesW(shortPath) == INVALID_FILE_ATTRIBUTES)
        return 0;
    // The file may vanish after the check above, so this can still fail. Given a null buffer,
    // realpath allocates the result, which must go back through free.
    char* resolved = realpath(Platform::NativePath(shortPath).c_str(), nullptr);
    if (!resolved)
    {
        Platform::SetLastErrorFromErrno(errno);
        return 0;
    }
    std::u16string canonical = Platform::Utf8ToUtf16(resolved, std::strlen(resolved));
    std::free(resolved);
    auto length = static_cast<DWORD>(canonical.size());
    // A path of 10 characters needs a buffer of 11: with 10 the answer is 11, with 11 the answer
    // is 10.
    if (!longPath || bufferLength <= length)
        return length + 1;
    std::memcpy(longPath, canonical.c_str(), (length + 1) * sizeof(WCHAR));
    return length;
}
