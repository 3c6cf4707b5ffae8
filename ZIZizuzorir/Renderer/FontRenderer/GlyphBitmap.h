#pragma once
// A glyph slot's rendered bitmap as the glyph processors take it: one byte of coverage per
// pixel, monochrome bitmaps expanded to 0 and 255.
#include "ZIZizuzorir/Utilities/Graphics/PixelBuffer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace VX
{
// Renders the slot in `mode`, else in the other of monochrome and anti-aliased; null when
// neither works.
RCPtr<LPixelBuffer<unsigned char>> RenderGlyphBitmap(FT_GlyphSlot slot, FT_Render_Mode mode);
}
