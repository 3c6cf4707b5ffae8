#pragma once
// What a folder holds, to tell that a step left it as it was: a failed save or a refused run.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace TestSupport
{
// Every file and folder below the folder, by relative path, with a file's bytes ("(folder)" for
// a folder, so that a folder left behind counts too).
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        std::string& held = contents[std::filesystem::relative(entry.path(), folder).string()];
        if (!entry.is_regular_file())
            held = "(folder)";
        else if (std::ifstream file(entry.path(), std::ios::binary); file)
            held.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return contents;
}
}
