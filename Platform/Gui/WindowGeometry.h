#pragma once
// Positions and sizes. Screen coordinates are the X screen's. Without a window manager a
// window has no frame: its window rectangle is its client rectangle, unless a test gives it
// frame extents (Platform::SetWindowFrameExtents).
#include "Platform/Gui/WindowCreation.h"

// SetWindowPos flags and z-order places.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

// The placement record of a window as the system keeps it: 44 bytes.
struct WINDOWPLACEMENT
{
    UINT length; // sizeof(WINDOWPLACEMENT), set by the caller
    UINT flags;
    UINT showCmd;          // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
    POINT ptMinPosition;   // -1, -1: not kept
    POINT ptMaxPosition;   // -1, -1: not kept
    RECT rcNormalPosition; // the restored window rectangle, relative to the work area
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);

BOOL GetClientRect(HWND window, LPRECT rect);
// In screen coordinates (a child's too).
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
// Sends WM_MOVE and WM_SIZE for what changed. A top-level window's position is in screen
// coordinates, a child's in its parent's client coordinates.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND window);
// Fails (ERROR_INVALID_PARAMETER) unless placement->length is 44.
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
// The deepest visible, enabled window of this process under the point, topmost first; null
// over no window of ours.
HWND WindowFromPoint(POINT point);
