#pragma once
// The active window, the foreground window and the keyboard focus. The substitute keeps them
// itself, since an X server may run without a window manager: it sends WM_ACTIVATEAPP,
// WM_ACTIVATE, WM_SETFOCUS and WM_KILLFOCUS and gives the X input focus to the active
// window. Where a window manager runs, the focus it gives or takes moves the same state.
// Each GUI thread has its own active and focus window; the foreground window is the active
// window of the thread that was activated last.
#include "Platform/Gui/WindowCreation.h"

// Activates a top-level window of the calling thread (a child activates its top-level
// window); the previously active one. Null and no change for a disabled or hidden window.
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
// Only for windows of the calling thread, as the substitute runs one program's windows.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// The window it owns (directly or through owners) that was active last, while it is visible;
// else the window itself. Null for no window.
HWND GetLastActivePopup(HWND window);
// Gives the keyboard focus to a window of the calling thread, activating its top-level window
// first; null takes the focus away. The previous focus window; null and no change for a
// window that is disabled or another thread's.
HWND SetFocus(HWND window);
HWND GetFocus();
