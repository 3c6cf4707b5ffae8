// The record pools are shared by every thread that posts a control's notifications.
#include "ZIZizuzorir/ControlBase/ControlRecords.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Each round's records are released at its end, so four threads take from and return to the pools
// at once. Reading the values back would show a record handed to two threads.
TEST(ControlRecordPools, ServeSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int32_t i = 0; i < 2000; ++i)
            {
                auto value = VX::LValueParam::Create(i, -i);
                auto button = VX::LMouseButtonParam::Create(1, {i, i}, 0, 0, 0, 0);
                auto conditions = VX::LConditionsParam::Create(0, uint32_t(i), {});
                // A failed ASSERT returns from the lambda only, so the thread ends and can still
                // be joined.
                ASSERT_TRUE(value && button && conditions);
                ASSERT_EQ(value->mappedValue, -i);
                ASSERT_EQ(button->x, i);
                ASSERT_EQ(conditions->current, uint32_t(i));
            }
        });
    for (auto& thread : threads)
        thread.join();
}
