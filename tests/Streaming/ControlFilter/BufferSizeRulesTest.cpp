// The legal buffer sizes between a layout's bounds: the nearest one, the larger on a tie.
#include "Streaming/ControlFilter/AsioStreamClient.h"

#include <gtest/gtest.h>

TEST(BufferSizeRules, NearestLegalSizeWithinTheBounds)
{
    const BufferSizeBounds steps{16, 2048, 16};
    const BufferSizeBounds powers{16, 2048, 0};
    const struct
    {
        const BufferSizeBounds& Bounds;
        ULONG Frames;
        ULONG Nearest;
        // clang-format off
    } cases[] = {
        {steps, 100, 96}, {steps, 104, 112}, {steps, 8, 16}, {steps, 4096, 2048}, {steps, 512, 512}, {powers, 100, 128}, {powers, 96, 128}, {powers, 95, 64}, {powers, 1500, 1024}, {{32, 16, 16}, 20, 0}, // no size fits between the bounds
        {{16, 0xFFFFFFF0, 0x80000000}, 0x90000000, 0},                                                                                                                                                     // the next step passes the top: it must not wrap
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(NearestSizeWithin(c.Bounds, c.Frames), c.Nearest) << c.Frames;
}
