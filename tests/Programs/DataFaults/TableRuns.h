#pragma once
// What the tables of data under faults share: a whole run's result, the calls a whole run makes,
// and which of them a table runs its fault at.
#include "tests/Programs/DataFaults/WritePaths.h"
#include "tests/support/IoFaults/IoFaults.h"

#include <cstdint>
#include <set>
#include <string>

namespace DataFaults
{
// What a whole run of the path (with `variant`) leaves, read in a machine root of its own.
std::string WholeRun(PreparedPaths& paths, int variant = 0);
// The calls of the kinds a whole run makes below its folder (IoFaultPlan's kinds).
uint64_t CallsOfAWholeRun(PreparedPaths& paths, const char* calls);

// One run of the path with the fault of `plan`, counted below the path's folder: the run, and the
// strike ("" when the run did not reach it).
struct FaultedRun
{
    TestSupport::ProgramResult Run;
    std::string Strike;
};
FaultedRun RunWithFault(WritePath& path, TestSupport::IoFaultPlan plan);
// A run without a fault, after whatever came before, ends whole.
void ExpectARunEndsWhole(WritePath& path, const std::string& whole);

// The calls (1 is the first) a table strikes at among `count`: all of up to 16; of more, the
// first 8 and 8 more chosen by the seed, or all when the variable `allVariable` is "1".
std::set<uint64_t> CallsToFail(uint64_t count, const std::string& seed, const char* allVariable);
// The variable's value, "1" when it is not set.
std::string SeedOf(const char* variable);
}
