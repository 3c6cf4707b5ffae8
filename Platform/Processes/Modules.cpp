/*
 * Gives Windows module calls on top of the dynamic loader. An HMODULE here is the base address of
 * a loaded library, not the handle of dlopen; Load turns the handle into that address and
 * LoaderHandle turns the address back. Load leaves one loader count standing for the module it
 * returns, and FreeLibrary gives that count up. Each handle from LoaderHandle carries a count of
 * its own, which its caller must close.
 */
#include "Platform/Processes/Modules.h"

#include "Platform/Access/ProgramPlace.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Core/WinError.h"

#include <climits>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>

namespace
{
// The program's own file, through the link the kernel keeps.
std::string ProgramPath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // counts as failure.
    return length > 0 && static_cast<size_t>(length) < sizeof(path) ? std::string(path, length) : std::string();
}
}

namespace
{
// The loader's handle of a loaded module, counted once more; null when it is not loaded.
void* LoaderHandle(HMODULE module)
{
    Dl_info info{};
    // dladdr accepts an address anywhere inside a library; comparing bases lets only the start of
    // a module through.
    if (!module || !dladdr(module, &info) || info.dli_fbase != static_cast<void*>(module) || !info.dli_fname)
        return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}
}

namespace
{
HMODULE Load(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The load address: the base of the module that holds the library's dynamic section.
    struct link_map* map = nullptr;
    Dl_info info{};
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info) || !info.dli_fbase)
    {
        dlclose(handle);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(info.dli_fbase);
}
}

HMODULE LoadLibraryW(LPCWSTR path)
{
    return Load(Platform::NativePath(path));
}

namespace Platform
{
HMODULE LoadPlacedLibrary(LPCWSTR path, std::string* refusal)
{
    std::string real;
    if (!PlacedForCaller(NativePath(path), &real, refusal))
    {
        // `refusal` must not be null: its text tells a file turned away from one not found.
        SetLastError(refusal->empty() ? ERROR_MOD_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return Load(real);
}
}

void* GetProcAddress(HMODULE module, const char* name)
{
    void* handle = LoaderHandle(module);
    if (!handle)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* address = dlsym(handle, name);
    // Gives back LoaderHandle's count only; the library stays loaded through the count Load left.
    dlclose(handle);
    if (!address)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return address;
}

BOOL FreeLibrary(HMODULE module)
{
    void* handle = LoaderHandle(module);
    if (!handle)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dlclose(handle); // the count LoaderHandle took
    // After one Load the count is 1, LoaderHandle makes it 2, and the two closes bring it to 0.
    return dlclose(handle) == 0;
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
    // Equal is too small as well, since the terminator needs a place: for 6 characters, size 6
    // copies 5 and size 7 copies all.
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
