#pragma once
// Showing, hiding, minimising and maximising windows, enabling them, and their titles.
#include "Platform/Gui/WindowCreation.h"

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// TRUE when the window was visible before. Showing a top-level window with SW_SHOWNORMAL,
// SW_SHOW, SW_SHOWMAXIMIZED, SW_RESTORE or SW_SHOWDEFAULT also activates it; the other
// commands leave the activation alone. Hiding the active window activates its owner, or none.
BOOL ShowWindow(HWND window, int command);
// The window and all its parents have WS_VISIBLE.
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
// Sends WM_ENABLE when the state changes. A disabled window gets no input and is not
// activated; disabling the window that holds the focus or the capture takes them away. TRUE
// when the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
// The window and all its parents are enabled.
BOOL IsWindowEnabled(HWND window);
// Sends WM_SETTEXT; the default processing keeps the title and hands it to the X window.
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// The characters copied, without the terminating zero (which is always written).
int GetWindowTextW(HWND window, LPWSTR text, int capacity);
int GetWindowTextLengthW(HWND window);
