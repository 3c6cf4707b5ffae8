/*
 * Measures a process by counting entries and lines under its /proc folder. The files are read one
 * after another, so the figures of a busy process are not one snapshot.
 */
#include "tests/support/Ks/HostFootprint.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace TestSupport
{
namespace
{
size_t Entries(const std::string& folder)
{
    std::error_code error;
    size_t count = 0;
    // The error-code forms end the count instead of throwing when the process vanishes.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        ++count;
    return count;
}
}

HostFootprint FootprintOf(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    HostFootprint footprint;
    footprint.Descriptors = Entries(proc + "/fd");
    footprint.Threads = Entries(proc + "/task");
    std::ifstream maps(proc + "/maps");
    for (std::string line; std::getline(maps, line);)
        ++footprint.Mappings;
    std::ifstream status(proc + "/status");
    // For "VmRSS:  1234 kB", stoul skips the blanks and stops at the unit, giving 1234.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            footprint.ResidentKb = std::stoul(line.substr(6));
    return footprint;
}
}
