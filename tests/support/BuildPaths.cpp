/*
 * Builds paths into the source tree from a root compiled in, and paths into the build from where
 * the running program lies.
 */
#include "tests/support/BuildPaths.h"

#include <filesystem>

namespace TestSupport
{
std::string SourcePath(std::string_view relative)
{
    // The one source compiled with the source root in it (tests/support/CMakeLists.txt).
    return std::string(TOLVAR_SOURCE_ROOT) + "/" + std::string(relative);
}

const std::string& BuiltFilesFolder()
{
    // Looked up on the first call and then kept, so the returned reference stays valid.
    static const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    return folder;
}

std::string BuiltFile(std::string_view name)
{
    return BuiltFilesFolder() + "/" + std::string(name);
}

const std::string& BuildFolder()
{
    static const std::string folder = std::filesystem::path(BuiltFilesFolder()).parent_path().string();
    return folder;
}
}
