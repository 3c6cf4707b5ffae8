#pragma once
// Kernel object handles. A HANDLE is a small number that names an entry of the process-wide
// handle table; the object behind it lives until its last handle is closed and the last
// operation using it (a wait, a running thread) has finished.
#include "Platform/Base/WinDef.h"

// Pointer types of the Win32 call signatures.
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using PBOOL = BOOL*;
using LPBOOL = BOOL*;

using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Any thread. Closing a handle twice, or a handle that was never issued, fails with
// ERROR_INVALID_HANDLE and touches no other object.
BOOL CloseHandle(HANDLE handle);
