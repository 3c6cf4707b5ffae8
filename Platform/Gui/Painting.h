#pragma once
// Update regions and the paint cycle. A window's update region is kept as its bounding
// rectangle in client coordinates; the queue makes WM_PAINT for a visible window that has one
// when it holds no other message, until the window validates it (BeginPaint, ValidateRect or
// the default processing of WM_PAINT).
#include "Platform/Gui/WindowCreation.h"

struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase; // the background still needs erasing: WM_ERASEBKGND answered 0
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ALLCHILDREN = 0x0080;

// Null rectangle: the whole client area. Clipped to the client area; a rectangle outside it
// adds nothing.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Removes the rectangle from the update region where the rest stays a rectangle; null
// validates the whole window.
BOOL ValidateRect(HWND window, const RECT* rect);
// TRUE when the region is not empty; `rect` gets its bounding rectangle.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_ERASEBKGND when an erase is pending, takes the update region into paint->rcPaint
// and validates the window.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// Sends WM_PAINT at once when the window has an update region.
BOOL UpdateWindow(HWND window);
BOOL RedrawWindow(HWND window, const RECT* rect, void* region, UINT flags);
