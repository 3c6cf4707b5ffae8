// The GDI+ back-end's fonts and text: the font cache, font metrics, measuring and drawing.
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusGraphics.h"
#include "Platform/Imaging/GdiplusText.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
// Half away from zero, in single precision.
int32_t RoundedHalfAway(float value)
{
    return static_cast<int32_t>(std::round(value));
}

// The entry's family, font and pixel metrics, as GDI+ reports the family's design metrics and
// the font's size and height at 72 dots per inch.
void MakeFont(LGDIRenderer::FontEntry& entry)
{
    entry.mFontFamily = std::make_unique<Gdiplus::FontFamily>(entry.mFamilyName.GetString());
    // An entry whose family or font cannot be had keeps a null font and its metrics are not
    // computed. Callers must test mGdiFont before using it.
    if (!entry.mFontFamily->IsAvailable())
    {
        entry.mFontFamily.reset();
        return;
    }
    entry.mGdiFont = std::make_unique<Gdiplus::Font>(entry.mFontFamily.get(), entry.mEmSize, entry.mStyle,
                                                     static_cast<Gdiplus::Unit>(entry.mUnit));
    if (!entry.mGdiFont->IsAvailable())
    {
        entry.mGdiFont.reset();
        return;
    }
    float em = entry.mFontFamily->GetEmHeight(entry.mStyle);
    float cellAscent = entry.mFontFamily->GetCellAscent(entry.mStyle);
    float cellDescent = entry.mFontFamily->GetCellDescent(entry.mStyle);
    float size = entry.mGdiFont->GetSize();
    float height72 = entry.mGdiFont->GetHeight(72);
    // Adding 0.499 before rounding takes nearly any fraction up to the next pixel: a height of 18
    // gives 24, and 18.1, which is 24.13 pixels, gives 25.
    entry.mHeight = RoundedHalfAway(height72 * 96 / 72 + 0.499f);
    // The ascent is negative, measured upwards from the baseline, and is rounded away from zero.
    // With em 2048, cell ascent 1854 and size 16 it is -19.31, stored as -20.
    entry.mAscent = RoundedHalfAway(cellAscent * 96 * -size / (em * 72) - 0.499f);
    entry.mDescent = RoundedHalfAway(cellDescent * 96 * size / (em * 72) + 0.499f);
}
}

LGDIRenderer::FontEntry::FontEntry() = default;
LGDIRenderer::FontEntry::FontEntry(FontEntry&&) noexcept = default;
LGDIRenderer::FontEntry& LGDIRenderer::FontEntry::operator=(FontEntry&&) noexcept = default;

// The font goes before the family it was made from, whatever the order of the members.
LGDIRenderer::FontEntry::~FontEntry()
{
    mGdiFont.reset();
    mFontFamily.reset();
}

// The order of the font cache: em size, style, unit, then family. EntryBefore is the same order
// seen from the other side; both must compare the same fields in the same sequence, or the search
// in GetFontEntry misses entries.
bool LGDIRenderer::KeyBefore(float emSize, int32_t style, int32_t unit, const StringW& family, const FontEntry& entry)
{
    if (emSize != entry.mEmSize)
        return emSize < entry.mEmSize;
    if (style != entry.mStyle)
        return style < entry.mStyle;
    if (unit != entry.mUnit)
        return unit < entry.mUnit;
    return family < entry.mFamilyName;
}

bool LGDIRenderer::EntryBefore(const FontEntry& entry, float emSize, int32_t style, int32_t unit, const StringW& family)
{
    if (emSize != entry.mEmSize)
        return entry.mEmSize < emSize;
    if (style != entry.mStyle)
        return entry.mStyle < style;
    if (unit != entry.mUnit)
        return entry.mUnit < unit;
    return entry.mFamilyName < family;
}

// Finds or makes the entry for a font at one unit and scale; null only for a null font. The
// pointer lasts until the next call that adds an entry, since the vector then moves its elements.
const LGDIRenderer::FontEntry* LGDIRenderer::GetFontEntry(const RCPtr<LFont>& font, int32_t unit, float scale)
{
    if (!font)
        return nullptr;
    const StringW& family = font->GetFamily();
    float emSize = scale * font->GetSize();
    int32_t style = font->GetStyle();
    // The cache is kept sorted, so this binary search ends at the first entry not before the key.
    // If the key is not before that entry either, the two are equal.
    auto found = std::partition_point(mFontCache.begin(), mFontCache.end(), [&](const FontEntry& entry) {
        return EntryBefore(entry, emSize, style, unit, family);
    });
    if (found != mFontCache.end() && !KeyBefore(emSize, style, unit, family, *found))
        return &*found;
    FontEntry entry;
    entry.mFamilyName = family;
    entry.mEmSize = emSize;
    entry.mStyle = style;
    entry.mUnit = unit;
    // An entry without a usable font is stored as well, so a missing family is not looked up in
    // GDI+ again on every call.
    MakeFont(entry);
    // Inserting at the place the search found keeps the cache sorted.
    return &*mFontCache.insert(found, std::move(entry));
}

