/*
 * Copies a rectangle of a Cairo surface into a new surface the caller owns, and turns a GDI+
 * colour into a Cairo source.
 */
#include "Platform/Imaging/CairoSupport.h"

namespace Platform::Imaging
{
cairo_surface_t* CopySurfaceRegion(cairo_surface_t* source, int x, int y, int width, int height)
{
    if (!source || width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    cairo_t* cairo = cairo_create(copy);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    // The negative offset brings source pixel (x, y) to the copy's origin: with x = 10, source
    // column 12 lands in column 2.
    cairo_set_source_surface(cairo, source, -x, -y);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(copy);
    return copy;
}

void SetSourceColor(cairo_t* cairo, Gdiplus::Color color)
{
    cairo_set_source_rgba(cairo, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0,
                          color.GetA() / 255.0);
}
}
