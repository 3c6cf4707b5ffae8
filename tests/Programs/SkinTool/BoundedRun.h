#pragma once
// Runs tolvar-skin with its address space limited (`prlimit --as`), so that input that would
// take gigabytes shows as a failed allocation, which the tool must turn into an error, not an
// abort; and killed after 300 s, so that input that hangs it (a FIFO read) shows as a signal
// instead of holding up the test. Sanitizer builds, whose shadow memory reserves terabytes of address space, run it
// unlimited: their tool still has to end with the error, only no limit proves the memory.
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"

#include <cstdint>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIN_TOOL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SKIN_TOOL_TEST_SANITIZED 1
#endif
#endif

namespace SkinToolTest
{
// Far below the gigabytes the faults took, far above the tool's own needs (64 MiB suffice).
constexpr uint64_t kToolMemoryLimit = uint64_t{256} << 20;

inline TestSupport::ProgramResult RunSkinToolWithinMemoryLimit(const std::vector<std::string>& arguments)
{
    std::vector<std::string> limited = {"--signal=KILL", "300"};
#ifndef SKIN_TOOL_TEST_SANITIZED
    for (const std::string& argument :
         {std::string("/usr/bin/prlimit"), "--as=" + std::to_string(kToolMemoryLimit), std::string("--")})
        limited.push_back(argument);
#endif
    limited.push_back(TestSupport::BuiltFile("tolvar-skin"));
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    return TestSupport::RunProgram("/usr/bin/timeout", limited);
}
}
