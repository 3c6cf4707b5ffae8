#include "tests/Tesswatch/Common/ConsoleSessionFile.h"

#include "Platform/Core/MachineRoot.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport
{
void SetConsoleSession(const char* id)
{
    std::filesystem::create_directories(Platform::RunFolder());
    std::string file = Platform::RunFolder() + "/session";
    if (id)
        std::ofstream(file) << id << "\n";
    else
        std::filesystem::remove(file);
}
}
