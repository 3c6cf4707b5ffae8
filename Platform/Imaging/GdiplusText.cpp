/*
 * Measures and draws a single run of text with Cairo, using faces that a FontFamily looks up and a
 * Font pairs with a size. Measuring and drawing share the same unhinted font options and the same
 * left margin of a sixth of an em, so measured ranges line up with drawn glyphs. Metrics are in
 * the face's design units and become pixels by multiplying with the em size in pixels and dividing
 * by EmHeight. A hook shared by the whole process can supply a range's right edge in place of the
 * computed one.
 */
#include "Platform/Imaging/GdiplusText.h"

#include "Platform/Imaging/FontFace.h"
#include "Platform/Imaging/GdiplusGraphics.h"
#include "Platform/Text/TextConversion.h"

#include <cairo.h>

#include <algorithm>

namespace Platform::Imaging
{
namespace
{
MeasuredRightEdgeHook& RightEdgeHook()
{
    // Built on first use, so it can be set at any point of program start.
    static MeasuredRightEdgeHook hook;
    return hook;
}

// Glyph placement without hinting, so that advances are the design advances scaled.
cairo_font_options_t* TextOptions(cairo_antialias_t antialias)
{
    // The caller destroys the returned options.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, antialias);
    return options;
}

// The advance of the UTF-16 text set in the face at `emPixels`.
double Advance(const FontFace& face, double emPixels, std::u16string_view text)
{
    if (text.empty())
        return 0;
    std::string utf8 = Utf16ToUtf8(text.data(), text.size());
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, emPixels, emPixels);
    // The identity matrix keeps the advance in unscaled pixels, whatever the world transform of
    // the graphics is.
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = TextOptions(CAIRO_ANTIALIAS_GRAY);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face.CairoFace, &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_text_extents_t extents{};
    cairo_scaled_font_text_extents(font, utf8.c_str(), &extents);
    cairo_scaled_font_destroy(font);
    return extents.x_advance;
}

std::u16string_view TextOf(const WCHAR* text, INT length)
{
    if (!text)
        return {};
    // A negative length reads up to the terminating null. The view only borrows the text, which
    // must outlive it.
    return length < 0 ? std::u16string_view(text) : std::u16string_view(text, size_t(length));
}
}

void SetMeasuredRightEdgeHook(MeasuredRightEdgeHook hook)
{
    RightEdgeHook() = std::move(hook);
}
}

