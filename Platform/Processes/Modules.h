#pragma once
// Which file a module was loaded from. A module handle is the module's load address, as on
// Windows (Resources.h); the program's own module is null.
#include "Platform/Files/Resources.h"

#include <string>

// Why DllMain is called. A library here has no loader to call it: it calls its own DllMain from
// a static object (process attach while it is loaded, process detach while it is unloaded).
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// Copies the module's full path (UTF-16, zero-terminated) into the buffer: its length without
// the zero. When the buffer is too small the path is cut to size - 1 characters and
// ERROR_INSUFFICIENT_BUFFER is set; 0 with the last error set when the module is unknown.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Loads a library by its path (either separator): its module handle, the same for every load
// of one library; null with the last error set when it cannot be loaded. Names follow the
// Linux forms ("libTesslink.so"). Each load is balanced by one FreeLibrary.
HMODULE LoadLibraryW(LPCWSTR path);
// The address of an exported name; null (ERROR_PROC_NOT_FOUND) when the module has none.
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

namespace Platform
{
// Loads a library that a stored value names (the installation's values, a class's server), as
// LoadLibraryW does, but only one that lies where nobody but root or the caller could have put
// or changed it, with the libraries it loads (ProgramPlace.h); whoever writes the value cannot
// choose what runs in the caller. Null, with ERROR_ACCESS_DENIED and `refusal` naming the file
// at fault and why, when it does not.
HMODULE LoadPlacedLibrary(LPCWSTR path, std::string* refusal);
// The handle of the module that holds `address` (code or data of a program or library); null
// when no module holds it.
HMODULE ModuleOfAddress(const void* address);
}
