#pragma once
// The colour of the skin model, the renderers and the bitmaps: four single-precision
// components red, green, blue, alpha, nominally 0 to 1 and never clamped on their own. Packed
// it is 0xAARRGGBB, the pixel format of bitmaps; as text (skin keys) "0x" and eight
// hexadecimal digits of alpha, red, green and blue.
#include "ZIZizuzorir/Utilities/Storage/StringFwd.h"

#include <cstdint>

namespace VX
{
struct ColorRGBA
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    // Each byte of 0xAARRGGBB times 1/255.
    static ColorRGBA FromARGB(const uint32_t& packed);
    // Reads "0x" (or "0X", optional) and hexadecimal digits, as many as the text is long: 2
    // set alpha alone, 6 red, green and blue, 8 all four; characters after the first that is
    // not a hexadecimal digit count for the length but read as nothing (no digit reads 0). Any
    // other length, and null, change nothing. Answers this colour.
    ColorRGBA& FromHexText(const char* text);
    // Each component times 255, rounded half away from zero, limited to 0..255.
    uint32_t ToARGB() const;
    // "0x%02x%02x%02x%02x" of alpha, red, green, blue: each component times 255, truncated
    // toward zero (0.5 writes 7f) and limited to 0..255, so the text is always ten characters.
    StringW ToHexText() const;

    // All four components equal exactly.
    friend bool operator==(const ColorRGBA& a, const ColorRGBA& b)
    {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    }
};
}
