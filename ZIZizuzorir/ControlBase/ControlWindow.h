#pragma once
// What a control tree asks of the window it is shown in, beyond the root window's size and
// title: the rectangles to repaint, the control under a point, and the renderer that draws the
// tree (which also serves the controls' offscreen surfaces). A root window that paints its tree
// implements it; a control reaches it through its top-most ancestor's root window, and a tree
// whose window does not implement it invalidates and hit-tests nothing outside itself. GUI
// thread.
#include "ZIZizuzorir/Renderer/Renderer.h"

namespace VX
{
class LControl;

class IControlWindow
{
public:
    // A rectangle of the window's client area (window pixels) to repaint.
    virtual void InvalidateRect(const RectT<int32_t>& rect) = 0;
    // The deepest control under the window point, with the point in its coordinates; null
    // when none.
    virtual RCPtr<LControl> GetControlAtPoint(const PointT<int32_t>& windowPoint, PointT<int32_t>& localPoint) = 0;
    // The renderer that draws the window; null while it has none.
    virtual RCPtr<LRenderer> GetRenderer() = 0;

protected:
    ~IControlWindow() = default;
};
}
