/*
 * Rectangle arithmetic on half-open areas: left and top belong to the rectangle, right and bottom
 * do not. The emptiness test is the base on which intersection and union decide their special
 * cases.
 */
#include "Platform/Gui/GuiTypes.h"

#include <algorithm>

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL IsRectEmpty(LPCRECT rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL PtInRect(LPCRECT rect, POINT point)
{
    // With edges 0 and 10, coordinate 9 is inside and 10 is outside.
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

BOOL IntersectRect(LPRECT result, LPCRECT a, LPCRECT b)
{
    // Built in a local, so `result` may be the same rectangle as `a` or `b`. Spans 0 to 10 and 10
    // to 20 give left 10 and right 10, which is empty.
    RECT both{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
              std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&both))
    {
        *result = {0, 0, 0, 0};
        return FALSE;
    }
    *result = both;
    return TRUE;
}

BOOL UnionRect(LPRECT result, LPCRECT a, LPCRECT b)
{
    // An empty or null rectangle is left out, so its coordinates cannot stretch the union.
    if (IsRectEmpty(a))
        *result = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    else if (IsRectEmpty(b))
        *result = *a;
    else
        *result = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                   std::max(a->bottom, b->bottom)};
    return IsRectEmpty(result) ? FALSE : TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL EqualRect(LPCRECT a, LPCRECT b)
{
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
