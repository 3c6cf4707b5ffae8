#include "tests/support/ClockStep/SteppedWallClock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace TestSupport
{
namespace
{
using std::chrono::hours;
using std::chrono::seconds;

// The variables the library reads: the file it takes the offset from at every reading (no cache),
// and the monotonic clocks left as they are.
const char* const kVariables[] = {"LD_PRELOAD", "FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE", "DONT_FAKE_MONOTONIC"};

const std::string kLibrary = TOLVAR_LIBFAKETIME;
}

const char* NameOf(WallClockStep step)
{
    switch (step)
    {
    case WallClockStep::HourBack:
        return "HourBack";
    case WallClockStep::HourForward:
        return "HourForward";
    case WallClockStep::Before1970:
        return "Before1970";
    case WallClockStep::Past2038:
        return "Past2038";
    }
    return "?";
}

SteppedWallClock::SteppedWallClock(const std::string& folder) : mFile(folder + "/wall-clock-offset")
{
    if (!Missing().empty())
        throw std::runtime_error(Missing());
    SetOffset(seconds(0));
    for (size_t i = 0; i < std::size(kVariables); ++i)
        if (const char* value = getenv(kVariables[i]))
            mHad[i] = true, mSaved[i] = value;
    const std::string preload = mHad[0] && mSaved[0].find(kLibrary) == std::string::npos
                                    ? kLibrary + " " + mSaved[0]
                                    : (mHad[0] ? mSaved[0] : kLibrary);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("FAKETIME_TIMESTAMP_FILE", mFile.c_str(), 1);
    setenv("FAKETIME_NO_CACHE", "1", 1);
    setenv("DONT_FAKE_MONOTONIC", "1", 1);
}

SteppedWallClock::~SteppedWallClock()
{
    // This process's own clock goes back to the real one; the file stays for the programs.
    for (size_t i = 0; i < std::size(kVariables); ++i)
        if (mHad[i])
            setenv(kVariables[i], mSaved[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
}

bool SteppedWallClock::CoversThisProcess()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libfaketime") != std::string::npos)
            return true;
    return false;
}

std::string SteppedWallClock::Missing()
{
    if (kLibrary.empty() || access(kLibrary.c_str(), R_OK) != 0)
        return "libfaketime is not installed (tools/install-deps installs it)";
    return "";
}

void SteppedWallClock::Step(WallClockStep step)
{
    const seconds real = std::chrono::floor<seconds>(RealNow().time_since_epoch());
    switch (step)
    {
    case WallClockStep::HourBack:
        return SetOffset(-hours(1));
    case WallClockStep::HourForward:
        return SetOffset(hours(1));
    case WallClockStep::Before1970:
        return SetOffset(-real - hours(1));
    case WallClockStep::Past2038:
        return SetOffset(seconds(int64_t{1} << 31) + hours(1) - real);
    }
}

void SteppedWallClock::SetOffset(seconds offset)
{
    // Written whole under another name and renamed over the file, so that no reader meets it
    // half written.
    const std::string next = mFile + ".next";
    {
        std::ofstream file(next, std::ios::trunc);
        file << (offset.count() < 0 ? "" : "+") << offset.count() << "\n";
        if (!file.flush())
            throw std::runtime_error("cannot write " + next);
    }
    if (rename(next.c_str(), mFile.c_str()) != 0)
        throw std::runtime_error("cannot rename " + next);
}

std::chrono::system_clock::time_point SteppedWallClock::RealNow()
{
    // Straight from the kernel: the library stands in front of the C library's clock calls.
    timespec now{};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(seconds(now.tv_sec) +
                                                                        std::chrono::nanoseconds(now.tv_nsec)));
}
}
