#pragma once
// The frames of the program's top-level windows, from their root control's layout, and the
// rule that keeps a window on the screen.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"

namespace VX
{
class LLayoutDescriptor;

// A window of fixed size: a minimum is given and equals the maximum on both axes, or every
// limit follows children (named).
bool IsFixedSize(const LLayoutDescriptor& layout);
// The main window's style: caption, system menu and minimize box; a window that is not of
// fixed size adds the sizing border, and the maximize box when no maximum is set.
DWORD MainWindowStyle(const LLayoutDescriptor& layout);

// Moves `window` inside `area` (both x, y, width, height), keeping its size: its left and
// top edges first, then its right and bottom ones; a window larger than the area keeps its
// size and lies at the area's left or top edge.
void KeepInside(RectT<int32_t>& window, const RectT<int32_t>& area);
}
