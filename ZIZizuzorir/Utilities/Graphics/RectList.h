#pragma once
// VX::RectList: an integer region held as a list of rectangles (right and bottom exclusive)
// whose nodes come from the process-wide RectNodePool. Controls keep the area a look may paint
// in one, root windows their invalid area; drawing subtracts, intersects, offsets and tests
// them while it paints.
//
// AddRect, SubtractRect, SubtractList and Intersect keep the listed rectangles free of overlap
// and of empty ones. New rectangles go to the head, so the list is in reverse order of
// insertion, except after Optimize, which leaves it sorted by top, then left. A list has no
// lock: its owner serialises access (only the node pool is shared between threads).
#include "ZIZizuzorir/Utilities/Graphics/RectNodePool.h"

namespace VX
{
class RectList
{
public:
    RectList() = default;
    // Returns every node to the pool.
    ~RectList();
    RectList(const RectList&) = delete;
    RectList& operator=(const RectList&) = delete;
    RectList(RectList&& other) noexcept;
    RectList& operator=(RectList&& other) noexcept;

    // Adds the rectangle's pixels: first cuts them out of every listed rectangle, then lists
    // the rectangle whole at the head. An empty rectangle changes nothing.
    void AddRect(const EdgeRect& rect);
    // The rectangle of doubles rounded to pixels (each of x, y, width and height half away
    // from zero within the 32-bit range), then as above.
    void AddRect(const RectT<double>& rect);
    // Removes the rectangle's pixels. The removed pieces go to the head of `removed` when one
    // is given, else back to the pool.
    void SubtractRect(const EdgeRect& rect, RectList* removed = nullptr);
    // SubtractRect for each rectangle of `other`, from its head on.
    void SubtractList(const RectList& other, RectList* removed = nullptr);
    // Keeps only the pixels that also lie in `other`.
    void Intersect(const RectList& other);
    // Moves every rectangle (each edge limited to the 32-bit range).
    void Offset(int32_t dx, int32_t dy);
    // Rewrites the list into bands, each run of rectangles side by side or stacked with equal
    // columns merged into one, covering the same pixels, sorted by top, then left.
    void Optimize();
    // Puts a copy of each rectangle of `other` at the head, in `other`'s order (so the copies
    // end up reversed), without removing overlap: for copying a region into an empty list.
    void AppendAll(const RectList& other);
    void RemoveAll();

    // False, and `bounds` all zeros, when the list is empty; else the smallest rectangle that
    // holds every listed one.
    bool GetBounds(EdgeRect* bounds) const;
    uint32_t GetCount() const;
    bool IsEmpty() const { return mHead == nullptr; }
    // Whether the rectangle, moved by `offset` and cut to the non-negative quarter, overlaps
    // the region; false for a cut rectangle of extent at most 2^-52.
    bool Intersects(const RectT<double>& rect, const PointT<double>& offset) const;
    // The first node, for walking the rectangles (node->next).
    const RectNode* GetHead() const { return mHead; }

private:
    void Push(const EdgeRect& rect);
    void PushNode(RectNode* node);

    RectNode* mHead = nullptr;
};
}
