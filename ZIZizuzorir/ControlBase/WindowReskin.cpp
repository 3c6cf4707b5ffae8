/*
 * Wraps a caller's re-skin callback in the reset and return of input state, asking once beforehand
 * whether the window is active so that both steps happen or neither.
 */
#include "ZIZizuzorir/ControlBase/WindowReskin.h"

#include "ZIZizuzorir/ControlBase/WindowInputState.h"

namespace VX
{
void ReskinInPlace(IControlWindow& window, const std::function<void()>& reskin)
{
    IWindowInputState* input = dynamic_cast<IWindowInputState*>(&window);
    const bool active = input && input->IsActiveWindow();
    if (active)
        input->ResetInputState();
    reskin();
    window.GetScreenRect();
    const PointT<int32_t> size = window.GetClientSize();
    window.InvalidateRect({0, 0, size.x, size.y});
    if (active)
        input->RestoreFocus();
}
}
