// The file side of the JSON skin store: the names of the shared resource files and of the skin
// images of the skin source tree, and where an image lies.
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace VX
{
namespace fs = std::filesystem;

namespace
{
// The regular files of the folder (symbolic links skipped) whose extension is `suffix`
// exactly, case included, in listing order: with or without the extension. None when the
// folder does not exist.
std::vector<StringW> ListFolder(const StringW& folder, const char* suffix, bool withExtension)
{
    std::vector<StringW> names;
    const fs::path path(JsonSkin::ToUtf8(folder));
    if (folder.IsEmpty() || !fs::is_directory(path))
        return names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
    {
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != suffix)
            continue;
        const fs::path name = withExtension ? entry.path().filename() : entry.path().stem();
        names.emplace_back(name.string().c_str());
    }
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
    return fs::exists(path, error) ? StringW(path.string().c_str()) : StringW();
}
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
