#pragma once
// Runs tolvar-skin with its address space limited (`prlimit --as`), so that input that would
// take gigabytes shows as a failed allocation, which the tool must turn into an error, not an
// abort (unlimited in a sanitizer build); and killed after 300 s, so that input that hangs it (a
// FIFO read) shows as a signal instead of holding up the test.
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SkinToolTest
{
// Far below the gigabytes the faults took, far above the tool's own needs (64 MiB suffice).
constexpr uint64_t kToolMemoryLimit = uint64_t{256} << 20;

inline TestSupport::ProgramResult RunSkinToolWithinMemoryLimit(const std::vector<std::string>& arguments)
{
    std::vector<std::string> limited = {"--signal=KILL", "300"};
    for (const std::string& argument : TestSupport::WithinAddressSpace(kToolMemoryLimit))
        limited.push_back(argument);
    limited.push_back(TestSupport::BuiltFile("tolvar-skin"));
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    return TestSupport::RunProgram("/usr/bin/timeout", limited);
}
}
