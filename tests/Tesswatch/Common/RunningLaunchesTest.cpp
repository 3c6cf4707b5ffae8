// Programs started for a key: one at a time, and not again and again when each run brings back
// what starts it.
#include "Tesswatch/Common/RunningLaunches.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Claim = RunningLaunches::Claim;

TEST(RunningLaunches, AKeyWhoseRunsKeepBringingTheirTriggerBackStartsNoMoreUntilItIsQuiet)
{
    RunningLaunches launches(std::chrono::milliseconds(200));
    const std::u16string device = u"usb#vid_1a2b&pid_00c4#p1";
    EXPECT_EQ(launches.Take(device), Claim::Claimed);
    EXPECT_EQ(launches.Take(device), Claim::Running) << "one at a time";
    EXPECT_EQ(launches.Take(u"another device"), Claim::Claimed) << "each key its own";
    launches.Release(device);
    // Each run triggered again at once, as a replacer whose manifest puts the device back on the
    // generic driver.
    for (int run = 2; run <= RunningLaunches::kMostRepeats; ++run)
    {
        EXPECT_EQ(launches.Take(device), Claim::Claimed) << run;
        launches.Release(device);
    }
    EXPECT_EQ(launches.Take(device), Claim::Repeating);
    EXPECT_EQ(launches.Take(device), Claim::Repeating) << "however often the trigger comes";
    // Quiet for the window: a trigger then is a new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(launches.Take(device), Claim::Claimed);
}
}
