/*
 * Reads the system clock and counts it from 1601 instead of 1970.
 */
#include "Platform/Core/WallClock.h"

namespace Platform
{
namespace
{
using FileTimeUnits = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
// 1601-01-01 to 1970-01-01.
constexpr FileTimeUnits kUnixEpochAsFileTime{116'444'736'000'000'000};
}

std::chrono::system_clock::time_point WallClockNow()
{
    return std::chrono::system_clock::now();
}

int64_t WallClockFileTime()
{
    // Truncation would turn -1.5 units into -1; floor gives -2.
    return (kUnixEpochAsFileTime + std::chrono::floor<FileTimeUnits>(WallClockNow().time_since_epoch())).count();
}
}
