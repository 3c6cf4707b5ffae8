/*
 * Puts the console session file in place or takes it away, setting the modes of folder and file
 * explicitly.
 */
#include "tests/Tesswatch/Common/ConsoleSessionFile.h"

#include "Platform/Service/ConsoleSessions.h"
#include "Platform/Service/ServiceControlProtocol.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace TestSupport
{
void SetConsoleSession(const char* id)
{
    namespace fs = std::filesystem;
    const std::string file = Platform::ConsoleSessionFile();
    if (!id)
    {
        fs::remove(file);
        return;
    }
    fs::create_directories(Platform::ServiceControlFolder());
    constexpr fs::perms kOwnerWrites = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec;
    // Set even when the folder already existed, and whatever the umask left.
    fs::permissions(Platform::ServiceControlFolder(), kOwnerWrites);
    std::ofstream(file) << id << "\n";
    // The temporary stream above is closed by now, so the id is already written out.
    fs::permissions(file,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}
}
