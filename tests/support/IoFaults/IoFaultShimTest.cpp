/*
 * Runs the small probe program under the fault shim and compares its printed lines, the files it
 * leaves and the shared counters with what each plan should cause. A test fills an IoFaultPlan,
 * and an InjectedIoFault built from it has to exist before the probe is started and for as long as
 * its counters are read. Faults are aimed at one folder, with a second one serving as the control.
 * The cases cover each kind of call, counting over several processes, and the kill and hold
 * actions.
 */
#include "tests/support/BuildPaths.h"
#include "tests/support/IoFaults/IoFaults.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace TestSupport;

namespace
{
class IoFaultShim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(mData);
        std::filesystem::create_directories(mElsewhere);
    }

    // Every kind of call once, on files below `folder`.
    static std::vector<std::string> EveryKind(const std::string& folder)
    {
        // The order matters: later steps use the file that earlier ones made, and the tests refer
        // to steps by their position. The mkstemp step also closes its file, so a run holds two
        // counted opens and two counted closes.
        return {"mkstemp:" + folder + "/tXXXXXX",
                "create:" + folder + "/a",
                "write:abcdef",
                "sync",
                "truncate:4",
                "close",
                "rename:" + folder + "/a:" + folder + "/b",
                "mkdir:" + folder + "/d",
                "unlink:" + folder + "/b"};
    }

    static ProgramResult Probe(const std::vector<std::string>& steps)
    {
        return RunProgram(BuiltFile("io-fault-probe"), steps);
    }

    static std::string Contents(const std::string& path)
    {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Sets the kinds, the number and the folder; tests add the action, error or stickiness they
    // need to the returned plan.
    IoFaultPlan Plan(const std::string& calls, uint64_t nth = 1) const
    {
        IoFaultPlan plan;
        plan.Calls = calls;
        plan.Nth = nth;
        plan.Under = mData;
        return plan;
    }

    const std::string mData = MachineRoot() + "/data";
    const std::string mElsewhere = MachineRoot() + "/elsewhere";
};

// Each kind strikes its own call alone, with the error asked for, and names it; the same calls
// outside the folder are neither counted nor failed.
TEST_F(IoFaultShim, EachKindFailsItsFirstCallBelowTheFolderAlone)
{
    // Lines of an undisturbed run, in step with EveryKind: index 2 is the write of "abcdef", hence
    // 6.
    const std::vector<std::string> clean = {"mkstemp 0", "create 0", "write 6", "sync 0",  "truncate 0",
                                            "close 0",   "rename 0", "mkdir 0", "unlink 0"};
    const struct
    {
        const char* Calls;
        size_t Step;
        const char* Function;
        // The number of the call to strike, 1 unless a row says otherwise.
        uint64_t Nth = 1;
    } rows[] = {{"open", 0, "mkostemps"},     {"write", 2, "write"},    {"sync", 3, "fsync"},
                {"truncate", 4, "ftruncate"}, {"close", 5, "close", 2}, // the first closes mkstemp's file
                {"rename", 6, "renameat2"},   {"mkdir", 7, "mkdirat"},  {"unlink", 8, "unlinkat"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Calls);
        // Files and the folder d left by the previous row would otherwise make mkdir fail for a
        // reason of their own.
        std::filesystem::remove_all(mData);
        std::filesystem::create_directories(mData);
        IoFaultPlan plan = Plan(row.Calls, row.Nth);
        plan.Error = "ENOSPC";
        InjectedIoFault fault(plan, MachineRoot());
        ProgramResult outside = Probe(EveryKind(mElsewhere));
        // Only the count matters here. This folder is not emptied between rows, so its mkdir fails
        // from the second row on.
        EXPECT_EQ(fault.Calls(), 0u) << outside.Output;
        ProgramResult run = Probe(EveryKind(mData));
        std::vector<std::string> expected = clean;
        // "truncate 0" gives the verb "truncate", and the line becomes "truncate failed: ..." with
        // the text for ENOSPC.
        const std::string verb = expected[row.Step].substr(0, expected[row.Step].find(' '));
        expected[row.Step] = verb + " failed: No space left on device";
        if (row.Step == 6) // the rename failed: there is no b to unlink
            expected[8] = "unlink failed: No such file or directory";
        std::string lines;
        for (const std::string& line : expected)
            lines += line + "\n";
        EXPECT_EQ(run.Output, lines);
        // The recorded function is the one that judged the call, so the probe's rename appears as
        // renameat2 and its mkdir as mkdirat.
        EXPECT_NE(fault.Strike().find(std::string(row.Function) + " on " + mData + "/"), std::string::npos)
            << fault.Strike();
    }
}

