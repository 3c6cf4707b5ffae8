#pragma once
// Files and folders by path, as Win32 has them. Paths take '\' or '/' (FilePaths.h). Failures
// set the last error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_ALREADY_EXISTS, ...).
#include "Platform/Base/FileTime.h"
#include "Platform/Core/Handles.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_READONLY for what the caller may not
// write; FILE_ATTRIBUTE_NORMAL otherwise. INVALID_FILE_ATTRIBUTES when there is nothing there.
DWORD GetFileAttributesW(LPCWSTR path);
// The folder's parent must exist (ERROR_PATH_NOT_FOUND); ERROR_ALREADY_EXISTS when something
// of that name does. Inside a folder shared by the access group the new folder takes the
// parent's access.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL DeleteFileW(LPCWSTR path);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// Renames a file within its file system, in one step: whoever opens the new name sees either
// the file it replaced or the moved one, never a mix. Without MOVEFILE_REPLACE_EXISTING an
// existing file of the new name fails (ERROR_ALREADY_EXISTS); MOVEFILE_WRITE_THROUGH returns
// only once the rename is on the disk.
BOOL MoveFileExW(LPCWSTR existingPath, LPCWSTR newPath, DWORD flags);
// There are no short names here, but a file has other spellings (relative, with "." and "..",
// through symbolic links): the long form of an existing path is its canonical path, absolute
// with every link resolved, so that each file has one. The characters written without the terminator; when the buffer is too small, the size needed
// with it and nothing written; 0 when the path does not exist.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength);

// Folder listing: the entries of one folder that match a pattern of '*' and '?' (compared
// without regard to case, "*.*" matching every name), "." and ".." included, in the order
// the file system lists them.
struct WIN32_FIND_DATAW
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// "folder\pattern": the first match, or INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no
// match) or ERROR_PATH_NOT_FOUND (no such folder). Times are not kept (zero).
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
// FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found);
BOOL FindClose(HANDLE search);

// The system folder: where the platform's libraries lie (the installation folder, or the build's
// folder of programs), so that a library loaded from it by name is one of the platform's. The
// setting TOLVAR_SYSTEM_FOLDER names another, for tests. The characters written without the
// terminator; when the buffer is too small, the size needed with it and nothing written; 0
// with the last error set when there is none.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
