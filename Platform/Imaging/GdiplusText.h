#pragma once
// GDI+'s text: font families, fonts, string formats and the regions that measured character
// ranges come back in. A family name resolves through fontconfig to the installed face of each
// style, which FreeType reads and Cairo draws; a name fontconfig does not list under that family
// (ignoring case) is not installed: the family and every font made of it report
// FontFamilyNotFound, and the text calls answer InvalidParameter for such a font and draw
// nothing.
//
// How GDI+'s numbers map onto the face: the em height is the face's units per em, the cell
// ascent and descent are the OS/2 table's Windows ascent and descent (the horizontal header's
// ascender and descender when there is no such table), and the line spacing is the larger of
// their sum and the horizontal header's ascender − descender + line gap. A font's em size is in
// its unit: pixels are world units, a point is 1/72 inch at the graphics' resolution.
//
// How measuring and drawing map onto Cairo: glyphs are laid out with unhinted metrics (hint
// metrics off), so a string's advance is the sum of its glyphs' design advances scaled to the
// em size and does not depend on where the text lands. As in GDI+'s generic string format, a
// line starts 1/6 em right of the layout rectangle's left edge; its baseline lies the cell
// ascent below the rectangle's top. A measured character range spans from the advance of the
// text before it to the advance of the text up to its end (without the range's trailing spaces
// unless the format measures them), and the line's height. Text is set on one line: it is
// neither wrapped nor cut by the layout rectangle. Glyphs are drawn anti-aliased (grey levels)
// unless the rendering hint asks for single-bit glyphs. Underline and strike-out are not drawn.
//
// A family, font or format is used by one thread at a time.
#include "Platform/Imaging/GdiplusDrawingObjects.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace Platform::Imaging
{
struct FontFace;

// For tests: when set and answering true for the text up to a measured range's end, the range
// spans from the layout rectangle's left edge to `right` from there, whatever the face says.
using MeasuredRightEdgeHook = std::function<bool(std::u16string_view text, Gdiplus::REAL& right)>;
void SetMeasuredRightEdgeHook(MeasuredRightEdgeHook hook);
}

namespace Gdiplus
{
class Graphics;

enum FontStyle
{
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

enum TextRenderingHint : int
{
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum StringFormatFlags
{
    StringFormatFlagsMeasureTrailingSpaces = 0x00000800,
};

enum StringTrimming
{
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
};

struct CharacterRange
{
    INT First = 0;
    INT Length = 0;
};

class FontFamily
{
public:
    // The installed family of that name (ignoring case); null or unknown: FontFamilyNotFound.
    explicit FontFamily(const WCHAR* name);
    ~FontFamily();
    FontFamily(const FontFamily&) = delete;
    FontFamily& operator=(const FontFamily&) = delete;

    Status GetLastStatus() const { return mStatus; }
    BOOL IsAvailable() const { return mStatus == Ok; }
    // In design units of the face of the style; 0 when the family is not installed.
    WORD GetEmHeight(INT style) const;
    WORD GetCellAscent(INT style) const;
    WORD GetCellDescent(INT style) const;
    WORD GetLineSpacing(INT style) const;

    // The face of the style (bold and italic bits), null when there is none.
    std::shared_ptr<Platform::Imaging::FontFace> Face(INT style) const;

private:
    WORD Metric(INT style, WORD Platform::Imaging::FontFace::*metric) const;

    std::u16string mName;
    Status mStatus = Ok;
    mutable std::shared_ptr<Platform::Imaging::FontFace> mFaces[4]; // by style & 3, made on demand
};

class Font
{
public:
    Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    Status GetLastStatus() const { return mStatus; }
    BOOL IsAvailable() const { return mStatus == Ok; }
    REAL GetSize() const { return mEmSize; }
    INT GetStyle() const { return mStyle; }
    Unit GetUnit() const { return mUnit; }
    // The line spacing in pixels at `dpi` dots per inch (a pixel-unit font's does not depend
    // on it).
    REAL GetHeight(REAL dpi) const;

private:
    friend class Graphics;
    // The em size in world units of a graphics of `dpi`.
    REAL EmPixels(REAL dpi) const;

    std::shared_ptr<Platform::Imaging::FontFace> mFace;
    REAL mEmSize;
    INT mStyle;
    Unit mUnit;
    Status mStatus = Ok;
};

class StringFormat
{
public:
    explicit StringFormat(INT formatFlags = 0, WORD language = 0) : mFlags(formatFlags) {}

    Status SetMeasurableCharacterRanges(INT rangeCount, const CharacterRange* ranges);
    INT GetMeasurableCharacterRangeCount() const { return INT(mRanges.size()); }
    Status SetTrimming(StringTrimming trimming);
    Status SetFormatFlags(INT flags);
    INT GetFormatFlags() const { return mFlags; }

private:
    friend class Graphics;
    INT mFlags;
    StringTrimming mTrimming = StringTrimmingCharacter;
    std::vector<CharacterRange> mRanges;
};

// A measured range: a rectangle.
class Region
{
public:
    Status GetBounds(RectF* rect, const Graphics* graphics) const;

private:
    friend class Graphics;
    RectF mBounds;
};
}
