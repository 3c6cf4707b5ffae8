/*
 * Steps the wall clock of the programs this process starts by changing its own environment, which
 * they inherit, and by writing an offset file that the preloaded library reads. The constructor
 * writes a zero offset, saves the variables and then sets them; the destructor restores or removes
 * each. WallClockOffsetOf works out the offset of a named step, and WriteWallClockOffset puts an
 * offset in the file.
 */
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

// The variables libfaketime reads (the offset file, read at every reading of the clock, and the
// monotonic clocks left as they are), the zone the stamps are compared in, and a sanitized
// program's, which would refuse a library loaded before its sanitizer's runtime.
const char* const kVariables[] = {
    "LD_PRELOAD", "FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE", "DONT_FAKE_MONOTONIC", "TZ", "ASAN_OPTIONS"};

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

std::chrono::seconds WallClockOffsetOf(WallClockStep step)
{
    // The last two steps aim at a fixed time, so the real time is taken off. With the real clock
    // at 1,700,000,000 s, Before1970 gives -1,700,003,600, landing at -3600, and Past2038 gives
    // 447,487,248, landing at 2,147,487,248.
    const seconds real(RealWallClockMilliseconds() / 1000);
    switch (step)
    {
    case WallClockStep::HourBack:
        return -hours(1);
    case WallClockStep::HourForward:
        return hours(1);
    case WallClockStep::Before1970:
        return -real - hours(1);
    case WallClockStep::Past2038:
        return seconds(int64_t{1} << 31) + hours(1) - real;
    }
    return seconds(0);
}

int64_t RealWallClockMilliseconds()
{
    // The library stands in front of the C library's clock calls, not the kernel's.
    timespec now{};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void WriteWallClockOffset(const std::string& file, std::chrono::seconds offset)
{
    const std::string next = file + ".next";
    {
        std::ofstream out(next, std::ios::trunc);
        // A negative count prints its own sign, so the others get a plus: -3600, +3600, and +0 for
        // no step.
        out << (offset.count() < 0 ? "" : "+") << offset.count() << "\n";
        if (!out.flush())
            throw std::runtime_error("cannot write " + next);
    }
    if (rename(next.c_str(), file.c_str()) != 0)
        throw std::runtime_error("cannot rename " + next + " to " + file);
}

SteppedWallClock::SteppedWallClock(const std::string& folder)
{
    if (!Missing().empty())
        throw std::runtime_error(Missing());
    const std::string file = folder + "/wall-clock-offset";
    // Written before the environment changes, so a failure here throws with nothing to put back.
    WriteWallClockOffset(file, seconds(0));
    for (size_t i = 0; i < kVariableCount; ++i)
        if (const char* value = getenv(kVariables[i]))
            mHad[i] = true, mSaved[i] = value;
    // A library already preloaded stays, after this one. Index 0 here and index 5 below are places
    // in kVariables, so its order matters.
    setenv("LD_PRELOAD", (kLibrary + (mHad[0] ? " " + mSaved[0] : "")).c_str(), 1);
    setenv("FAKETIME_TIMESTAMP_FILE", file.c_str(), 1);
    setenv("FAKETIME_NO_CACHE", "1", 1);
    setenv("DONT_FAKE_MONOTONIC", "1", 1);
    setenv("TZ", "UTC", 1);
    setenv("ASAN_OPTIONS", ((mHad[5] ? mSaved[5] + ":" : "") + "verify_asan_link_order=0").c_str(), 1);
}

SteppedWallClock::~SteppedWallClock()
{
    // A variable that was unset before is removed, not left empty.
    for (size_t i = 0; i < kVariableCount; ++i)
        if (mHad[i])
            setenv(kVariables[i], mSaved[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
}

std::string SteppedWallClock::Missing()
{
    if (kLibrary.empty() || access(kLibrary.c_str(), R_OK) != 0)
        return "libfaketime is not installed (tools/install-deps installs it)";
    return "";
}
}
