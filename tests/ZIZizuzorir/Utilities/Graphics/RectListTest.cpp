/*
 * Checks the region type in two ways: small cases with results worked out by hand, then random
 * regions compared pixel by pixel with the same operation on a plain set. A region is built by
 * AddRect, changed by an operation and read back through Rects, PixelsOf and IsDisjoint. Comparing
 * pixels leaves the cutting free, so exact rectangles are expected only where shape or order is
 * part of the result. Node counts are read as differences, because the pool is shared.
 */
#include "ZIZizuzorir/Utilities/Graphics/RectList.h"

#include "tests/ZIZizuzorir/Utilities/Graphics/RegionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
using namespace RegionTest;
using VX::EdgeRect;
using VX::RectList;

// Adds in the order written, so where two rectangles overlap the later one stays whole and the
// earlier one is cut.
RectList Region(std::initializer_list<EdgeRect> rects)
{
    RectList list;
    for (const EdgeRect& rect : rects)
        list.AddRect(rect);
    return list;
}

TEST(RectList, AddingCutsTheNewRectangleOutOfTheListedOnes)
{
    // The shared corner is 5 × 5, so 100 + 100 - 25 = 175 pixels. What is left of the first
    // rectangle is an L, which takes two rectangles; with the new one that makes three.
    RectList list = Region({{0, 0, 10, 10}, {5, 5, 15, 15}});
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(PixelsOf(list).size(), 175u);
    EXPECT_EQ(list.GetHead()->rect, (EdgeRect{5, 5, 15, 15})) << "the new rectangle whole, at the head";
    EXPECT_TRUE(IsDisjoint(list));

    list.AddRect(EdgeRect{3, 3, 3, 20});
    list.AddRect(EdgeRect{3, 3, 20, 2});
    EXPECT_EQ(list.GetCount(), 3u) << "empty rectangles change nothing";

    // This type holds x, y, width and height, so the edges are -0.5, 0.4, 2.0 and 1.9, which round
    // to -1, 0, 2 and 2.
    list.AddRect(VX::RectT<double>{-0.5, 0.4, 2.5, 1.5});
    EXPECT_EQ(list.GetHead()->rect, (EdgeRect{-1, 0, 2, 2})) << "doubles rounded half away from zero";
}

TEST(RectList, SubtractingLeavesThePiecesAround)
{
    RectList whole = Region({{0, 0, 10, 10}});
    whole.SubtractRect({-5, -5, 20, 20});
    EXPECT_TRUE(whole.IsEmpty()) << "a covering rectangle removes it";

    RectList holed = Region({{0, 0, 10, 10}});
    RectList removed;
    holed.SubtractRect({3, 4, 6, 8}, &removed);
    std::vector<EdgeRect> pieces = Rects(holed);
    // Sorted by top, then left, so the check does not depend on the order in which the pieces were
    // linked.
    std::sort(pieces.begin(), pieces.end(),
              [](const EdgeRect& a, const EdgeRect& b) { return std::tie(a.top, a.left) < std::tie(b.top, b.left); });
    std::vector<EdgeRect> expected = {{0, 0, 10, 4}, {0, 4, 3, 8}, {6, 4, 10, 8}, {0, 8, 10, 10}};
    EXPECT_EQ(pieces, expected) << "top and bottom full width, left and right between them";
    EXPECT_EQ(Rects(removed), (std::vector<EdgeRect>{{3, 4, 6, 8}}));

    RectList untouched = Region({{0, 0, 10, 10}});
    untouched.SubtractRect({4, 4, 4, 8});
    EXPECT_EQ(untouched.GetCount(), 1u) << "an empty rectangle cuts nothing";
}

TEST(RectList, IntersectKeepsWhatBothCover)
{
    RectList region = Region({{0, 0, 10, 10}, {20, 0, 30, 10}});
    RectList none;
    RectList emptied = Region({{0, 0, 10, 10}});
    emptied.Intersect(none);
    EXPECT_TRUE(emptied.IsEmpty());

    RectList cover = Region({{-100, -100, 100, 100}});
    Pixels before = PixelsOf(region);
    region.Intersect(cover);
    EXPECT_EQ(PixelsOf(region), before);

    // A single row crossing both rectangles: columns 10 to 20 between them belong to neither,
    // which leaves two runs of five pixels.
    region.Intersect(Region({{5, 5, 25, 6}}));
    Pixels expected;
    AddPixels(expected, {5, 5, 10, 6});
    AddPixels(expected, {20, 5, 25, 6});
    EXPECT_EQ(PixelsOf(region), expected);

    // The argument is the list being changed, so the operation must not depend on nodes it has
    // already cut or freed.
    region.Intersect(region);
    EXPECT_EQ(PixelsOf(region), expected) << "with itself: unchanged";
    region.SubtractList(region);
    EXPECT_TRUE(region.IsEmpty()) << "minus itself: empty";
}

