/*
 * Converts pixels one at a time or by rows. Both row functions hand their single-pixel function to
 * ConvertRows, which does the walking, and the single-pixel functions treat alpha 255 and 0 apart
 * before any arithmetic.
 */
#include "Platform/Imaging/PremultipliedPixels.h"

#include <cstring>

namespace Platform::Imaging
{
namespace
{
// Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
uint32_t Scaled(uint32_t component, uint32_t alpha)
{
    return (component * alpha + 127) / 255;
}

// Alpha must not be 0; Unpremultiply returns before that. The cap matters when a component exceeds
// its alpha: 200 at alpha 100 gives 510, which would spill into the next channel.
uint32_t Unscaled(uint32_t component, uint32_t alpha)
{
    uint32_t value = (component * 255 + alpha / 2) / alpha;
    return value > 255 ? 255 : value;
}

template <class Convert>
void ConvertRows(const BYTE* source, INT sourceStride, BYTE* target, INT targetStride, INT width, INT height,
                 Convert convert)
{
    for (INT row = 0; row < height; ++row)
    {
        // Widening before multiplying keeps large offsets from overflowing INT.
        const BYTE* from = source + ptrdiff_t(row) * sourceStride;
        BYTE* to = target + ptrdiff_t(row) * targetStride;
        for (INT column = 0; column < width; ++column)
        {
            Gdiplus::ARGB pixel;
            // memcpy allows rows at any alignment, and each pixel is read whole before it is
            // written, so converting in place works.
            std::memcpy(&pixel, from + column * 4, sizeof pixel);
            pixel = convert(pixel);
            std::memcpy(to + column * 4, &pixel, sizeof pixel);
        }
    }
}
}

Gdiplus::ARGB Premultiply(Gdiplus::ARGB straight)
{
    uint32_t alpha = straight >> 24;
    if (alpha == 255)
        return straight;
    if (alpha == 0)
        return 0;
    return (alpha << 24) | (Scaled((straight >> 16) & 0xFF, alpha) << 16) |
           (Scaled((straight >> 8) & 0xFF, alpha) << 8) | Scaled(straight & 0xFF, alpha);
}

Gdiplus::ARGB Unpremultiply(Gdiplus::ARGB premultiplied)
{
    uint32_t alpha = premultiplied >> 24;
    if (alpha == 255)
        return premultiplied;
    if (alpha == 0)
        return 0;
    return (alpha << 24) | (Unscaled((premultiplied >> 16) & 0xFF, alpha) << 16) |
           (Unscaled((premultiplied >> 8) & 0xFF, alpha) << 8) | Unscaled(premultiplied & 0xFF, alpha);
}

void PremultiplyRows(const BYTE* source, INT sourceStride, BYTE* target, INT targetStride, INT width, INT height)
{
    ConvertRows(source, sourceStride, target, targetStride, width, height, Premultiply);
}

void UnpremultiplyRows(const BYTE* source, INT sourceStride, BYTE* target, INT targetStride, INT width, INT height)
{
    ConvertRows(source, sourceStride, target, targetStride, width, height, Unpremultiply);
}
}
