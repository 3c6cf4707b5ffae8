#pragma once
// The machine's wall clock stepped while programs run, as time synchronisation correcting it after
// a start, an administrator or a machine restored from a snapshot steps it. libfaketime (Debian's
// libfaketime, installed by tools/install-deps) is preloaded into the programs a test starts,
// with the monotonic clock left real; it reads the wall clock's offset from a file at every
// reading of the clock, so a program sees a step at its next reading and never sees the monotonic
// clock move. The kernel substitute's system time, the platform's wall clock and the C library's
// all read the stepped clock.
#include <chrono>
#include <string>

namespace TestSupport
{
// Where a table steps the clock to: an hour back, an hour forward, an hour before 1970, an hour
// past 2038-01-19 03:14:08 UTC (2^31 s after 1970, where a 32-bit time ends).
enum class WallClockStep
{
    HourBack,
    HourForward,
    Before1970,
    Past2038,
};
inline constexpr WallClockStep kWallClockSteps[] = {WallClockStep::HourBack, WallClockStep::HourForward,
                                                    WallClockStep::Before1970, WallClockStep::Past2038};
const char* NameOf(WallClockStep step);
// How far from the real wall clock the step puts it now.
std::chrono::seconds WallClockOffsetOf(WallClockStep step);

// The real wall clock beneath any step, in milliseconds since 1970 (straight from the kernel).
int64_t RealWallClockMilliseconds();

// Writes the offset the clock stands at, whole: renamed into place, so that no reading meets it
// half written.
void WriteWallClockOffset(const std::string& file, std::chrono::seconds offset);

// While it lives, the programs the test starts run on a clock that stands at the real time until
// its offset file is written (the file's path is in FAKETIME_TIMESTAMP_FILE of their
// environment).
class SteppedWallClock
{
public:
    // The offset file is made in `folder`.
    explicit SteppedWallClock(const std::string& folder);
    // Puts the test's environment back.
    ~SteppedWallClock();
    SteppedWallClock(const SteppedWallClock&) = delete;
    SteppedWallClock& operator=(const SteppedWallClock&) = delete;

    // The reason the clock cannot be stepped here ("" when it can): the library missing.
    static std::string Missing();

private:
    static constexpr size_t kVariableCount = 6;
    std::string mSaved[kVariableCount];
    bool mHad[kVariableCount] = {};
};
}