float LGDIRenderer::MeasuredWidth(float right, int32_t dpi)
{
    // Brings the width to 96 dots per inch before rounding: at 192, a right edge of 100.4 becomes
    // 50.2.
    if (dpi != 96)
        right = 9600.0f / float(dpi) * right / 100.0f;
    // Rounds up to a whole pixel, then adds three pixels of room: 50.2 gives 51, then 54. A width
    // of zero stays zero.
    auto width = static_cast<int32_t>(right + 0.9999f);
    if (width > 0)
        width += 3;
    return float(width);
}

HRESULT LGDIRenderer::GetFontMetrics(const RCPtr<LFont>& font, int32_t& height, int32_t& ascent, int32_t& descent)
{
    // The metrics come from the entry in pixels at scale 1. A null font gives zeros, and the
    // result is still S_OK.
    const FontEntry* entry = GetFontEntry(font, kUnitPixel, 1.0f);
    height = entry ? entry->mHeight : 0;
    ascent = entry ? entry->mAscent : 0;
    descent = entry ? entry->mDescent : 0;
    return S_OK;
}

// GDI+ measures a character range covering the whole text, trailing spaces included, on a
// layout rectangle large enough never to wrap; only the range's right edge counts.
void LGDIRenderer::MeasureText(RectT<float>& bounds, const StringW& text, const RCPtr<LFont>& font)
{
    bounds = {};
    if (text.IsEmpty())
        return;
    // The metrics first: making their entry moves the others.
    int32_t height = 0, ascent = 0, descent = 0;
    GetFontMetrics(font, height, ascent, descent);
    // The unit is part of the key, so this is another entry than the one the metrics came from.
    const FontEntry* entry = GetFontEntry(font, kUnitPoint, 1.0f);
    // Stays zero when there is no font or measuring fails; the box then has no width but keeps the
    // metrics' height.
    float right = 0;
    if (entry && entry->mGdiFont)
    {
        Gdiplus::Graphics graphics(mMeasureBitmap.get());
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        Gdiplus::StringFormat format(0, 0);
        Gdiplus::CharacterRange whole{0, text.GetLength()};
        format.SetMeasurableCharacterRanges(1, &whole);
        format.SetTrimming(Gdiplus::StringTrimmingNone);
        format.SetFormatFlags(Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
        Gdiplus::Region region;
        Gdiplus::RectF measured;
        if (graphics.MeasureCharacterRanges(text.GetString(), text.GetLength(), entry->mGdiFont.get(),
                                            Gdiplus::RectF{0, 0, 9999, 9999}, &format, 1, &region) == Gdiplus::Ok &&
            region.GetBounds(&measured, &graphics) == Gdiplus::Ok)
            right = measured.X + measured.Width;
    }
    // The box's y is the negative ascent, so the box is placed relative to the baseline.
    bounds = {0, float(ascent), MeasuredWidth(right, mDpi), float(height)};
}

// A layout rectangle of no size neither wraps nor cuts the text; its line box starts one pixel
// above the position.
void LGDIRenderer::DrawText(const StringW& text, const RCPtr<LFont>& font, const PointT<int32_t>& position,
                            const ColorRGBA& color)
{
    Gdiplus::Graphics* graphics = CurrentGraphics();
    if (!graphics)
        return;
    // The text scale goes into the em size, so each scale has a cache entry of its own and glyphs
    // are made at their final size.
    const FontEntry* entry = GetFontEntry(font, kUnitPoint, mTextScale);
    if (!entry || !entry->mGdiFont)
        return;
    Gdiplus::SolidBrush brush(Gdiplus::Color(color.ToARGB()));
    graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    // A length of -1 makes GDI+ read up to the terminating null.
    graphics->DrawString(text.GetString(), -1, entry->mGdiFont.get(),
                         Gdiplus::RectF{float(position.x), float(position.y - 1), 0, 0}, nullptr, &brush);
}
}
