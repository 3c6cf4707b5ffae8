#pragma once
// Re-skinning what a window shows, in place: a re-skin replaces the controls under the pointer
// and the focus and may move anything in the window. So the input state of an active window is
// reset before and its focus given back after (IWindowInputState, when the window has one), and
// the window's place is read again and all of its client area repainted.
#include "ZIZizuzorir/ControlBase/ControlWindow.h"

#include <functional>

namespace VX
{
// Runs `reskin` so.
void ReskinInPlace(IControlWindow& window, const std::function<void()>& reskin);
}
