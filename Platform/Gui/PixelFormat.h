#pragma once
// Inside the window substitute: 0xAARRGGBB pixels to and from the pixels of an X visual.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace Platform::Gui
{
// Writes one pixel into an X image of the visual, and reads one back as 0xFFRRGGBB.
void PutArgb(XImage* image, const Visual* visual, int x, int y, uint32_t argb);
uint32_t GetArgb(XImage* image, const Visual* visual, int x, int y);
}
