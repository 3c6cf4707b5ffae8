/*
 * Turns a RectList into plain data that a test can compare. A pixel set is blind to how a region
 * is cut and drops duplicates, so IsDisjoint checks the cutting separately, pair by pair.
 */
#pragma once
// Regions against brute force: the pixel set a RectList covers, and its rectangles as a list.
#include "ZIZizuzorir/Utilities/Graphics/RectList.h"

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

namespace RegionTest
{
using Pixels = std::set<std::pair<int32_t, int32_t>>;

// Walks from the head, so the result keeps the list's own order.
inline std::vector<VX::EdgeRect> Rects(const VX::RectList& list)
{
    std::vector<VX::EdgeRect> rects;
    for (const VX::RectNode* node = list.GetHead(); node; node = node->next)
        rects.push_back(node->rect);
    return rects;
}

inline void AddPixels(Pixels& pixels, const VX::EdgeRect& rect)
{
    // Right and bottom are exclusive: {0, 0, 2, 1} adds (0, 0) and (1, 0), and an empty rectangle
    // adds nothing.
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            pixels.insert({x, y});
}

inline Pixels PixelsOf(const VX::RectList& list)
{
    Pixels pixels;
    for (const VX::EdgeRect& rect : Rects(list))
        AddPixels(pixels, rect);
    return pixels;
}

// No rectangle empty, no two overlapping.
inline bool IsDisjoint(const VX::RectList& list)
{
    std::vector<VX::EdgeRect> rects = Rects(list);
    for (size_t i = 0; i < rects.size(); ++i)
    {
        if (rects[i].IsEmpty())
            return false;
        for (size_t j = i + 1; j < rects.size(); ++j)
            if (rects[i].Overlaps(rects[j]))
                return false;
    }
    return true;
}
}