// The count runs over every process of the run; a write cut short leaves half its bytes, and a
// sticky fault fails the rest, with the kinds named beside it.
TEST_F(IoFaultShim, CountsAcrossProcessesAndCutsWritesShort)
{
    // The first probe's writes are calls 1 and 2, and its truncate passes because nothing has
    // struck yet. In the second, "abcdef" is call 3 and is cut to 3 bytes, and "gh" is call 4 and
    // fails because the plan is sticky.
    IoFaultPlan plan = Plan("write", 3);
    plan.Partial = true;
    plan.Sticky = true;
    plan.Also = "truncate";
    InjectedIoFault fault(plan, MachineRoot());
    EXPECT_EQ(Probe({"create:" + mData + "/one", "write:ab", "write:cd", "truncate:1", "close"}).Output,
              "create 0\nwrite 2\nwrite 2\ntruncate 0\nclose 0\n");
    EXPECT_EQ(Probe({"create:" + mData + "/two", "write:abcdef", "write:gh", "truncate:0", "close"}).Output,
              "create 0\nwrite 3\nwrite failed: Input/output error\ntruncate failed: Input/output error\nclose 0\n");
    // The failed truncate to 0 had no effect, so the half that was written is still there.
    EXPECT_EQ(Contents(mData + "/two"), "abc");
    // Four writes; the truncate that failed through Also was not counted.
    EXPECT_EQ(fault.Calls(), 4u);
}

// A kill comes before the call, a hold waits before it until the test lets it go.
TEST_F(IoFaultShim, KillsOrHoldsBeforeTheCall)
{
    const std::vector<std::string> steps = {"create:" + mData + "/a", "write:new", "close",
                                            "rename:" + mData + "/a:" + mData + "/b"};
    std::filesystem::remove(mData + "/b");
    {
        // The inner scope ends the kill's fault before the one for the hold is set up.
        IoFaultPlan plan = Plan("rename");
        plan.Action = "kill";
        InjectedIoFault fault(plan, MachineRoot());
        ChildProcess child(BuiltFile("io-fault-probe"), steps);
        EXPECT_EQ(child.WaitForExit(60'000), std::optional<int>(-1));
        EXPECT_TRUE(fault.Struck());
        // The file is still under its old name, which shows that the process died before the
        // rename was made.
        EXPECT_TRUE(std::filesystem::exists(mData + "/a"));
        EXPECT_FALSE(std::filesystem::exists(mData + "/b"));
    }
    IoFaultPlan plan = Plan("rename");
    plan.Action = "hold";
    InjectedIoFault fault(plan, MachineRoot());
    ChildProcess child(BuiltFile("io-fault-probe"), steps);
    // Polls with a limit, so that a probe that never reaches its rename fails the test instead of
    // hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fault.Holding() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fault.Holding()) << "the probe never reached its rename";
    // Has to be checked before Release, after which the rename may happen at any moment.
    EXPECT_FALSE(std::filesystem::exists(mData + "/b"));
    fault.Release();
    EXPECT_EQ(child.WaitForExit(60'000), std::optional<int>(0));
    EXPECT_TRUE(std::filesystem::exists(mData + "/b"));
}
}
