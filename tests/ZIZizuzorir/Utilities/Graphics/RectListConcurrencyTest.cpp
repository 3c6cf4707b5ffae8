// Regions made, cut and dropped on several threads at once: every node comes from and returns
// to the one pool, under its lock.
#include "ZIZizuzorir/Utilities/Graphics/RectList.h"

#include "tests/ZIZizuzorir/Utilities/Graphics/RegionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace RegionTest;

TEST(RectListConcurrency, RegionsOnSeveralThreadsShareTheNodePool)
{
    uint32_t live = VX::RectNodePool::GetLiveCount();
    constexpr int kThreads = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 200; ++round)
            {
                // A grid of 10 × 20 cells, then a hole in every other row: enough nodes on
                // four threads together to run past the pool's 512 slots into the heap.
                VX::RectList region;
                for (int32_t y = 0; y < 20; ++y)
                    for (int32_t x = 0; x < 10; ++x)
                        region.AddRect(VX::EdgeRect{x * 4, y * 4, x * 4 + 3 + t % 2, y * 4 + 3});
                for (int32_t y = 0; y < 20; y += 2)
                    region.SubtractRect({0, y * 4 + 1, 40, y * 4 + 2});
                Pixels before = PixelsOf(region);
                VX::RectList copy;
                copy.AppendAll(region);
                copy.Optimize();
                if (PixelsOf(copy) != before || !IsDisjoint(copy))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(VX::RectNodePool::GetLiveCount(), live) << "every node returned";
    EXPECT_GT(VX::RectNodePool::GetPeakCount(), VX::RectNodePool::kCapacity) << "heap nodes were used too";
}
}
