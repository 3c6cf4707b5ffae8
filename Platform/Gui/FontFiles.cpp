/*
 * Gathers the paths of the machine's TrueType files, from the folders in TOLVAR_FONT_FOLDERS or
 * else from fontconfig. Both sources fill the same ordered set, which drops repeated paths and
 * sorts the rest; ListTrueTypeFontFiles converts them to UTF-16 at the end. A variable that is set
 * but empty still keeps fontconfig from being asked, and gives an empty list.
 */
#include "Platform/Gui/FontFiles.h"

#include "Platform/Text/TextConversion.h"

#include "Platform/Access/OwnFontconfig.h"

#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace Platform::Gui
{
namespace
{
bool IsTrueTypeName(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes of UTF-8 names can be as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ttf" || extension == ".ttc";
}

void AddFolder(const std::string& folder, std::set<std::string>& files)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory))
    {
        std::string path = folder + "/" + entry->d_name;
        struct stat status = {};
        // The cheap name test spares a stat for other files. stat follows links, so a link to a
        // font file counts, while a folder named like a font does not.
        if (IsTrueTypeName(path) && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            files.insert(path);
    }
    closedir(directory);
}

void AddFontconfigFiles(std::set<std::string>& files)
{
    if (!Platform::StartOwnFontconfig())
        return;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i)
    {
        FcChar8* file = nullptr;
        // The name points into the font set, so the set of paths takes its own copy before the
        // font set is destroyed.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            IsTrueTypeName(reinterpret_cast<const char*>(file)))
            files.insert(reinterpret_cast<const char*>(file));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
}
}

std::vector<std::u16string> ListTrueTypeFontFiles()
{
    std::set<std::string> files;
    if (const char* folders = std::getenv("TOLVAR_FONT_FOLDERS"))
    {
        std::string list = folders;
        // For "a::b" the pieces are "a", an empty one that is skipped, and "b". After the last
        // piece start becomes size + 1, which ends the loop.
        for (size_t start = 0; start <= list.size();)
        {
            size_t end = std::min(list.find(':', start), list.size());
            if (end > start)
                AddFolder(list.substr(start, end - start), files);
            start = end + 1;
        }
    }
    else
    {
        AddFontconfigFiles(files);
    }
    std::vector<std::u16string> paths;
    for (const std::string& file : files)
        paths.push_back(Utf8ToUtf16(file.data(), file.size()));
    return paths;
}
}
