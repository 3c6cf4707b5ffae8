// Two writers of one folder or store at once: each one's exit status is true, and afterwards the
// data is as one whole run of a writer that succeeded leaves it (as it was when both failed),
// never a mix. First one is held inside its write (between its first renames, or at its first
// write where it renames nothing) while the other runs: the other waits or is refused, naming the
// holder where the writer locks; then both are let go at the same moment, a few rounds.
#include "tests/Programs/DataFaults/TableRuns.h"
#include "tests/support/IoFaults/IoFaults.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
using namespace DataFaults;
using TestSupport::ProgramResult;

constexpr int kRaces = 4;

struct Writers
{
    const char* Name;
    // The call the first writer is held at: the Nth of the kind.
    const char* HeldAt;
    uint64_t HeldAtNth;
    // Whether a writer refused while the other writes names it ("... (process N)").
    bool NamesTheHolder;
};

// The data after two runs that ended as they did.
void ExpectOneWholeRun(const std::string& observed, const std::string& old, const std::string wholes[2],
                       const ProgramResult runs[2])
{
    const bool ended[2] = {runs[0].ExitCode == 0, runs[1].ExitCode == 0};
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(ended[i] || !(runs[i].Output + runs[i].Errors).empty()) << "a failure says why";
    const bool fromAWriterThatEnded = (ended[0] && observed == wholes[0]) || (ended[1] && observed == wholes[1]);
    EXPECT_TRUE(fromAWriterThatEnded || (!ended[0] && !ended[1] && observed == old))
        << "exits " << runs[0].ExitCode << " and " << runs[1].ExitCode << "\n"
        << runs[0].Errors << runs[1].Errors << "the data:\n"
        << observed;
}

void RunTwoWritersTable(const Writers& writers)
{
    PreparedPaths paths(WritePathNamed(writers.Name));
    const std::string wholes[2] = {WholeRun(paths, 0), WholeRun(paths, 1)};
    {
        SCOPED_TRACE("one held inside its write");
        TestSupport::CaseMachineRoot root;
        auto path = paths.In(root.Path());
        const std::string old = path->Observe();
        TestSupport::IoFaultPlan plan;
        plan.Calls = writers.HeldAt;
        plan.Nth = writers.HeldAtNth;
        plan.Under = path->Folder();
        plan.Action = "hold";
        ProgramResult runs[2];
        {
            TestSupport::InjectedIoFault hold(plan, TestSupport::MachineRoot());
            auto first = std::async(std::launch::async, [&] { return path->Run(0); });
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!hold.Holding() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(hold.Holding()) << "the first writer never reached its " << writers.HeldAt;
            // The second may wait for the first: it is let go after a while.
            auto second = std::async(std::launch::async, [&] { return path->Run(1); });
            if (second.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
                hold.Release();
            runs[1] = second.get();
            hold.Release();
            runs[0] = first.get();
            const std::string holder = hold.Strike().substr(hold.Strike().rfind("process "));
            EXPECT_TRUE(!writers.NamesTheHolder || runs[1].ExitCode == 0 ||
                        runs[1].Errors.find(holder) != std::string::npos)
                << runs[1].Errors << " does not name " << holder;
        }
        ExpectOneWholeRun(path->Observe(), old, wholes, runs);
    }
    for (int race = 0; race < kRaces && !testing::Test::HasFailure(); ++race)
    {
        SCOPED_TRACE("both at once, round " + std::to_string(race));
        TestSupport::CaseMachineRoot root;
        auto path = paths.In(root.Path());
        const std::string old = path->Observe();
        std::promise<void> go;
        std::shared_future<void> started(go.get_future());
        auto first = std::async(std::launch::async, [&] { return started.wait(), path->Run(0); });
        auto second = std::async(std::launch::async, [&] { return started.wait(), path->Run(1); });
        go.set_value();
        const ProgramResult runs[2] = {first.get(), second.get()};
        ExpectOneWholeRun(path->Observe(), old, wholes, runs);
    }
}

TEST(TwoWritersTable, RegistryValue)
{
    RunTwoWritersTable({"registry value", "write", 1, false});
}

TEST(TwoWritersTable, SettingsDocument)
{
    RunTwoWritersTable({"settings document", "rename", 1, false});
}

TEST(TwoWritersTable, SkinSave)
{
    RunTwoWritersTable({"skin save", "rename", 2, true});
}

TEST(TwoWritersTable, SkinGenerator)
{
    RunTwoWritersTable({"skin generator", "rename", 2, true});
}
}
