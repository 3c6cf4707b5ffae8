// tolvar-panel-skin: makes what the control panel's skin folder holds that nobody should keep by
// hand: its images, and the Large half of its description.
#include "Platform/Text/TextConversion.h"
#include "Programs/PanelSkin/LargeHalf.h"
#include "Programs/PanelSkin/SkinImages.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char kUsage[] = "usage: tolvar-panel-skin images FOLDER\n"
                      "       tolvar-panel-skin large SKIN_FOLDER\n"
                      "  images FOLDER        writes the skin's images into FOLDER\n"
                      "  large SKIN_FOLDER    makes the Large half of SKIN_FOLDER/AppSkins/Application.dsc from\n"
                      "                       its Standard half anew, in the skin writer's form\n";
}

int main(int argc, char** argv)
{
    bool images = argc == 3 && std::strcmp(argv[1], "images") == 0;
    bool large = argc == 3 && std::strcmp(argv[1], "large") == 0;
    if (!images && !large)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The panel reads its skin folders through the framework, which names them in UTF-16.
    if (!Platform::IsUtf8(argv[2], std::strlen(argv[2])))
    {
        std::fprintf(stderr, "tolvar-panel-skin: not UTF-8 text: %s\n", Platform::ShowUtf8(argv[2]).c_str());
        return 1;
    }
    // The skin storage says on standard error why a description did not load or save.
    DebugOutput::OpenConsole();
    std::string error = images ? PanelSkin::WriteSkinImages(argv[2]) : PanelSkin::WriteLargeHalf(argv[2]);
    if (error.empty())
        return 0;
    std::fprintf(stderr, "tolvar-panel-skin: %s\n", error.c_str());
    return 1;
}
