// tolvar-skin: looks at skin descriptions, for tests, people and skin authors.
#include "Programs/SkinTool/SkinDump.h"
#include "ZIZizuzorir/System/DebugStream.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char kUsage[] = "usage: tolvar-skin dump SOURCE\n"
                      "  dump SOURCE   the canonical text of the skin description of SOURCE: a skin folder\n"
                      "                (its Application.dsc), or :: for the program's own resources\n";
}

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "dump") != 0)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // What the skin storage logs (why a description did not load) goes to standard error.
    DebugOutput::OpenConsole();
    std::string text, error;
    if (SkinTool::DumpSkinSource(VX::StringW(argv[2]), text, error) != 0)
    {
        std::fprintf(stderr, "tolvar-skin: cannot load the skin description of %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}
