/*
 * Pins the number rules that rectangles and points rely on: rounding to pixels, limits at the ends
 * of the integer range, and what counts as empty or overlapping. One rectangle type stores a
 * corner and extents, the other stores its four edges.
 */
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using VX::RectT;

TEST(Geometry, FloatingValuesRoundHalfAwayFromZeroWithinThe32BitRange)
{
    const struct
    {
        double Value;
        int32_t Pixel;
    } cases[] = {
        {0.0, 0},
        {0.49, 0},
        {0.5, 1},
        {1.5, 2},
        {-0.5, -1},
        {-1.5, -2},
        {-0.49, 0},
        {2.4999, 2},
        {2147483646.6, 2147483647},
        {2147483647.0, 2147483647},
        {1e300, 2147483647},
        {-2147483648.0, -2147483648},
        {-2147483648.4, -2147483648},
        {-1e300, -2147483648},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(VX::RoundToPixel(c.Value), c.Pixel) << c.Value;
        // The expected y comes from RoundToPixel, because negating the pixel would overflow for
        // -2147483648; its opposite is limited to 2147483647.
        EXPECT_EQ((VX::PointT<double>{c.Value, -c.Value}.Round()),
                  (VX::PointT<int32_t>{c.Pixel, VX::RoundToPixel(-c.Value)}));
    }
    // Position and extents are rounded separately, so the far edge is not itself rounded.
    EXPECT_EQ((RectT<double>{0.5, -0.5, 10.49, 3e10}.Round()), (RectT<int32_t>{1, -1, 10, 2147483647}));
    EXPECT_EQ((RectT<float>{1.5f, 2.5f, -3.5f, 0.f}.Round()), (RectT<int32_t>{2, 3, -4, 0}));
}

TEST(Geometry, IntegersBecomeDoublesWithinTwoToThe52)
{
    // The smallest value is written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ((RectT<int32_t>{-5, 7, 2147483647, -2147483647 - 1}.ToDouble()),
              (RectT<double>{-5, 7, 2147483647.0, -2147483648.0}));
    EXPECT_EQ(VX::ToLimitedDouble(int64_t{1} << 60), 4503599627370496.0);
    EXPECT_EQ(VX::ToLimitedDouble(-(int64_t{1} << 60)), -4503599627370496.0);
}

TEST(Geometry, RoundOutSnapsEdgesDownWithATolerance)
{
    // The nearest double below 3.
    const double justBelowThree = 3.0 - 3.0 * std::ldexp(1.0, -53);
    // Both edges are snapped and the extent is taken between them: 0.2 + 2.5 = 2.7 snaps to 2, so
    // the width is 2. With negative extents, 5 and -2 span 3 to 5.
    const struct
    {
        RectT<double> In, Out;
        const char* Name;
    } cases[] = {
        {{0.2, 0.7, 2.5, 1.0}, {0, 0, 2, 1}, "edges snapped down"},
        {{justBelowThree, 0, 1, 1}, {3, 0, 1, 1}, "a rounding error below a pixel counts as on it"},
        {{2.9, 0, 1, 1}, {2, 0, 1, 1}, "a real fraction does not"},
        {{5, 6, -2, -3}, {3, 3, 2, 3}, "negative extents turned round"},
        {{-1.5, -0.25, 1, 1}, {-2, -1, 1, 1}, "negative edges"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.In.RoundOut(), c.Out) << c.Name;
}

TEST(Geometry, ExtentsOfAtMostTwoToTheMinus52AreEmpty)
{
    const double tiny = std::ldexp(1.0, -52);
    EXPECT_TRUE((RectT<double>{0, 0, tiny, 5}.IsEmpty()));
    EXPECT_TRUE((RectT<double>{0, 0, 5, -1}.IsEmpty()));
    EXPECT_FALSE((RectT<double>{0, 0, 2 * tiny, 2 * tiny}.IsEmpty()));
    EXPECT_TRUE((RectT<int32_t>{3, 3, 0, 4}.IsEmpty()));
    // The third number is the right edge, not a width.
    EXPECT_TRUE((VX::EdgeRect{5, 0, 5, 10}.IsEmpty()));
    EXPECT_FALSE((VX::EdgeRect{5, 0, 6, 10}.IsEmpty()));
}

TEST(Geometry, TouchingEdgesDoNotOverlap)
{
    VX::EdgeRect a{0, 0, 10, 10};
    EXPECT_TRUE(a.Overlaps({9, 9, 20, 20}));
    EXPECT_TRUE(a.Overlaps({-5, -5, 1, 1}));
    EXPECT_TRUE(a.Overlaps({2, 2, 3, 3}));
    // A strip crossing the whole square: neither rectangle has a corner inside the other, so
    // testing corners would miss it.
    EXPECT_TRUE(a.Overlaps({-5, 2, 15, 3}));
    EXPECT_FALSE(a.Overlaps({10, 0, 20, 10}));
    EXPECT_FALSE(a.Overlaps({0, 10, 10, 20}));
    EXPECT_FALSE(a.Overlaps({-5, 0, 0, 10}));
}
}