TEST(RectList, OptimizeMergesNeighboursIntoBands)
{
    // The L shape shows the banding: it is cut at y = 10, where the covered columns change, and
    // the lower band then runs from 0 to 20. The last case needs merging both across and down.
    const struct
    {
        std::vector<EdgeRect> In, Out;
        const char* Name;
    } cases[] = {
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}, "side by side"},
        {{{0, 0, 10, 10}, {0, 10, 10, 20}}, {{0, 0, 10, 20}}, "stacked"},
        {{{0, 0, 10, 20}, {10, 10, 20, 20}}, {{0, 0, 10, 10}, {0, 10, 20, 20}}, "L shape"},
        {{{0, 0, 10, 10}, {20, 5, 30, 15}}, {{0, 0, 10, 10}, {20, 5, 30, 15}}, "apart"},
        {{{0, 0, 4, 4}, {4, 0, 8, 4}, {0, 4, 8, 8}, {8, 0, 12, 8}}, {{0, 0, 12, 8}}, "a square in pieces"},
    };
    for (const auto& c : cases)
    {
        RectList list;
        for (const EdgeRect& rect : c.In)
            list.AddRect(rect);
        list.Optimize();
        // Compared without sorting: the order from top to bottom is part of the result.
        EXPECT_EQ(Rects(list), c.Out) << c.Name;
    }
    RectList empty;
    empty.Optimize();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(RectList, OffsetAppendBoundsAndCount)
{
    RectList list = Region({{0, 0, 2, 2}, {5, 5, 6, 9}});
    EdgeRect bounds{1, 1, 1, 1};
    ASSERT_TRUE(list.GetBounds(&bounds));
    EXPECT_EQ(bounds, (EdgeRect{0, 0, 6, 9}));
    list.Offset(10, -3);
    ASSERT_TRUE(list.GetBounds(&bounds));
    EXPECT_EQ(bounds, (EdgeRect{10, -3, 16, 6}));
    // The right edge is 16 by now, and adding the 32-bit maximum would overflow; the edge stops at
    // that maximum instead.
    list.Offset(2147483647, 0);
    ASSERT_TRUE(list.GetBounds(&bounds));
    EXPECT_EQ(bounds.right, 2147483647) << "edges stay within 32 bits";

    RectList copy;
    copy.AppendAll(list);
    std::vector<EdgeRect> original = Rects(list), copied = Rects(copy);
    // AppendAll puts each copied node at the head, which turns the order round.
    std::reverse(copied.begin(), copied.end());
    EXPECT_EQ(copied, original) << "copies in reverse order";
    EXPECT_EQ(copy.GetCount(), 2u);

    RectList empty;
    // Without rectangles the call answers false and still resets the output, which held the
    // earlier bounds.
    EXPECT_FALSE(empty.GetBounds(&bounds));
    EXPECT_EQ(bounds, EdgeRect());
    EXPECT_EQ(empty.GetCount(), 0u);
    copy.RemoveAll();
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(RectList, IntersectsTestsAMovedRectangle)
{
    RectList list = Region({{10, 10, 20, 20}});
    // The rectangle is x, y, width and height, moved by the offset before the test. {-100, 12,
    // 111, 1} ends at x = 11, so cutting it at zero leaves 0 to 11, which still covers column 10.
    // 19.6 rounds to 20, and the listed right edge is exclusive, so that one misses.
    const struct
    {
        VX::RectT<double> Rect;
        VX::PointT<double> Offset;
        bool Expected;
        const char* Name;
    } cases[] = {
        {{0, 0, 12, 12}, {0, 0}, true, "overlapping corner"},
        {{0, 0, 10, 10}, {0, 0}, false, "touching corner"},
        {{0, 0, 5, 5}, {6, 6}, true, "moved onto it"},
        {{15, 15, 0, 5}, {0, 0}, false, "no width"},
        {{-30, -30, 20, 20}, {0, 0}, false, "wholly at negative coordinates"},
        {{-100, 12, 111, 1}, {0, 0}, true, "cut at zero, still reaching in"},
        {{19.6, 19.6, 5, 5}, {0, 0}, false, "rounded to the first pixel outside"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.Intersects(c.Rect, c.Offset), c.Expected) << c.Name;
}

TEST(RectList, MoreThanThePoolsNodesComeFromTheHeap)
{
    uint32_t live = VX::RectNodePool::GetLiveCount();
    {
        // The inner scope ends the list's life before the final count is read.
        RectList list;
        // 600 separate rectangles: more nodes than the pool's 512 slots.
        for (int32_t i = 0; i < 600; ++i)
            list.AddRect(EdgeRect{i * 2, 0, i * 2 + 1, 1});
        EXPECT_EQ(list.GetCount(), 600u);
        EXPECT_EQ(VX::RectNodePool::GetLiveCount(), live + 600);
        EXPECT_GE(VX::RectNodePool::GetPeakCount(), live + 600);
        // A one-pixel gap separates neighbours, such as 0 to 1 and 2 to 3, so there is nothing to
        // merge.
        list.Optimize();
        EXPECT_EQ(list.GetCount(), 600u);
    }
    EXPECT_EQ(VX::RectNodePool::GetLiveCount(), live) << "every node returned";
}

// Every operation on random rectangle sets, against the same operation on pixel sets.
TEST(RectList, EveryOperationMatchesBruteForcePixelSets)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(20261213);
    auto randomRect = [&] {
        // An extent may be 0, which mixes in empty rectangles; the small field makes overlaps
        // frequent.
        std::uniform_int_distribution<int32_t> coordinate(0, 24), extent(0, 9);
        int32_t left = coordinate(random), top = coordinate(random);
        return EdgeRect{left, top, left + extent(random), top + extent(random)};
    };
    for (int round = 0; round < 300; ++round)
    {
        RectList list, other;
        Pixels pixels, otherPixels;
        for (int i = std::uniform_int_distribution<int>(0, 8)(random); i > 0; --i)
        {
            EdgeRect rect = randomRect();
            list.AddRect(rect);
            AddPixels(pixels, rect);
        }
        for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i)
        {
            EdgeRect rect = randomRect();
            other.AddRect(rect);
            AddPixels(otherPixels, rect);
        }
        ASSERT_EQ(PixelsOf(list), pixels);
        ASSERT_TRUE(IsDisjoint(list));

        switch (round % 4)
        {
        case 0:
        {
            RectList removed;
            Pixels inside;
            list.SubtractList(other, &removed);
            // Moves the shared pixels from the expected remainder into the expected cut. erase
            // hands back the next position, so the loop steps on by itself only when nothing was
            // erased.
            for (auto it = pixels.begin(); it != pixels.end();)
            {
                if (otherPixels.count(*it))
                {
                    inside.insert(*it);
                    it = pixels.erase(it);
                }
                else
                {
                    ++it;
                }
            }
            ASSERT_EQ(PixelsOf(removed), inside) << "round " << round;
            ASSERT_TRUE(IsDisjoint(removed));
            break;
        }
        case 1:
        {
            list.Intersect(other);
            Pixels both;
            for (const auto& pixel : pixels)
                if (otherPixels.count(pixel))
                    both.insert(pixel);
            pixels = both;
            break;
        }
        case 2:
        {
            EdgeRect cut = randomRect();
            list.SubtractRect(cut);
            Pixels cutPixels;
            AddPixels(cutPixels, cut);
            for (const auto& pixel : cutPixels)
                pixels.erase(pixel);
            break;
        }
        default:
        {
            list.Offset(-3, 7);
            Pixels moved;
            for (const auto& [x, y] : pixels)
                moved.insert({x - 3, y + 7});
            pixels = moved;
            break;
        }
        }
        ASSERT_EQ(PixelsOf(list), pixels) << "round " << round;
        ASSERT_TRUE(IsDisjoint(list)) << "round " << round;

        list.Optimize();
        ASSERT_EQ(PixelsOf(list), pixels) << "Optimize keeps the pixels, round " << round;
        ASSERT_TRUE(IsDisjoint(list)) << "round " << round;
        std::vector<EdgeRect> rects = Rects(list);
        ASSERT_TRUE(std::is_sorted(rects.begin(), rects.end(),
                                   [](const EdgeRect& a, const EdgeRect& b) { return a.top < b.top; }));

        EdgeRect bounds;
        ASSERT_EQ(list.GetBounds(&bounds), !pixels.empty());
        if (!pixels.empty())
        {
            // Starts inside out, so the first pixel sets the four edges. The 1 is added because
            // right and bottom are exclusive.
            EdgeRect expected{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (const auto& [x, y] : pixels)
                expected = {std::min(expected.left, x), std::min(expected.top, y), std::max(expected.right, x + 1),
                            std::max(expected.bottom, y + 1)};
            ASSERT_EQ(bounds, expected);
        }
        // Its coordinates start at 0, so the cut at zero in Intersects cannot change the answer,
        // even after an offset to negative x.
        EdgeRect probe = randomRect();
        Pixels probePixels;
        AddPixels(probePixels, probe);
        bool overlaps = std::any_of(probePixels.begin(), probePixels.end(),
                                    [&](const auto& pixel) { return pixels.count(pixel) > 0; });
        VX::RectT<double> probeRect{double(probe.left), double(probe.top), double(probe.right - probe.left),
                                    double(probe.bottom - probe.top)};
        ASSERT_EQ(list.Intersects(probeRect, {0, 0}), overlaps) << "round " << round;
    }
}
}
