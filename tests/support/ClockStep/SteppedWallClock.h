#pragma once
// The machine's wall clock stepped while programs run, as time synchronisation correcting it after
// a start, an administrator or a machine restored from a snapshot steps it. libfaketime (Debian's
// libfaketime, installed by tools/install-deps) is preloaded with the monotonic clock left real;
// it reads the wall clock's offset from a file of this object's at every reading, so every process
// that runs with it sees a step at its next reading of the clock, and none sees the monotonic
// clock move. Programs the test starts while the object lives run with it (its variables in the
// test's environment, which they inherit); the test's own process does when it was started with
// the library preloaded (kWallClockStepsEnvironment of tests/support/ClockStep/CMakeLists.txt).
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

class SteppedWallClock
{
public:
    // At the real time to begin with; the offset file is made in `folder`.
    explicit SteppedWallClock(const std::string& folder);
    // Puts the test's environment back. The programs still running keep the clock as it was last
    // stepped: the file stays until the folder goes.
    ~SteppedWallClock();
    SteppedWallClock(const SteppedWallClock&) = delete;
    SteppedWallClock& operator=(const SteppedWallClock&) = delete;

    // Whether this process reads the stepped clock: libfaketime was preloaded into it.
    static bool CoversThisProcess();
    // The reason a table cannot run here ("" when it can): the library missing.
    static std::string Missing();

    void Step(WallClockStep step);
    // The wall clock `offset` away from the real time.
    void SetOffset(std::chrono::seconds offset);
    // The real wall clock beneath the steps.
    static std::chrono::system_clock::time_point RealNow();

private:
    std::string mFile;
    std::string mSaved[4];
    bool mHad[4] = {};
};
}
