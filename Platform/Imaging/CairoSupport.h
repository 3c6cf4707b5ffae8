#pragma once
// Inside the imaging substitute: the few Cairo steps the drawing classes share.
#include "Platform/Imaging/GdiplusTypes.h"

#include <cairo.h>

namespace Platform::Imaging
{
// A new premultiplied surface holding the pixels (x, y, width, height) of `source`; parts
// outside `source` are transparent. Null when it cannot be made.
cairo_surface_t* CopySurfaceRegion(cairo_surface_t* source, int x, int y, int width, int height);
// The straight colour as the source of what `cairo` draws next.
void SetSourceColor(cairo_t* cairo, Gdiplus::Color color);
}
