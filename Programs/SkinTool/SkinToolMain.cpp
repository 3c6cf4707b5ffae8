// tolvar-skin: looks at and saves skin descriptions and generates their control code, for tests,
// people and skin authors.
#include "Platform/Core/StandardOutput.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Text/TextConversion.h"
#include "Programs/SkinTool/SkinDump.h"
#include "Programs/SkinTool/SkinGenerate.h"
#include "Programs/SkinTool/SkinRender.h"
#include "Programs/SkinTool/SkinSave.h"
#include "ZIZizuzorir/ControlBase/JsonSkinStore.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char kUsage[] = "usage: tolvar-skin dump SOURCE\n"
                      "       tolvar-skin save SOURCE TARGET\n"
                      "       tolvar-skin render SOURCE CONTROL PNG\n"
                      "       tolvar-skin generate ROOT\n"
                      "  dump SOURCE          the canonical text of the skin description of SOURCE: a skin\n"
                      "                       folder (its Application.dsc), or :: for the program's own resources\n"
                      "  save SOURCE TARGET   the skin description of SOURCE written into the skin folder TARGET\n"
                      "  render SOURCE CONTROL PNG\n"
                      "                       the top-level control CONTROL of the current skin of SOURCE, drawn\n"
                      "                       by the GDI+ renderer, written as the PNG file PNG\n"
                      "  generate ROOT        under the skin source root ROOT, the class list, the class\n"
                      "                       registrations and the control skeletons of the description of ROOT\n";

// The skin files of the source the load could not read, and what it did instead: the load
// goes on as the format allows, but the author must know.
void TellPassedOver(const char* source, const std::vector<std::string>& passedOver)
{
    for (const std::string& file : passedOver)
        std::fprintf(stderr, "tolvar-skin: %s: a skin file could not be read: %s\n", source, file.c_str());
}

// The skin folders the tool found but could not list (a loop of links, no right to read one):
// what they hold was left out of what it showed or wrote.
void TellUnlisted(const char* source)
{
    for (const std::string& folder : VX::JsonSkinStore::GetUnlistedFolders())
        std::fprintf(stderr, "tolvar-skin: warning: %s: a skin folder could not be listed, its files left out: %s\n",
                     source, folder.c_str());
}

int Dump(const char* source)
{
    std::string error;
    std::vector<std::string> passedOver;
    const HRESULT result = SkinTool::DumpSkinSource(VX::StringW(source), std::cout, error, &passedOver);
    TellPassedOver(source, passedOver);
    TellUnlisted(source);
    if (result != 0)
    {
        std::fprintf(stderr, "tolvar-skin: cannot load the skin description of %s: %s\n", source, error.c_str());
        return 1;
    }
    return 0;
}

int Save(const char* source, const char* target)
{
    std::string error;
    std::vector<std::string> passedOver;
    const HRESULT result = SkinTool::SaveSkinSource(VX::StringW(source), VX::StringW(target), error, passedOver);
    TellPassedOver(source, passedOver);
    TellUnlisted(source);
    if (result != 0)
    {
        std::fprintf(stderr, "tolvar-skin: cannot save the skin description of %s into %s: %s\n", source, target,
                     error.c_str());
        return 1;
    }
    return 0;
}

int Render(const char* source, const char* control, const char* png)
{
    std::string error;
    std::vector<std::string> leftOut;
    std::vector<std::string> passedOver;
    const HRESULT result =
        SkinTool::RenderSkinControl(VX::StringW(source), VX::StringW(control), png, error, leftOut, passedOver);
    TellPassedOver(source, passedOver);
    TellUnlisted(source);
    if (result != 0)
    {
        std::fprintf(stderr, "tolvar-skin: cannot render %s of %s into %s: %s\n", control, source, png, error.c_str());
        return 1;
    }
    // The picture was written; what it lacks is said, as a warning.
    for (const std::string& image : leftOut)
        std::fprintf(stderr, "tolvar-skin: warning: %s of %s drawn into %s without the image %s\n", control, source,
                     png, image.c_str());
    return 0;
}

int Generate(const char* root)
{
    std::string report;
    if (SkinTool::GenerateSkinCode(VX::StringW(root), report) >= 0)
    {
        std::fputs(report.c_str(), stdout);
        return 0;
    }
    std::fprintf(stderr, "tolvar-skin: cannot generate the control code of %s:\n%s", root, report.c_str());
    return 1;
}

// A relative path is one of the working folder: where that folder is gone (deleted under the
// program), no such path can be had, and the command stops before it reads or writes anything.
bool RelativePathsCanBeHad(const std::vector<const char*>& paths)
{
    for (const char* path : paths)
    {
        if (path[0] == '/' || std::strcmp(path, "::") == 0)
            continue;
        char* current = getcwd(nullptr, 0);
        if (current)
        {
            std::free(current);
            return true;
        }
        std::fprintf(stderr, "tolvar-skin: cannot find %s: the working folder it is relative to is gone: %s\n", path,
                     std::strerror(errno));
        return false;
    }
    return true;
}

int Run(int argc, char** argv)
{
    bool dump = argc == 3 && std::strcmp(argv[1], "dump") == 0;
    bool save = argc == 4 && std::strcmp(argv[1], "save") == 0;
    bool render = argc == 5 && std::strcmp(argv[1], "render") == 0;
    bool generate = argc == 3 && std::strcmp(argv[1], "generate") == 0;
    if (!dump && !save && !render && !generate)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The framework names folders and controls in UTF-16: other bytes than UTF-8 would name
    // another one. The PNG file's path is used as it is.
    for (int i = 2; i < (render ? 4 : argc); ++i)
        if (!Platform::IsUtf8(argv[i], std::strlen(argv[i])))
        {
            std::fprintf(stderr, "tolvar-skin: not UTF-8 text: %s\n", Platform::ShowUtf8(argv[i]).c_str());
            return 1;
        }
    // The framework's diagnostics (that a folder has no JSON description before its XML one
    // loads, that there is no X display to ask) are not the user's business: a command that
    // succeeds prints no error, and one that fails says which file and why in its own line.
    Platform::SilenceDebugOutput(true);
    std::vector<const char*> paths(argv + 2, argv + argc);
    if (render)
        paths.erase(paths.begin() + 1); // the control's name
    if (!RelativePathsCanBeHad(paths))
        return 1;
    if (render)
        return Render(argv[2], argv[3], argv[4]);
    if (generate)
        return Generate(argv[2]);
    return dump ? Dump(argv[2]) : Save(argv[2], argv[3]);
}
}

// What was printed must have reached the output for the run to succeed.
int main(int argc, char** argv)
{
    // A file that would pass the size the process may write (a user's file-size limit) is a
    // write that fails, named, and undone with the rest of the save, not the end of the program
    // in the middle of it, its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return Platform::ExitStatusAfterOutput("tolvar-skin", Run(argc, argv));
}
