/*
 * Renders a FreeType glyph slot and hands back a copy in a buffer of its own, because the slot
 * reuses its bitmap memory for the next glyph. An attempt counts only when its bitmap has a layout
 * CopyBitmap can read; otherwise the second mode is tried before giving up.
 */
#include "ZIZizuzorir/Renderer/FontRenderer/GlyphBitmap.h"

#include <cstring>

namespace VX
{
namespace
{
RCPtr<LPixelBuffer<unsigned char>> CopyBitmap(const FT_Bitmap& bitmap)
{
    int32_t width = static_cast<int32_t>(bitmap.width), rows = static_cast<int32_t>(bitmap.rows);
    RCPtr<LPixelBuffer<unsigned char>> pixels(new LPixelBuffer<unsigned char>(width, rows, width, nullptr));
    for (int32_t y = 0; y < rows && width > 0; ++y)
    {
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        unsigned char* row = pixels->GetPixelAddress(0, y);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        {
            // Eight pixels share a byte, the leftmost in the highest bit: x = 10 tests source[1]
            // against 0x80 >> 2 = 0x20.
            for (int32_t x = 0; x < width; ++x)
                row[x] = (source[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        }
        else
        {
            std::memcpy(row, source, static_cast<size_t>(width));
        }
    }
    return pixels;
}

bool Usable(const FT_Bitmap& bitmap)
{
    // A blank glyph such as a space may have no buffer, so this comes before the pointer check.
    if (bitmap.rows == 0 || bitmap.width == 0)
        return true;
    if (bitmap.pitch <= 0 || !bitmap.buffer)
        return false;
    return bitmap.pixel_mode == FT_PIXEL_MODE_MONO || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
}
}

RCPtr<LPixelBuffer<unsigned char>> RenderGlyphBitmap(FT_GlyphSlot slot, FT_Render_Mode mode)
{
    FT_Render_Mode other = mode == FT_RENDER_MODE_MONO ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    for (FT_Render_Mode attempt : {mode, other})
    {
        if (FT_Render_Glyph(slot, attempt) == 0 && Usable(slot->bitmap))
            return CopyBitmap(slot->bitmap);
    }
    return nullptr;
}
}
