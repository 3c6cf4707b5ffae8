#pragma once
// The C run-time's low-level file functions (descriptors), as the Windows run-time has them,
// over Linux descriptors. Files are always binary: there is no line-end translation here, and
// _O_TEXT is accepted but does nothing. Sharing modes are not enforced (Linux has no
// mandatory sharing); every file is shared for reading and writing, as _SH_DENYNO asks.
// Failures set errno (ENOENT, EACCES, EEXIST, EBADF, ...), as on Windows.
#include "Platform/Base/WinDef.h"

using errno_t = int;

constexpr int _O_RDONLY = 0x0000;
constexpr int _O_WRONLY = 0x0001;
constexpr int _O_RDWR = 0x0002;
constexpr int _O_APPEND = 0x0008;
constexpr int _O_CREAT = 0x0100;
constexpr int _O_TRUNC = 0x0200;
constexpr int _O_EXCL = 0x0400;
constexpr int _O_TEXT = 0x4000;
constexpr int _O_BINARY = 0x8000;

constexpr int _SH_DENYRW = 0x10;
constexpr int _SH_DENYWR = 0x20;
constexpr int _SH_DENYRD = 0x30;
constexpr int _SH_DENYNO = 0x40;

// Permission of a created file: readable, writable (the user's umask applies).
constexpr int _S_IREAD = 0x0100;
constexpr int _S_IWRITE = 0x0080;

constexpr unsigned short _S_IFMT = 0xF000;
constexpr unsigned short _S_IFDIR = 0x4000;
constexpr unsigned short _S_IFREG = 0x8000;

// The fields of the run-time's status that callers read.
struct _stat64
{
    unsigned short st_mode; // _S_IFDIR or _S_IFREG (other kinds: neither), _S_IREAD, _S_IWRITE
    int64_t st_size;        // bytes
};

// 0 with *fd set, or the errno value (*fd -1). The descriptor is not inherited by programs
// this process starts.
errno_t _wsopen_s(int* fd, const WCHAR* path, int openFlags, int shareFlags, int permission);
int _close(int fd);
// Bytes read or written, -1 on failure.
int _read(int fd, void* buffer, unsigned int count);
int _write(int fd, const void* buffer, unsigned int count);
// Writes what the file holds through to the disk: 0, or -1 with errno set.
int _commit(int fd);
// The new position, -1 on failure. Origin 0 start, 1 current, 2 end.
LONG _lseek(int fd, LONG offset, int origin);
// Sets the length, zero-extending; the position does not move. 0 or the errno value.
errno_t _chsize_s(int fd, int64_t size);
// 0, or -1 with errno set.
int _fstat64(int fd, struct _stat64* status);
int _wstat64(const WCHAR* path, struct _stat64* status);
int _wunlink(const WCHAR* path);
