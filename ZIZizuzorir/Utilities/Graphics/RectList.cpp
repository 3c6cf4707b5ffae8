#include "ZIZizuzorir/Utilities/Graphics/RectList.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VX
{
namespace
{
int32_t Limited(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
}

RectList::~RectList()
{
    RemoveAll();
}

RectList::RectList(RectList&& other) noexcept : mHead(std::exchange(other.mHead, nullptr)) {}

RectList& RectList::operator=(RectList&& other) noexcept
{
    if (this != &other)
    {
        RemoveAll();
        mHead = std::exchange(other.mHead, nullptr);
    }
    return *this;
}

void RectList::Push(const EdgeRect& rect)
{
    RectNode* node = RectNodePool::Allocate();
    node->rect = rect;
    PushNode(node);
}

void RectList::PushNode(RectNode* node)
{
    node->next = mHead;
    mHead = node;
}

void RectList::AddRect(const EdgeRect& rect)
{
    if (rect.IsEmpty())
        return;
    SubtractRect(rect);
    Push(rect);
}

void RectList::AddRect(const RectT<double>& rect)
{
    RectT<int32_t> pixels = rect.Round();
    AddRect(EdgeRect{pixels.x, pixels.y, Limited(int64_t{pixels.x} + pixels.width),
                     Limited(int64_t{pixels.y} + pixels.height)});
}

void RectList::SubtractRect(const EdgeRect& cut, RectList* removed)
{
    if (cut.IsEmpty())
        return;                   // it holds no pixel, though the overlap test would let it split the region
    RectNode* previous = nullptr; // the last node that stays
    for (RectNode *node = mHead, *next; node; node = next)
    {
        next = node->next;
        EdgeRect& piece = node->rect;
        if (!piece.Overlaps(cut))
        {
            previous = node;
            continue;
        }
        // The parts outside the cut go to the head, where this walk does not visit them.
        if (piece.top < cut.top)
        {
            Push({piece.left, piece.top, piece.right, cut.top});
            piece.top = cut.top;
        }
        if (piece.bottom > cut.bottom)
        {
            Push({piece.left, cut.bottom, piece.right, piece.bottom});
            piece.bottom = cut.bottom;
        }
        if (piece.left < cut.left)
        {
            Push({piece.left, piece.top, cut.left, piece.bottom});
            piece.left = cut.left;
        }
        if (piece.right > cut.right)
        {
            Push({cut.right, piece.top, piece.right, piece.bottom});
            piece.right = cut.right;
        }
        // Unlink the node, now the part inside the cut. With no node kept yet, what links to
        // it is the head or one of the pieces just pushed.
        if (!previous)
        {
            if (mHead == node)
            {
                mHead = next;
            }
            else
            {
                previous = mHead;
                while (previous->next != node)
                    previous = previous->next;
            }
        }
        if (previous)
            previous->next = next;
        node->next = nullptr;
        if (removed)
            removed->PushNode(node);
        else
            RectNodePool::Free(node);
    }
}

void RectList::SubtractList(const RectList& other, RectList* removed)
{
    if (&other == this)
    {
        // Cutting a region out of itself: walk a copy, not the list being cut.
        RectList copy;
        copy.AppendAll(other);
        SubtractList(copy, removed);
        return;
    }
    for (const RectNode* node = other.mHead; node; node = node->next)
        SubtractRect(node->rect, removed);
}

void RectList::Intersect(const RectList& other)
{
    if (&other == this)
        return;
    RectList inside;
    SubtractList(other, &inside);
    std::swap(mHead, inside.mHead); // the outside pieces go back to the pool with `inside`
}

void RectList::Offset(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return;
    for (RectNode* node = mHead; node; node = node->next)
    {
        EdgeRect& rect = node->rect;
        rect = {Limited(int64_t{rect.left} + dx), Limited(int64_t{rect.top} + dy), Limited(int64_t{rect.right} + dx),
                Limited(int64_t{rect.bottom} + dy)};
    }
}

void RectList::AppendAll(const RectList& other)
{
    // The copies go before the old head, so a list appended to itself ends at its old end.
    for (const RectNode* node = other.mHead; node; node = node->next)
        Push(node->rect);
}

void RectList::RemoveAll()
{
    while (mHead)
    {
        RectNode* node = mHead;
        mHead = node->next;
        RectNodePool::Free(node);
    }
}

bool RectList::GetBounds(EdgeRect* bounds) const
{
    *bounds = EdgeRect();
    if (!mHead)
        return false;
    *bounds = mHead->rect;
    for (const RectNode* node = mHead->next; node; node = node->next)
    {
        bounds->left = std::min(bounds->left, node->rect.left);
        bounds->top = std::min(bounds->top, node->rect.top);
        bounds->right = std::max(bounds->right, node->rect.right);
        bounds->bottom = std::max(bounds->bottom, node->rect.bottom);
    }
    return true;
}

uint32_t RectList::GetCount() const
{
    uint32_t count = 0;
    for (const RectNode* node = mHead; node; node = node->next)
        ++count;
    return count;
}

bool RectList::Intersects(const RectT<double>& rect, const PointT<double>& offset) const
{
    double left = std::max(0.0, rect.x + offset.x);
    double top = std::max(0.0, rect.y + offset.y);
    double right = std::min(2147483647.0, rect.x + offset.x + rect.width);
    double bottom = std::min(2147483647.0, rect.y + offset.y + rect.height);
    if (!(right - left > kEmptyExtent) || !(bottom - top > kEmptyExtent))
        return false;
    EdgeRect pixels{RoundToPixel(left), RoundToPixel(top), RoundToPixel(right), RoundToPixel(bottom)};
    for (const RectNode* node = mHead; node; node = node->next)
        if (node->rect.Overlaps(pixels))
            return true;
    return false;
}
}
