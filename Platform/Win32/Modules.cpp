/*
 * Maps addresses to modules and modules to file paths. A module handle is the load base that
 * dladdr reports, so a result of ModuleOfAddress can be passed to GetModuleFileNameW.
 */
#include "Platform/Win32/Modules.h"

#include "Platform/Win32/TextConversion.h"
#include "Platform/Win32/WinError.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace
{
// The program's own file, through the link the kernel keeps.
std::string ProgramPath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    // readlink writes no terminator, and a completely filled buffer may hold a cut path, so that
    // counts as failure.
    return length > 0 && static_cast<size_t>(length) < sizeof(path) ? std::string(path, length) : std::string();
}
}

namespace Platform
{
HMODULE ModuleOfAddress(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fbase)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    std::string path;
    if (!module)
    {
        path = ProgramPath();
    }
    else
    {
        Dl_info info{};
        // Only the exact load base is a module; another address inside the library is refused.
        if (dladdr(module, &info) && info.dli_fname && info.dli_fbase == static_cast<void*>(module))
            path = info.dli_fname;
        // The program itself answers with the name it was started by; its link is exact.
        if (!path.empty() && path.find('/') == std::string::npos)
            path = ProgramPath();
    }
    if (path.empty())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!buffer || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string wide = Platform::Utf8ToUtf16(path.c_str(), path.size());
    DWORD copied = static_cast<DWORD>(wide.size());
    // The terminator needs a place too. With size 10, a path of 10 units is cut to 9 and a path of
    // 9 fits whole; both return 9, so only the last error tells them apart.
    if (wide.size() >= size)
    {
        copied = size - 1;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    }
    else
    {
        SetLastError(ERROR_SUCCESS);
    }
    wide.copy(buffer, copied);
    buffer[copied] = 0;
    return copied;
}
