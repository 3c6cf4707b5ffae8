#pragma once
// The files below a folder (its sub-folders left out), by path relative to it: none when there
// is no folder.
#include <filesystem>
#include <set>
#include <string>

namespace SkinToolTest
{
inline std::set<std::string> FilesBelow(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (!entry.is_directory())
                files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}
}
