#include "tests/support/OwnProcess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace TestSupport
{
namespace
{
// In the new process, where GoogleTest prints nothing of the case: its failures are gathered
// and written to the error output, which the waiting case shows.
[[noreturn]] void RunAndExit(const std::function<void()>& body)
{
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter gather(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    bool failed = false;
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed())
        {
            std::cerr << results.GetTestPartResult(i) << '\n';
            failed = true;
        }
    std::cerr.flush();
    std::_Exit(failed ? 1 : 0);
}
}

void InProcessOfItsOwn(const std::function<void()>& body)
{
    EXPECT_EXIT(RunAndExit(body), testing::ExitedWithCode(0), "") << "the case failed in its own process";
}
}
