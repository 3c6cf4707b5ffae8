#pragma once
// What the indicator controls (level meter, progress bar) share: they draw nothing themselves
// but size the skin parts among their children along an axis.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"

namespace VX
{
// Shows the part with a fixed size of `length` along the axis, its position kept, when the
// length is at least one unit; hides it otherwise.
inline void SizePart(LControl& part, int32_t axis, double length)
{
    if (length < 1)
    {
        part.SetVisible(false);
        return;
    }
    part.SetVisible(true);
    LayoutPosition position;
    LayoutSize size;
    part.GetPlacement(axis, position, size);
    size.reference = kSizeSelf;
    size.absOffset = length;
    part.SetPlacement(axis, position, size);
}
}
