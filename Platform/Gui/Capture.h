#pragma once
// Mouse capture: while a window of the thread holds it, the mouse messages of the thread's
// windows go to it (outside them only while a button is down, as X delivers them then, and at
// the point where the pointer leaves them). It is this layer's state alone: the X pointer is
// never grabbed for it, only by X itself while a button is held. The
// window losing the capture gets WM_CAPTURECHANGED with the new holder in lParam.
#include "Platform/Gui/WindowCreation.h"

// The previous holder.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
