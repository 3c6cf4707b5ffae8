// The file side of the JSON skin store: the names of the shared resource files and of the skin
// images of the skin source tree, and where an image lies.
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

namespace VX
{
namespace fs = std::filesystem;

namespace
{
std::vector<std::string>& UnlistedFolders()
{
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

// The folder, which could not be listed (whole or in part), with why; each once.
void Unlisted(const fs::path& folder, const std::string& why)
{
    const std::string line = folder.string() + ": " + why;
    std::vector<std::string>& folders = UnlistedFolders();
    if (std::find(folders.begin(), folders.end(), line) == folders.end())
        folders.push_back(line);
}

std::string Cause(const std::error_code& error)
{
    return error.value() == ELOOP ? "a loop of links" : error.message();
}

// The regular files of the folder (symbolic links skipped) whose extension is `suffix`
// exactly, case included, in listing order: with or without the extension. None when the
// folder does not exist. A folder that is there but cannot be listed (a loop of links, no
// right to read it, something else in its place) gives what was listed and is recorded.
std::vector<StringW> ListFolder(const StringW& folder, const char* suffix, bool withExtension)
{
    std::vector<StringW> names;
    if (folder.IsEmpty())
        return names;
    const fs::path path(JsonSkin::ToUtf8(folder));
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return names;
    if (error)
    {
        Unlisted(path, Cause(error));
        return names;
    }
    if (status.type() != fs::file_type::directory)
    {
        Unlisted(path, "not a folder");
        return names;
    }
    fs::directory_iterator entry(path, error), end;
    for (; !error && entry != end; entry.increment(error))
    {
        std::error_code kind;
        if (entry->is_symlink(kind) || !entry->is_regular_file(kind) || entry->path().extension() != suffix)
            continue;
        const fs::path name = withExtension ? entry->path().filename() : entry->path().stem();
        names.emplace_back(name.string().c_str());
    }
    if (error)
        Unlisted(path, Cause(error));
    return names;
}

StringArrayT ToArray(const std::vector<StringW>& names)
{
    StringArrayT array;
    for (const StringW& name : names)
        array.AddString(name);
    return array;
}

// The path of the name in the folder when something of that name is there.
StringW Existing(const StringW& folder, const StringW& name)
{
    if (folder.IsEmpty())
        return StringW();
    fs::path path = fs::path(JsonSkin::ToUtf8(folder)) / JsonSkin::ToUtf8(name);
    std::error_code error;
    // A loop of links stands there as a FIFO would: its reader names it.
    const bool there = fs::exists(path, error) || error.value() == ELOOP;
    return there ? StringW(path.string().c_str()) : StringW();
}
}

const std::vector<std::string>& JsonSkinStore::GetUnlistedFolders()
{
    return UnlistedFolders();
}

StringArrayT JsonSkinStore::GetImageFileNames()
{
    std::set<StringW> names;
    for (const StringW& folder : {SkinUtils::GetImagesFolder(), SkinUtils::GetSharedImagesFolder()})
        for (const StringW& name : ListFolder(folder, ".png", true))
            names.insert(name);
    return ToArray(std::vector<StringW>(names.begin(), names.end()));
}

StringArrayT JsonSkinStore::ListLookNames()
{
    return ToArray(ListFolder(SkinUtils::GetSharedLooksFolder(), ".lkd", false));
}

StringArrayT JsonSkinStore::ListNonClientListNames()
{
    return ToArray(ListFolder(SkinUtils::GetSharedNonClientListsFolder(), ".ncl", false));
}

StringArrayT JsonSkinStore::ListVisualPartNames()
{
    return ToArray(ListFolder(SkinUtils::GetSharedPartsFolder(), ".vpt", false));
}

StringW GetSkinImagePath(const StringW& imageName)
{
    // An image name is one file name: never a way out of the image folders.
    if (!SkinUtils::IsSingleFileName(imageName))
        return StringW();
    StringW path = Existing(SkinUtils::GetImagesFolder(), imageName);
    return path.IsEmpty() ? Existing(SkinUtils::GetSharedImagesFolder(), imageName) : path;
}
}
