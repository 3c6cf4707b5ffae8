/*
 * Gives the folder named by TOLVAR_SYSTEM_FOLDER when that is set and not empty, else the one
 * dladdr reports for the library holding GetSystemDirectoryW.
 */
#include "Platform/Files/FileSystem.h"

#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace
{
// The folder of the library that holds this function.
std::string OwnFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetSystemDirectoryW), &info) || !info.dli_fname)
        return {};
    std::string library = info.dli_fname;
    size_t slash = library.rfind('/');
    // "/opt/app/lib.so" gives "/opt/app"; a name with no slash, or directly below the root, gives
    // nothing, which ends in ERROR_PATH_NOT_FOUND.
    return slash == std::string::npos || slash == 0 ? std::string() : library.substr(0, slash);
}
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    const char* setting = std::getenv("TOLVAR_SYSTEM_FOLDER");
    std::string folder = setting && *setting ? setting : OwnFolder();
    if (folder.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::u16string wide = Platform::Utf8ToUtf16(folder.data(), folder.size());
    // A folder of 10 characters needs a size of 11.
    if (!buffer || size < wide.size() + 1)
        return static_cast<UINT>(wide.size() + 1);
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return static_cast<UINT>(wide.size());
}
