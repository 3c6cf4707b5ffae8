#include "Platform/Gui/PixelFormat.h"

namespace Platform::Gui
{
namespace
{
int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int Bits(unsigned long mask)
{
    mask >>= Shift(mask);
    int bits = 0;
    while (mask & 1)
    {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

unsigned long ToChannel(uint32_t value8, unsigned long mask)
{
    int bits = Bits(mask);
    return (static_cast<unsigned long>(value8 >> (8 - bits)) << Shift(mask)) & mask;
}

uint32_t FromChannel(unsigned long pixel, unsigned long mask)
{
    int bits = Bits(mask);
    if (!bits)
        return 0;
    uint32_t value = static_cast<uint32_t>((pixel & mask) >> Shift(mask));
    return bits >= 8 ? value >> (bits - 8) : (value * 255) / ((1u << bits) - 1);
}

bool DirectRgb(const XImage* image, const Visual* visual)
{
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}
}

void PutArgb(XImage* image, const Visual* visual, int x, int y, uint32_t argb)
{
    if (DirectRgb(image, visual))
    {
        auto* row = reinterpret_cast<uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
        row[x] = argb & 0xFFFFFF;
        return;
    }
    unsigned long pixel = ToChannel((argb >> 16) & 0xFF, visual->red_mask) |
                          ToChannel((argb >> 8) & 0xFF, visual->green_mask) | ToChannel(argb & 0xFF, visual->blue_mask);
    XPutPixel(image, x, y, pixel);
}

uint32_t GetArgb(XImage* image, const Visual* visual, int x, int y)
{
    if (DirectRgb(image, visual))
    {
        auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
        return 0xFF000000u | (row[x] & 0xFFFFFF);
    }
    unsigned long pixel = XGetPixel(image, x, y);
    return 0xFF000000u | (FromChannel(pixel, visual->red_mask) << 16) | (FromChannel(pixel, visual->green_mask) << 8) |
           FromChannel(pixel, visual->blue_mask);
}
}
