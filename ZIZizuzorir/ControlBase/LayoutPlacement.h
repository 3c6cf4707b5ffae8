#pragma once
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"

namespace VX
{
class LControl;

// The rectangle a descriptor gives inside `parent`, or for a control without parent (null)
// inside the screen rectangle `screen` (in window client coordinates), a window of `windowSize`
// and with the pointer at `pointer`. 0; E_INVALIDARG without a descriptor.
HRESULT ComputeLayoutRect(const LLayoutDescriptor* descriptor, const LControl* parent, const RectT<double>& screen,
                          const PointT<double>& windowSize, const PointT<double>& pointer, RectT<double>& rect);
}
