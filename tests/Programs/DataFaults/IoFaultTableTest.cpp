// Each program's main write path with its Nth write, sync, rename, open or close failing (EIO and
// ENOSPC): the run's exit status and words are true, what it keeps afterwards is as it was or as
// a whole run leaves it (never a mix), and a run without the fault ends whole. N runs through
// every call the path makes of the kind; of a kind it calls more than 16 times (the registry
// store's page writes) CTest fails the first 8 and 8 more chosen by TOLVAR_IO_FAULT_TABLE_SEED (1
// by default), and TOLVAR_IO_FAULT_TABLE_ALL=1 fails every one.
#include "tests/Programs/DataFaults/TableRuns.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace DataFaults;

void RunIoFaultTable(const std::string& name)
{
    const WritePathRow& row = WritePathNamed(name);
    if (row.RootOnly && geteuid() != 0)
        GTEST_SKIP() << "runs as root only";
    PreparedPaths paths(row);
    const std::string whole = WholeRun(paths);
    const std::string seed = SeedOf("TOLVAR_IO_FAULT_TABLE_SEED");
    for (const char* calls : {"write", "sync", "rename", "open", "close"})
    {
        const uint64_t count = CallsOfAWholeRun(paths, calls);
        SCOPED_TRACE(std::string(calls) + ": " + std::to_string(count) + " in a whole run, seed " + seed);
        for (uint64_t nth : CallsToFail(count, seed + name + calls, "TOLVAR_IO_FAULT_TABLE_ALL"))
            // Both errors at the first call, then each in turn.
            for (const char* error : {"EIO", "ENOSPC"})
            {
                if (nth > 1 && (error == std::string("EIO")) != (nth % 2 == 1))
                    continue;
                SCOPED_TRACE(std::string(calls) + " " + std::to_string(nth) + " failing with " + error);
                TestSupport::CaseMachineRoot root;
                auto path = paths.In(root.Path());
                const std::string old = path->Observe();
                TestSupport::IoFaultPlan plan;
                plan.Calls = calls;
                plan.Nth = nth;
                plan.Error = error;
                const auto [run, strike] = RunWithFault(*path, plan);
                SCOPED_TRACE("the fault: " + (strike.empty() ? "not reached" : strike) + "\nthe run: exit " +
                             std::to_string(run.ExitCode) + "\n" + run.Output + run.Errors);
                const std::string observed = path->Observe();
                if (run.ExitCode == 0)
                    EXPECT_EQ(observed, whole) << "a run that ends well leaves the data whole";
                else
                {
                    EXPECT_FALSE(strike.empty()) << "a failure without a fault";
                    EXPECT_FALSE((run.Output + run.Errors).empty()) << "a failure says why";
                    EXPECT_TRUE(observed == old || path->LeavesPartTold(observed, old, whole, run))
                        << "a failed run leaves the data as it was\nwas:\n"
                        << old << "\nis:\n"
                        << observed;
                }
                ExpectARunEndsWhole(*path, whole);
                if (testing::Test::HasFailure())
                    return;
            }
    }
}

TEST(IoFaultTable, RegistryValue)
{
    RunIoFaultTable("registry value");
}

TEST(IoFaultTable, SettingsDocument)
{
    RunIoFaultTable("settings document");
}

TEST(IoFaultTable, SkinSave)
{
    RunIoFaultTable("skin save");
}

TEST(IoFaultTable, SkinGenerator)
{
    RunIoFaultTable("skin generator");
}

TEST(IoFaultTable, ReplacerManifest)
{
    RunIoFaultTable("replacer manifest");
}

TEST(IoFaultTable, ReplacerNotBound)
{
    RunIoFaultTable("replacer not-bound");
}

TEST(IoFaultTable, Installation)
{
    RunIoFaultTable("installation");
}

TEST(IoFaultTable, Uninstallation)
{
    RunIoFaultTable("uninstallation");
}
}
