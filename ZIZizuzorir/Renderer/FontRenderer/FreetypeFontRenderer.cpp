#include "ZIZizuzorir/Renderer/FontRenderer/FreetypeFontRenderer.h"

#include "ZIZizuzorir/Renderer/FontRenderer/FreetypeLibrary.h"
#include "ZIZizuzorir/Renderer/FontRenderer/GlyphBitmap.h"
#include "Platform/Text/TextConversion.h"

#include FT_GLYPH_H

#include <algorithm>

namespace VX
{
namespace
{
// Below this many points glyphs are rendered monochrome: small anti-aliased text blurs.
constexpr float kAntiAliasedFromPoints = 8.0f;
constexpr float kDotsPerInch = 96.0f;
constexpr float kPointsPerInch = 72.0f;

// 26.6 fixed point to whole pixels, rounding toward minus infinity.
int32_t FloorPixels(FT_Pos value)
{
    return static_cast<int32_t>(value >> 6);
}

// A loaded glyph: FreeType's copy of it, freed with the record it served.
class GlyphCopy
{
public:
    ~GlyphCopy()
    {
        if (mGlyph)
            FT_Done_Glyph(mGlyph);
    }
    FT_Glyph* operator&() { return &mGlyph; }
    FT_Glyph Get() const { return mGlyph; }

private:
    FT_Glyph mGlyph = nullptr;
};

// Loads the glyph into the face's slot and fills in what the processor asked for: advance,
// box and (for NeedBitmap) the bitmap. False when it cannot be loaded or rendered.
bool LoadGlyph(FT_Face face, uint16_t query, FT_Render_Mode mode, LGlyphProcessor::SGlyph& glyph)
{
    GlyphCopy copy;
    if (FT_Load_Glyph(face, glyph.mGlyphIndex, FT_LOAD_DEFAULT) != 0 || FT_Get_Glyph(face->glyph, &copy) != 0)
        return false;
    glyph.mAdvance = LGlyphProcessor::SGlyph::PackAdvance(static_cast<int32_t>(face->glyph->advance.x),
                                                          static_cast<int32_t>(face->glyph->advance.y));
    if (query & (LGlyphProcessor::NeedBox | LGlyphProcessor::NeedBitmap))
    {
        FT_BBox box;
        FT_Glyph_Get_CBox(copy.Get(), FT_GLYPH_BBOX_PIXELS, &box);
        glyph.mLeft = static_cast<int32_t>(box.xMin);
        glyph.mTop = static_cast<int32_t>(-box.yMax);
        glyph.mRight = static_cast<int32_t>(box.xMax);
        glyph.mBottom = static_cast<int32_t>(-box.yMin);
    }
    if (query & LGlyphProcessor::NeedBitmap)
    {
        glyph.mBitmap = RenderGlyphBitmap(face->glyph, mode);
        if (!glyph.mBitmap)
            return false;
    }
    return true;
}
}

LFreetypeFontRenderer::LFreetypeFontRenderer(const RCPtr<LGlyphProcessor>& glyphProcessor,
                                             const RCPtr<LGlyphProcessor>& glyphRenderer)
    : LFontRenderer(glyphProcessor, glyphRenderer), mFreetype(LFreetypeLibrary::Acquire())
{
}

LFreetypeFontRenderer::~LFreetypeFontRenderer() = default;

HRESULT LFreetypeFontRenderer::GetFontMetrics(const ConstRCPtr<LFont>& font, int32_t& height, int32_t& ascent,
                                              int32_t& descent)
{
    FT_Size size = mFreetype->LookupSize(font);
    if (!size)
        return E_FAIL;
    ascent = -FloorPixels(size->metrics.ascender);
    descent = -FloorPixels(size->metrics.descender);
    int32_t nominal = static_cast<int32_t>(kDotsPerInch * font->GetSize() / kPointsPerInch);
    height = std::max({FloorPixels(size->metrics.height), nominal, descent - ascent});
    return S_OK;
}

int32_t LFreetypeFontRenderer::RenderString(const StringW& text, const ConstRCPtr<LFont>& font,
                                            const RCPtr<LGlyphProcessor>& processor, int32_t firstIndex,
                                            int32_t /*widthLimit*/, uint32_t flags)
{
    FT_Size size = mFreetype->LookupSize(font);
    if (!size || !processor)
        return 0;
    FT_Face face = size->face;
    bool kerning = FT_HAS_KERNING(face);
    FT_Render_Mode mode = font->GetSize() < kAntiAliasedFromPoints ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;

    processor->BeginString(font, flags);
    float penX = 0, penY = 0;
    FT_UInt previous = 0;
    LGlyphProcessor::SGlyph glyph;
    int32_t length = text.GetLength();
    const WCHAR* units = text.GetString();
    for (size_t i = 0, next = 0; i < size_t(length); i = next)
    {
        // By character: a character past U+FFFF is a pair of UTF-16 units, one glyph of the font
        // (a unit of no pair stands for U+FFFD).
        glyph.mIndex = firstIndex + int32_t(i);
        glyph.mCharCode = int32_t(Platform::NextCodePoint(units, size_t(length), next));
        glyph.mLeft = glyph.mTop = glyph.mRight = glyph.mBottom = 0;
        glyph.mAdvance = 0;
        glyph.mGlyphIndex = 0;
        glyph.mBitmap = nullptr;

        uint16_t query = processor->QueryGlyph(glyph);
        if (query != 0)
            glyph.mGlyphIndex = FT_Get_Char_Index(face, static_cast<FT_ULong>(glyph.mCharCode));
        // A character the font lacks takes no room: the next glyph sits where it would have.
        if (glyph.mGlyphIndex == 0)
            continue;
        if (query != 0 && !LoadGlyph(face, query, mode, glyph))
            continue;

        if (kerning)
        {
            if (previous != 0)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(face, previous, glyph.mGlyphIndex, FT_KERNING_DEFAULT, &delta) == 0)
                    penX += static_cast<float>(delta.x) / 64;
            }
            else if (glyph.mLeft < 0)
            {
                penX -= static_cast<float>(glyph.mLeft);
            }
        }
        glyph.mPenX = penX;
        glyph.mPenY = penY;
        processor->ProcessGlyph(glyph);

        penX += static_cast<float>(glyph.GetAdvanceX()) / 64;
        penY += static_cast<float>(glyph.GetAdvanceY()) / 64;
        previous = glyph.mGlyphIndex;
    }
    glyph.mBitmap = nullptr;
    processor->EndString();
    return length;
}
}
