/*
 * Runs three threads that format narrow and wide text at the same time and counts the results that
 * differ from what each thread expected.
 */
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Format shares one buffer per character type between all threads; each caller must still get
// its own text.
TEST(StringFormatConcurrencyTest, ThreadsFormattingAtOnceGetTheirOwnText)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 300; ++i)
            {
                VX::StringA narrow = VX::StringA::Format("%d-%d", t, i);
                // Built without Format, so the expected text does not pass through the shared
                // buffer under test.
                VX::StringA expected = VX::StringA::FromInt(t) + VX::StringA("-") + VX::StringA::FromInt(i);
                VX::StringW wide = VX::StringW::Format(u"%d", t * 1000 + i);
                if (narrow != expected || wide != VX::StringW::FromInt(t * 1000 + i))
                    ++wrong;
            }
        });
    }
    // Joining first makes the count final and keeps `wrong` alive for the threads that refer to
    // it.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
}
