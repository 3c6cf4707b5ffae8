// Each multi-file commit killed (SIGKILL) before one of its calls below the folder it writes, a
// moment between any two of its steps: once the next run has started (a load, which finishes or
// puts back a commit cut short), the folder holds all the old files or all the new ones, nothing
// left beside them, and a run after the kill ends whole. CTest kills before each of the first 8
// calls and 8 more chosen by TOLVAR_KILL_TABLE_SEED (1 by default); TOLVAR_KILL_TABLE_ALL=1 kills
// before every call in turn.
#include "tests/Programs/DataFaults/TableRuns.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

namespace
{
using namespace DataFaults;

void RunKillTable(const std::string& name)
{
    PreparedPaths paths(WritePathNamed(name));
    const std::string whole = WholeRun(paths);
    const uint64_t count = CallsOfAWholeRun(paths, "any");
    const std::string seed = SeedOf("TOLVAR_KILL_TABLE_SEED");
    SCOPED_TRACE(std::to_string(count) + " calls in a whole run, seed " + seed);
    for (uint64_t nth : CallsToFail(count, seed + name, "TOLVAR_KILL_TABLE_ALL"))
    {
        SCOPED_TRACE("killed before call " + std::to_string(nth));
        TestSupport::CaseMachineRoot root;
        auto path = paths.In(root.Path());
        const std::string old = path->Observe();
        TestSupport::IoFaultPlan plan;
        plan.Calls = "any";
        plan.Nth = nth;
        plan.Action = "kill";
        const auto [run, strike] = RunWithFault(*path, plan);
        SCOPED_TRACE("before " + strike);
        EXPECT_EQ(run.ExitCode, -1) << "the run was killed\n" << run.Output << run.Errors;
        const std::string observed = path->Observe();
        EXPECT_TRUE(observed == old || observed == whole) << "was:\n" << old << "\nis:\n" << observed;
        ExpectARunEndsWhole(*path, whole);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(KillTable, SkinSave)
{
    RunKillTable("skin save");
}

TEST(KillTable, SkinGenerator)
{
    RunKillTable("skin generator");
}
}
