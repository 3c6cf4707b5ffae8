#pragma once
// Inside the imaging substitute: an installed face as fontconfig finds it, read by FreeType
// and drawn by Cairo.
#include "Platform/Imaging/GdiplusTypes.h"

#include <memory>
#include <string>

struct _cairo_font_face;

namespace Platform::Imaging
{
struct FontFace
{
    ~FontFace();

    _cairo_font_face* CairoFace = nullptr; // owns the FreeType face
    // Design units.
    WORD EmHeight = 0;
    WORD CellAscent = 0;
    WORD CellDescent = 0;
    WORD LineSpacing = 0;
};

// The face of the family (compared ignoring case) in the style's weight and slant; null when
// fontconfig lists no such family.
std::shared_ptr<FontFace> FindFontFace(const std::u16string& family, INT style);
// Whether fontconfig lists a face of the family.
bool FontFamilyInstalled(const std::u16string& family);
}