namespace Gdiplus
{
using Platform::Imaging::FontFace;

FontFamily::FontFamily(const WCHAR* name) : mName(name ? name : u"")
{
    if (!Platform::Imaging::FontFamilyInstalled(mName))
        mStatus = FontFamilyNotFound;
}

FontFamily::~FontFamily() = default;

std::shared_ptr<FontFace> FontFamily::Face(INT style) const
{
    if (mStatus != Ok)
        return nullptr;
    // Only the bold and italic bits choose a face, so other style bits share it. Faces are looked
    // up on first request and kept; a lookup that found nothing is repeated next time.
    std::shared_ptr<FontFace>& face = mFaces[style & FontStyleBoldItalic];
    if (!face)
        face = Platform::Imaging::FindFontFace(mName, style & FontStyleBoldItalic);
    return face;
}

WORD FontFamily::Metric(INT style, WORD FontFace::*metric) const
{
    std::shared_ptr<FontFace> face = Face(style);
    // A style without a face answers 0, which callers must not divide by.
    return face ? (*face).*metric : 0;
}

WORD FontFamily::GetEmHeight(INT style) const
{
    return Metric(style, &FontFace::EmHeight);
}

WORD FontFamily::GetCellAscent(INT style) const
{
    return Metric(style, &FontFace::CellAscent);
}

WORD FontFamily::GetCellDescent(INT style) const
{
    return Metric(style, &FontFace::CellDescent);
}

WORD FontFamily::GetLineSpacing(INT style) const
{
    return Metric(style, &FontFace::LineSpacing);
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : mFace(family ? family->Face(style) : nullptr), mEmSize(emSize), mStyle(style), mUnit(unit)
{
    // The negated comparison also refuses a NaN size. An EmHeight of 0 is refused below because
    // GetHeight and DrawString divide by it.
    if (!family || (unit != UnitPixel && unit != UnitPoint) || !(emSize > 0))
        mStatus = InvalidParameter;
    else if (!mFace || mFace->EmHeight == 0)
        mStatus = FontFamilyNotFound;
}

Font::~Font() = default;

REAL Font::EmPixels(REAL dpi) const
{
    // A point is 1/72 inch: 12 points at 96 dpi are 16 pixels. Pixel sizes ignore the resolution.
    return mUnit == UnitPoint ? mEmSize * dpi / 72 : mEmSize;
}

REAL Font::GetHeight(REAL dpi) const
{
    if (mStatus != Ok)
        return 0;
    // With a LineSpacing of 2400, an EmHeight of 2000 and 16 pixels, the height is 19.2.
    return REAL(double(mFace->LineSpacing) * EmPixels(dpi) / mFace->EmHeight);
}

Status StringFormat::SetMeasurableCharacterRanges(INT rangeCount, const CharacterRange* ranges)
{
    if (rangeCount < 0 || (rangeCount > 0 && !ranges))
        return InvalidParameter;
    // Replaces the earlier ranges; a count of 0 clears them.
    mRanges.assign(ranges, ranges + rangeCount);
    return Ok;
}

Status StringFormat::SetTrimming(StringTrimming trimming)
{
    mTrimming = trimming;
    return Ok;
}

Status StringFormat::SetFormatFlags(INT flags)
{
    mFlags = flags;
    return Ok;
}

Status Region::GetBounds(RectF* rect, const Graphics*) const
{
    if (!rect)
        return InvalidParameter;
    *rect = mBounds;
    return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    mTextHint = hint;
    return Ok;
}

Status Graphics::MeasureCharacterRanges(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                                        const StringFormat* format, INT regionCount, Region* regions) const
{
    if (!mCairo || !text || !font || font->GetLastStatus() != Ok || !format || !regions ||
        regionCount < format->GetMeasurableCharacterRangeCount())
        return Record(InvalidParameter);
    std::u16string_view whole = Platform::Imaging::TextOf(text, length);
    const FontFace& face = *font->mFace;
    double em = font->EmPixels(GetDpiY());
    double lead = em / 6;
    bool trailingSpaces = (format->mFlags & StringFormatFlagsMeasureTrailingSpaces) != 0;
    auto measured = [&](std::u16string_view upTo) {
        // For text of spaces alone the search answers npos, and npos + 1 wraps to 0, giving an
        // empty view.
        return trailingSpaces ? upTo : upTo.substr(0, upTo.find_last_not_of(u' ') + 1);
    };
    // Edges are measured from the start of the text, not from the range. With an em of 24 the lead
    // is 4; if the text before a range advances 30 and the text up to its end 50, the edges are 34
    // and 54 and the width is 20.
    auto rightEdge = [&](std::u16string_view upTo) {
        return lead + Platform::Imaging::Advance(face, em, measured(upTo));
    };
    REAL height = font->GetHeight(GetDpiY());
    for (size_t i = 0; i < format->mRanges.size(); ++i)
    {
        const CharacterRange& range = format->mRanges[i];
        // The sum is made in size_t, where two large INT values cannot overflow. Regions of
        // earlier ranges have already been written when a later one fails.
        if (range.First < 0 || range.Length < 0 || size_t(range.First) + size_t(range.Length) > whole.size())
            return Record(InvalidParameter);
        std::u16string_view upToEnd = whole.substr(0, size_t(range.First + range.Length));
        REAL given = 0;
        if (Platform::Imaging::RightEdgeHook() && Platform::Imaging::RightEdgeHook()(measured(upToEnd), given))
        {
            // A given edge: the range spans from the layout rectangle's left edge to it.
            regions[i].mBounds = RectF{layout.X, layout.Y, given, height};
            continue;
        }
        double left = range.First == 0 ? lead : rightEdge(whole.substr(0, size_t(range.First)));
        double right = rightEdge(upToEnd);
        // When trailing spaces are not measured, a range holding only the spaces at the end has
        // equal edges and a width of 0. An empty range also gets no height.
        regions[i].mBounds =
            RectF{layout.X + REAL(left), layout.Y, REAL(std::max(right - left, 0.0)), range.Length > 0 ? height : 0};
    }
    return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat*,
                            const Brush* brush)
{
    if (!mCairo || !text || !font || font->GetLastStatus() != Ok || !brush)
        return Record(InvalidParameter);
    std::u16string_view whole = Platform::Imaging::TextOf(text, length);
    if (whole.empty())
        return Ok;
    const FontFace& face = *font->mFace;
    double em = font->EmPixels(GetDpiY());
    bool singleBit =
        mTextHint == TextRenderingHintSingleBitPerPixel || mTextHint == TextRenderingHintSingleBitPerPixelGridFit;
    // Text takes no half-pixel shift. Begin comes before the font calls so that End undoes the
    // font settings too.
    Begin(false, brush);
    cairo_font_options_t* options =
        Platform::Imaging::TextOptions(singleBit ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(mCairo, options);
    cairo_font_options_destroy(options);
    cairo_set_font_face(mCairo, face.CairoFace);
    cairo_set_font_size(mCairo, em);
    // Cairo places text by its baseline, so the ascent is added to the top of the layout: 1800 of
    // 2000 units at 20 pixels puts it 18 pixels down. Only the layout's corner is used; the text
    // is neither wrapped nor cut to its size.
    cairo_move_to(mCairo, layout.X + em / 6, layout.Y + em * face.CellAscent / face.EmHeight);
    std::string utf8 = Platform::Utf16ToUtf8(whole.data(), whole.size());
    cairo_show_text(mCairo, utf8.c_str());
    End();
    return Ok;
}
}
