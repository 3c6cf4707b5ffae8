#pragma once
// The bitness a program declares. Every build here is native 64-bit, but the programs keep the
// bitness their originals had (32-bit for all but the driver replacer), because the registry
// views follow it: a 32-bit program on 64-bit Windows is a WOW64 process and sees
// HKEY_LOCAL_MACHINE\Software\WOW6432Node in place of HKEY_LOCAL_MACHINE\Software. Nothing else
// may depend on it.
#include "Platform/Core/Handles.h"

// The pseudo handle of the calling process.
HANDLE GetCurrentProcess();
// Only the current process can be asked: another handle fails with ERROR_INVALID_HANDLE.
BOOL IsWow64Process(HANDLE process, PBOOL wow64);

namespace Platform
{
// Called once at the start of a program's main, before any registry access, by the programs
// that are 64-bit; the others are 32-bit.
void DeclareProgramBits(int bits);
int ProgramBits();
}
