#pragma once
// Device contexts, so far only as far as windows need them: a context names the window (or,
// for GetDC(null), the screen) that pixels go to, and answers the screen's properties.
#include "Platform/Gui/GuiTypes.h"

// GetDeviceCaps indices.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Release every context taken with GetDC by ReleaseDC, on the same thread.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
// The screen's: its size in pixels and millimetres, its colour depth, and its resolution in
// dots per inch (as the X server reports the screen's size); 0 without a display.
int GetDeviceCaps(HDC context, int index);
HWND WindowFromDC(HDC context);
// OBJ_DC for a context taken with GetDC and not yet released, 0 for anything else.
constexpr DWORD OBJ_DC = 3;
DWORD GetObjectType(HDC context);
