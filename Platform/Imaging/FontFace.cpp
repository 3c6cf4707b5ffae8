#include "Platform/Imaging/FontFace.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Text/TextConversion.h"

#include <cairo-ft.h>
#include "Platform/Access/OwnFontconfig.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>

namespace Platform::Imaging
{
namespace
{
// One FreeType library for the process, made at first use and kept.
FT_Library Library()
{
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

const cairo_user_data_key_t kFaceKey{};

void DoneFace(void* face)
{
    FT_Done_Face(static_cast<FT_Face>(face));
}

// Fontconfig's match for the family in the style, or null when the match is of another family.
FcPattern* MatchFamily(const std::u16string& family, INT style)
{
    if (family.empty() || !Platform::StartOwnFontconfig())
        return nullptr;
    std::string name = Utf16ToUtf8(family.data(), family.size());
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & 2) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    // Fontconfig answers every request with some face: only one that carries the family's name
    // among its names is of the family.
    FcChar8* matchedFamily = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(matchedFamily, reinterpret_cast<const FcChar8*>(name.c_str())) == 0)
            return match;
    FcPatternDestroy(match);
    return nullptr;
}
}

FontFace::~FontFace()
{
    if (CairoFace)
        cairo_font_face_destroy(CairoFace);
}

bool FontFamilyInstalled(const std::u16string& family)
{
    FcPattern* match = MatchFamily(family, 0);
    if (match)
        FcPatternDestroy(match);
    return match != nullptr;
}

std::shared_ptr<FontFace> FindFontFace(const std::u16string& family, INT style)
{
    FcPattern* match = MatchFamily(family, style);
    if (!match)
        return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    // Fontconfig lists the user's own font folders too: a FIFO put in a file's place must not
    // hold the caller.
    Platform::FileDescriptor fd(file ? Platform::OpenReadableFile(reinterpret_cast<const char*>(file)) : -1);
    bool opened =
        fd && Library() && FT_New_Face(Library(), Platform::OpenFilePath(fd.Get()).c_str(), index, &face) == 0;
    FcPatternDestroy(match);
    if (!opened)
        return nullptr;

    auto made = std::make_shared<FontFace>();
    made->EmHeight = face->units_per_EM;
    auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int ascent = os2 ? os2->usWinAscent : face->ascender;
    int descent = os2 ? os2->usWinDescent : -face->descender;
    int headerSpacing = face->height; // ascender − descender + line gap
    made->CellAscent = WORD(std::clamp(ascent, 0, 0xFFFF));
    made->CellDescent = WORD(std::clamp(descent, 0, 0xFFFF));
    made->LineSpacing = WORD(std::clamp(std::max(ascent + descent, headerSpacing), 0, 0xFFFF));

    made->CairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(made->CairoFace, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy(made->CairoFace);
        made->CairoFace = nullptr;
        FT_Done_Face(face);
        return nullptr;
    }
    return made;
}
}
