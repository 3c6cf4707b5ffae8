// A test process ends soon after its cases even when its Xvfb does not end at the first SIGTERM:
// Xvfb loses one that lands while it is about to sleep, and an idle one has nothing to wake it
// for minutes. A stand-in Xvfb first on the PATH plays that server for a small test process.
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// A stand-in that reports display 99 where Xvfb reports its display, then runs until its
// SIGTERM handling lets it go (and in any case ends by itself after about three minutes, so that
// it is not left behind when a run of this test fails).
std::string StandInXvfb(const std::string& termHandling)
{
    return "#!/bin/bash\n"
           "while (($#)); do [[ $1 == -displayfd ]] && display=$2; shift; done\n" +
           termHandling +
           "\n"
           "echo 99 >&\"$display\"\n"
           "exec {display}>&-\n"
           "for ((i = 0; i < 4000; i++)); do sleep 0.05; done\n";
}

TEST(XvfbServerStop, AServerThatMissesSIGTERMDoesNotKeepTheTestProcessFromEnding)
{
    struct Case
    {
        const char* What;
        std::string TermHandling;
        bool Killed; // the process says that it had to kill its server
    } cases[] = {
        {"ignores the first SIGTERM", "trap 'trap - TERM' TERM", false},
        {"ignores every SIGTERM", "trap '' TERM", true},
    };
    const std::string folder = TestSupport::MachineRoot() + "/stand-in";
    std::filesystem::create_directories(folder);
    const std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        std::ofstream(folder + "/Xvfb") << StandInXvfb(c.TermHandling);
        std::filesystem::permissions(folder + "/Xvfb", std::filesystem::perms::owner_all);
        // Ended from outside only when it hangs, which no limit here may mistake for slowness.
        TestSupport::ProgramResult run =
            TestSupport::RunProgram("/usr/bin/env", {"PATH=" + folder + ":" + path, "/usr/bin/timeout", "-s", "KILL",
                                                     "120", TestSupport::BuiltFile("xvfb-stop-probe")});
        EXPECT_EQ(run.ExitCode, 0) << "the process did not end by itself\n" << run.Errors;
        EXPECT_EQ(run.Output, ":99\n") << "the stand-in served the process";
        EXPECT_EQ(run.Errors.find("did not end within") != std::string::npos, c.Killed) << run.Errors;
    }
}
}
