// The wall clock stepped in the middle of every bounded wait and before every stamp: an hour back,
// an hour forward, to before 1970 and past 2038. Every wait keeps its length on the monotonic
// clock, and every stamp reads the stepped clock, in its one form.
#include "tests/support/BuildPaths.h"
#include "tests/support/ClockStep/SteppedWallClock.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace
{
using namespace TestSupport;

// What the program waited and stamped, by name.
struct ProbeReport
{
    std::map<std::string, long long> WaitedMs;
    std::map<std::string, std::string> Stamps;
    std::map<std::string, long long> FileTimes;
};

ProbeReport Parse(const std::string& output)
{
    ProbeReport report;
    std::istringstream lines(output);
    for (std::string kind, name, value; lines >> kind >> name >> value;)
        if (kind == "wait")
            report.WaitedMs[name] = std::stoll(value);
        else if (kind == "stamp")
            report.Stamps[name] = value;
        else if (kind == "filetime")
            report.FileTimes[name] = std::stoll(value);
    return report;
}

// Milliseconds since 1970 of a stamp in the event log's form; false when it is not in that form.
bool MillisecondsOf(const std::string& stamp, long long* milliseconds)
{
    static const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    if (!std::regex_match(stamp, form))
        return false;
    std::tm parts{};
    int millisecondsPart = 0;
    std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                &parts.tm_min, &parts.tm_sec, &millisecondsPart);
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    *milliseconds = static_cast<long long>(timegm(&parts)) * 1000 + millisecondsPart;
    return true;
}

// 100 ns units since 1601 to milliseconds since 1970, floored.
long long MillisecondsOfFileTime(long long units)
{
    const long long since1970 = units - 116'444'736'000'000'000LL;
    return since1970 / 10'000 - (since1970 % 10'000 < 0 ? 1 : 0);
}

const char* const kWaits[] = {"WaitForSingleObject", "Sleep", "KeWaitForSingleObject", "KeDelayExecutionThread",
                              "KeSetTimer"};
const char* const kStamps[] = {"EventLog", "GetLocalTime"};
const char* const kFileTimes[] = {"KeQuerySystemTime", "WallClockFileTime"};
// Each wait is of 1 s: a clock that stays in whole milliseconds may round its start up by one,
// and a step forward would end it at once.
constexpr long long kWaitedAtLeastMs = 990;
// How far a stamp may lie from the stepped clock: the program's run under load, far below any step.
constexpr long long kStampSlackMs = 120'000;
}

TEST(ClockStepTable, EveryWaitKeepsItsLengthAndEveryStampReadsTheSteppedClockInItsForm)
{
    ASSERT_EQ(SteppedWallClock::Missing(), "");
    for (WallClockStep step : kWallClockSteps)
    {
        SCOPED_TRACE(NameOf(step));
        ProgramResult result;
        const std::chrono::seconds offset = WallClockOffsetOf(step);
        {
            SteppedWallClock clock(MachineRoot());
            result = RunProgram(BuiltFile("clock-step-probe"), {std::to_string(offset.count())});
        }
        const long long steppedNow = RealWallClockMilliseconds() + offset.count() * 1000;
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        const ProbeReport report = Parse(result.Output);
        for (const char* wait : kWaits)
        {
            ASSERT_EQ(report.WaitedMs.count(wait), 1u) << wait << " not reported:\n" << result.Output;
            EXPECT_GE(report.WaitedMs.at(wait), kWaitedAtLeastMs) << wait << " ended early: the step moved it";
        }
        for (const char* stamp : kStamps)
        {
            ASSERT_EQ(report.Stamps.count(stamp), 1u) << stamp << " not reported:\n" << result.Output;
            long long milliseconds = 0;
            ASSERT_TRUE(MillisecondsOf(report.Stamps.at(stamp), &milliseconds))
                << stamp << " in a broken form: " << report.Stamps.at(stamp);
            EXPECT_NEAR(milliseconds, steppedNow, kStampSlackMs) << stamp << " " << report.Stamps.at(stamp);
        }
        for (const char* stamp : kFileTimes)
        {
            ASSERT_EQ(report.FileTimes.count(stamp), 1u) << stamp << " not reported:\n" << result.Output;
            EXPECT_NEAR(MillisecondsOfFileTime(report.FileTimes.at(stamp)), steppedNow, kStampSlackMs) << stamp;
        }
    }
}
