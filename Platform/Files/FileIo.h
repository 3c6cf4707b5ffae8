#pragma once
// Reading and writing through handles, as Win32 has it: CreateFileW opens, ReadFile,
// WriteFile and FlushFileBuffers work on what it (or CreateNamedPipeW) returned, CloseHandle
// closes. Only synchronous calls exist: an OVERLAPPED argument must be null.
//
// CreateFileW opens named pipes ("\\.\pipe\NAME", see NamedPipes.h) and device interfaces
// ("\\?\..." paths of the device host, see DeviceIoControl.h); files are reached
// through the C run-time's descriptors (CrtFiles.h), and any other path here fails with
// ERROR_NOT_SUPPORTED.
#include "Platform/Files/FileSystem.h"

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD OPEN_EXISTING = 3;

// Null template; the creation disposition must be OPEN_EXISTING for a pipe or a device.
// Attributes and flags (FILE_ATTRIBUTE_TEMPORARY and the like) change nothing here.
// INVALID_HANDLE_VALUE on failure, the last error set.
HANDLE CreateFileW(LPCWSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// *bytesRead (required) is the count read, also when the call fails with ERROR_MORE_DATA.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
// *bytesWritten (required) is the count written.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
// Returns once the other end has read everything written so far (pipes).
BOOL FlushFileBuffers(HANDLE file);
