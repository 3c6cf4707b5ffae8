// Optimize: the region is cut into horizontal bands at every top and bottom edge; within a
// band the spans of the rectangles that cross it are joined where they touch; a span that
// continues the same columns from the band above extends the rectangle that span belongs to.
// So rectangles side by side become one, stacked ones with equal columns become one, and the
// result never overlaps, even when the list did (AppendAll and Offset do not check).
#include "ZIZizuzorir/Utilities/Graphics/RectList.h"

#include <algorithm>
#include <vector>

namespace VX
{
void RectList::Optimize()
{
    if (!mHead)
        return;
    std::vector<EdgeRect> rects;
    std::vector<int32_t> edges;
    for (const RectNode* node = mHead; node; node = node->next)
    {
        if (node->rect.IsEmpty())
            continue;
        rects.push_back(node->rect);
        edges.push_back(node->rect.top);
        edges.push_back(node->rect.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<EdgeRect> done, open, continued, spans;
    for (size_t band = 0; band + 1 < edges.size(); ++band)
    {
        int32_t top = edges[band], bottom = edges[band + 1];
        spans.clear();
        for (const EdgeRect& rect : rects)
            if (rect.top <= top && rect.bottom >= bottom)
                spans.push_back({rect.left, top, rect.right, bottom});
        std::sort(spans.begin(), spans.end(), [](const EdgeRect& a, const EdgeRect& b) { return a.left < b.left; });
        size_t joined = 0;
        for (size_t i = 1; i < spans.size(); ++i)
        {
            if (spans[i].left <= spans[joined].right)
                spans[joined].right = std::max(spans[joined].right, spans[i].right);
            else
                spans[++joined] = spans[i];
        }
        if (!spans.empty())
            spans.resize(joined + 1);

        continued.clear();
        for (const EdgeRect& span : spans)
        {
            auto above = std::find_if(open.begin(), open.end(), [&](const EdgeRect& rect) {
                return rect.bottom == top && rect.left == span.left && rect.right == span.right;
            });
            if (above == open.end())
            {
                continued.push_back(span);
                continue;
            }
            above->bottom = bottom;
            continued.push_back(*above);
            open.erase(above);
        }
        done.insert(done.end(), open.begin(), open.end());
        open.swap(continued);
    }
    done.insert(done.end(), open.begin(), open.end());
    std::sort(done.begin(), done.end(),
              [](const EdgeRect& a, const EdgeRect& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });

    // Rewrite the list in that order, reusing its nodes.
    RectNode** link = &mHead;
    for (const EdgeRect& rect : done)
    {
        if (!*link)
            *link = RectNodePool::Allocate();
        (*link)->rect = rect;
        link = &(*link)->next;
    }
    RectNode* rest = *link;
    *link = nullptr;
    while (rest)
    {
        RectNode* node = rest;
        rest = node->next;
        RectNodePool::Free(node);
    }
}
}
