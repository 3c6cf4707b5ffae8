#include "ZIZizuzorir/Application/ProgramFolders.h"

#include "Platform/Files/ShellFolders.h"
#include "Platform/Processes/Modules.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

namespace VX
{
namespace
{
// At any length: a machine root may be longer than a Windows path.
StringW ShellFolder(int folder)
{
    return Platform::ShellFolderPath(folder | CSIDL_FLAG_CREATE).c_str();
}

// The folder with the maker's and the product's levels below it, each made as the folder is
// (those of the common application data by root alone: no member chooses where they lead).
// Empty when a level cannot be made the program's own (a member's folder or link in its place):
// nothing is then read or written there, rather than where someone else's entry leads.
StringW WithProductLevels(int csidl, const StringW& company, const StringW& product)
{
    StringW levels = File::MakeValidFileName(company) + StringW(u"/") + File::MakeValidFileName(product);
    return Platform::ShellFolderPath(csidl | CSIDL_FLAG_CREATE, levels.GetString()).c_str();
}
}

StringW GetProgramFolder(int32_t pathId, const StringW& company, const StringW& product)
{
    switch (pathId)
    {
    case 0:
    {
        WCHAR path[MAX_PATH] = {};
        if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
            return {};
        StringW file(path);
        int32_t slash = std::max(file.ReverseFind(u'/'), file.ReverseFind(u'\\'));
        return slash >= 0 ? file.Mid(0, slash) : StringW();
    }
    case 1:
        return StringW(u"::");
    case 2:
        return WithProductLevels(CSIDL_COMMON_APPDATA, company, product);
    case 3:
        return WithProductLevels(CSIDL_LOCAL_APPDATA, company, product);
    case 4:
        return ShellFolder(CSIDL_PERSONAL);
    default:
        VX_THROW_OUT_OF_RANGE("Unknown Path ID.");
    }
}
}
