#pragma once
// Layered windows (WS_EX_LAYERED): top-level windows whose whole content is one picture with
// per-pixel alpha, kept by the X server and shown without painting. On an X server with a
// 32-bit ARGB visual the window is made with it, so that a compositing manager blends the
// picture with what lies beneath; elsewhere the window is a plain one and shows the picture
// as if blended over black.
#include "Platform/Gui/GuiTypes.h"

#include <cstdint>

// UpdateLayeredWindow flags.
constexpr DWORD ULW_ALPHA = 0x00000002;

// Moves the layered window to `position` (screen coordinates, null: where it is) at `size` and
// makes `pixels` its content: size.cx by size.cy premultiplied 0xAARRGGBB values, row by row.
// The window stays as it is (FALSE with ERROR_INVALID_PARAMETER) when it is no layered window
// of the calling thread, the size is empty or there are no pixels.
BOOL UpdateLayeredWindowPixels(HWND window, const POINT* position, const SIZE& size, const uint32_t* pixels);

namespace Platform
{
// Test hook: true when the window (of the calling thread) keeps its picture's alpha, made with
// the server's 32-bit ARGB visual.
bool LayeredWindowKeepsAlpha(HWND window);
}
