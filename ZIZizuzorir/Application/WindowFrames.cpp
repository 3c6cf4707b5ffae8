/*
 * Derives window styles from the size limits of a layout and shifts rectangles into an area.
 * MainWindowStyle asks IsFixedSize first, and the answer decides whether sizing parts are added at
 * all.
 */
#include "ZIZizuzorir/Application/WindowFrames.h"

#include "Platform/Gui/WindowCreation.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"

namespace VX
{
namespace
{
bool IsSet(const LayoutLimit& limit)
{
    return limit.relOffset != 0 || limit.absOffset != 0;
}
}

bool IsFixedSize(const LLayoutDescriptor& layout)
{
    const LayoutAxis& x = layout.mAxes[0];
    const LayoutAxis& y = layout.mAxes[1];
    bool minimumGiven = IsSet(x.minimum) || IsSet(y.minimum);
    // Limits left unset on both sides are equal too, so without a given minimum an unlimited
    // window would count as fixed.
    if (minimumGiven && x.minimum == x.maximum && y.minimum == y.maximum)
        return true;
    return x.minimum.named && y.minimum.named && x.maximum.named && y.maximum.named;
}

DWORD MainWindowStyle(const LLayoutDescriptor& layout)
{
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (IsFixedSize(layout))
        return style;
    style |= WS_THICKFRAME;
    const LayoutAxis& x = layout.mAxes[0];
    const LayoutAxis& y = layout.mAxes[1];
    if (x.maximum.absOffset == 0 && y.maximum.absOffset == 0 && !x.maximum.named && !y.maximum.named)
        style |= WS_MAXIMIZEBOX;
    return style;
}

void KeepInside(RectT<int32_t>& window, const RectT<int32_t>& area)
{
    auto keep = [](int32_t& at, int32_t size, int32_t areaAt, int32_t areaSize) {
        if (at < areaAt)
            at = areaAt;
        // The sums are 64-bit so that large coordinates cannot overflow. In an area from 0 to
        // 1000, a window of 300 at 900 moves to 700.
        if (static_cast<int64_t>(at) + size > static_cast<int64_t>(areaAt) + areaSize)
            at = size > areaSize ? areaAt : areaAt + areaSize - size;
    };
    keep(window.x, window.width, area.x, area.width);
    keep(window.y, window.height, area.y, area.height);
}
}
