/*
 * Runs a write path in a fresh machine root, whole or with a fault injected, and picks the calls
 * to strike. A table first takes the whole run's result and its call count, then turns that count
 * into call numbers and compares each faulted run with the whole one.
 */
#include "tests/Programs/DataFaults/TableRuns.h"

#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace DataFaults
{
namespace
{
constexpr uint64_t kAllUpTo = 16;
constexpr uint64_t kFirst = 8;
constexpr uint64_t kSampled = 8;
}

std::string WholeRun(PreparedPaths& paths, int variant)
{
    TestSupport::CaseMachineRoot root;
    auto path = paths.In(root.Path());
    const TestSupport::ProgramResult run = path->Run(variant);
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    return path->Observe();
}

uint64_t CallsOfAWholeRun(PreparedPaths& paths, const char* calls)
{
    TestSupport::CaseMachineRoot root;
    auto path = paths.In(root.Path());
    TestSupport::IoFaultPlan plan;
    plan.Calls = calls;
    // No run gets this far, so the plan strikes nothing and only counts. It starts after the path
    // is prepared, leaving the preparation's calls out.
    plan.Nth = UINT64_MAX;
    plan.Under = path->Folder();
    TestSupport::InjectedIoFault counting(plan, TestSupport::MachineRoot());
    EXPECT_EQ(path->Run().ExitCode, 0);
    return counting.Calls();
}

FaultedRun RunWithFault(WritePath& path, TestSupport::IoFaultPlan plan)
{
    // Replaces whatever folder the caller's plan named.
    plan.Under = path.Folder();
    TestSupport::InjectedIoFault fault(plan, TestSupport::MachineRoot());
    FaultedRun faulted;
    faulted.Run = path.Run();
    faulted.Strike = fault.Strike();
    return faulted;
}

void ExpectARunEndsWhole(WritePath& path, const std::string& whole)
{
    // Runs on what the fault left, with no fresh preparation.
    const TestSupport::ProgramResult again = path.Run();
    EXPECT_EQ(again.ExitCode, 0) << again.Output << again.Errors;
    EXPECT_EQ(path.Observe(), whole) << "the run after the fault ends whole";
}

std::set<uint64_t> CallsToFail(uint64_t count, const std::string& seed, const char* allVariable)
{
    const char* all = std::getenv(allVariable);
    std::set<uint64_t> chosen;
    const bool every = count <= kAllUpTo || (all && std::string(all) == "1");
    for (uint64_t nth = 1; nth <= (every ? count : kFirst); ++nth)
        chosen.insert(nth);
    std::seed_seq sequence(seed.begin(), seed.end());
    std::mt19937_64 random(sequence);
    // The set drops repeated draws, so this loops until enough differ: a count of 20 gives 1 to 8
    // and eight of 9 to 20.
    while (chosen.size() < std::min(count, kFirst + kSampled))
        chosen.insert(std::uniform_int_distribution<uint64_t>(kFirst + 1, count)(random));
    return chosen;
}

std::string SeedOf(const char* variable)
{
    const char* seed = std::getenv(variable);
    return seed ? seed : "1";
}
}
