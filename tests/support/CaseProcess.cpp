/*
 * Prints the failed checks of the running test and ends the process with a matching exit code.
 */
#include "tests/support/CaseProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace TestSupport
{
void ExitWithTheCaseResult()
{
    // The current test is null outside a test body, so call this only from within one.
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i)
    {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "(unknown file)",
                         part.line_number(), part.message());
    }
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}
}
