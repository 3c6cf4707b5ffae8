// Tesswatch: the device monitor service (a 32-bit program, as its original: the registry views
// follow that).
#include "Platform/Text/TextConversion.h"
#include "Tesswatch/Common/ServiceProgram.h"
#include "Tesswatch/Common/Tesswatch.h"

#include <cstdio>
#include <string>

namespace
{
Service* CreateTesswatch()
{
    return new Tesswatch;
}
}

int main(int argc, char** argv)
{
    // The text after the program's name, as the caller wrote it: the arguments joined by
    // single blanks, with their own blanks kept (so "/install " stays a token and an empty one).
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // Bytes that are not UTF-8 make no token the service knows, nor any it could show.
    if (!Platform::IsUtf8(commandLine.data(), commandLine.size()))
    {
        std::fprintf(stderr, "Tesswatch: not UTF-8 text: %s\n", Platform::ShowUtf8(commandLine).c_str());
        return kExitBadArgument;
    }
    std::u16string wide = Platform::Utf8ToUtf16(commandLine.data(), commandLine.size());
    return ServiceProgramMain(wide.c_str(), &CreateTesswatch, u"Tesswatch");
}
