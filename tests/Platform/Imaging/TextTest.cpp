// GDI+'s text over fontconfig, FreeType and Cairo, in the fixture font: families and their
// design metrics, font heights, measured character ranges and drawn strings.
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusGraphics.h"
#include "Platform/Imaging/GdiplusText.h"
#include "tests/support/Gui/FixtureFonts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace Gdiplus;

// Switches to the fixture fonts before each test, since the metrics and widths expected below are
// those of that one DejaVu Sans.
class TextTest : public testing::Test
{
protected:
    void SetUp() override { TestSupport::Gui::UseFixtureFonts(); }

    // The right edge of the range of `text` measured with the flags.
    static REAL RightEdge(Graphics& graphics, const Font& font, const WCHAR* text, CharacterRange range, INT flags)
    {
        // A single range yields a single region. The length -1 stands for a string that ends at
        // its null, and the layout rectangle is so large that it neither wraps nor cuts the text.
        StringFormat format(flags);
        format.SetMeasurableCharacterRanges(1, &range);
        Region region;
        EXPECT_EQ(graphics.MeasureCharacterRanges(text, -1, &font, RectF{0, 0, 9999, 9999}, &format, 1, &region), Ok);
        RectF bounds;
        region.GetBounds(&bounds, &graphics);
        return bounds.X + bounds.Width;
    }
};

TEST_F(TextTest, FamiliesAreFoundByTheirNameIgnoringCase)
{
    struct Case
    {
        const WCHAR* name;
        Status status;
    };
    // Case does not matter, but the name has to match as a whole: the bare "DejaVu" is not found.
    const Case cases[] = {{u"DejaVu Sans", Ok},
                          {u"dejavu SANS", Ok},
                          {u"DejaVu", FontFamilyNotFound},
                          {u"No Such Family", FontFamilyNotFound},
                          {u"", FontFamilyNotFound},
                          {nullptr, FontFamilyNotFound}};
    for (const Case& c : cases)
    {
        FontFamily family(c.name);
        EXPECT_EQ(family.GetLastStatus(), c.status) << (c.name ? std::string(c.name, c.name + 3) : "null");
        bool found = c.status == Ok;
        // The metrics are in design units, 2048 to the em, and the line spacing is ascent plus
        // descent: 1901 + 483 = 2384. A family that was not found answers 0 to all four.
        EXPECT_EQ(family.GetEmHeight(FontStyleRegular), found ? 2048 : 0);
        EXPECT_EQ(family.GetCellAscent(FontStyleRegular), found ? 1901 : 0);
        EXPECT_EQ(family.GetCellDescent(FontStyleRegular), found ? 483 : 0);
        EXPECT_EQ(family.GetLineSpacing(FontStyleRegular), found ? 2384 : 0);
    }
}

TEST_F(TextTest, FontHeightsByUnit)
{
    FontFamily family(u"DejaVu Sans");
    FontFamily missing(u"No Such Family");
    struct Case
    {
        const FontFamily* family;
        REAL size;
        Unit unit;
        REAL dpi;
        Status status;
        REAL height;
    };
    // The height is the line spacing scaled from design units to the font's size: 2384 × 10 / 2048
    // = 11.64. A point is 1/72 inch, so at 96 dpi a size in points grows by 96 / 72 to 15.52.
    const Case cases[] = {
        {&family, 10, UnitPoint, 72, Ok, 2384 * 10 / 2048.0f},
        {&family, 10, UnitPoint, 96, Ok, 2384 * 10 / 2048.0f * 96 / 72},
        {&family, 10, UnitPixel, 72, Ok, 2384 * 10 / 2048.0f},
        {&family, 10, UnitPixel, 120, Ok, 2384 * 10 / 2048.0f}, // pixels do not depend on it
        {&missing, 10, UnitPoint, 96, FontFamilyNotFound, 0},
        {&family, 0, UnitPoint, 96, InvalidParameter, 0},
        {nullptr, 10, UnitPoint, 96, InvalidParameter, 0},
        {&family, 10, UnitWorld, 96, InvalidParameter, 0},
    };
    for (const Case& c : cases)
    {
        // A font that could not be made can still be asked for its height and answers 0.
        Font font(c.family, c.size, FontStyleRegular, c.unit);
        EXPECT_EQ(font.GetLastStatus(), c.status) << c.size << " " << c.unit;
        EXPECT_NEAR(font.GetHeight(c.dpi), c.height, 1e-4) << c.size << " " << c.unit << " at " << c.dpi;
    }
}

TEST_F(TextTest, RangesSpanTheirCharactersAdvancesFromASixthOfAnEm)
{
    Bitmap bitmap(1, 1);
    Graphics graphics(&bitmap);
    FontFamily family(u"DejaVu Sans");
    Font font(&family, 12, FontStyleRegular, UnitPixel);
    // GDI+ leaves a sixth of an em free before the text, here 2 pixels, and the measured ranges
    // include that offset.
    REAL lead = 12 / 6.0f;
    REAL ab = RightEdge(graphics, font, u"ab  ", {0, 2}, 0);
    EXPECT_GT(ab, lead + 10);
    struct Case
    {
        CharacterRange range;
        INT flags;
        REAL right; // 0: more than `ab`
    };
    // Each right edge is compared with `ab`, the edge of the first two characters. The range {1,
    // 1} starts later but ends at the same place, and the empty range {0, 0} collapses to the
    // lead.
    const Case cases[] = {
        {{0, 4}, 0, ab},                                     // trailing spaces left out
        {{0, 4}, StringFormatFlagsMeasureTrailingSpaces, 0}, // and measured
        {{1, 1}, 0, ab},                                     // the second character alone
        {{0, 0}, 0, lead},
    };
    for (const Case& c : cases)
    {
        REAL right = RightEdge(graphics, font, u"ab  ", c.range, c.flags);
        if (c.right == 0)
            EXPECT_GT(right, ab + 6);
        else
            EXPECT_NEAR(right, c.right, 1e-4) << c.range.First << "+" << c.range.Length;
    }

    StringFormat pastTheEnd;
    // The range starts at character 2 and would end at 5, one past the four characters of the
    // string.
    CharacterRange beyond{2, 3};
    pastTheEnd.SetMeasurableCharacterRanges(1, &beyond);
    Region region;
    EXPECT_EQ(graphics.MeasureCharacterRanges(u"ab  ", -1, &font, RectF{}, &pastTheEnd, 1, &region), InvalidParameter);
}

TEST_F(TextTest, StringsAreDrawnAntiAliasedFromTheLayoutCornerOnOneLine)
{
    FontFamily family(u"DejaVu Sans");
    Font font(&family, 20, FontStyleRegular, UnitPixel);
    FontFamily missingFamily(u"No Such Family");
    Font missing(&missingFamily, 20, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(0xFF000000));
    Bitmap bitmap(200, 40);
    Graphics graphics(&bitmap);
    EXPECT_EQ(graphics.DrawString(u"Tolvar", -1, &missing, RectF{10, 5, 0, 0}, nullptr, &black), InvalidParameter);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    // A layout rectangle of zero size sets only the corner; the string is neither wrapped nor cut
    // to it.
    EXPECT_EQ(graphics.DrawString(u"Tolvar", -1, &font, RectF{10, 5, 0, 0}, nullptr, &black), Ok);
    graphics.Flush();

    // The box around all pixels that are not fully transparent. The start values lie at the
    // opposite ends, so the first such pixel replaces them; `bottom` is one past the last row, and
    // `partial` counts pixels of alpha 1 to 254.
    INT left = 200, top = 40, bottom = 0, partial = 0;
    for (INT y = 0; y < 40; ++y)
        for (INT x = 0; x < 200; ++x)
        {
            Color color;
            bitmap.GetPixel(x, y, &color);
            if ((color.GetValue() >> 24) == 0)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
            partial += (color.GetValue() >> 24) < 255;
        }
    EXPECT_GT(partial, 0);       // grey levels at the edges
    // An em of 20 pixels has a sixth of 3.33, taken as 3 with one pixel of play to each side.
    EXPECT_GE(left, 10 + 3 - 1); // a sixth of an em in
    EXPECT_LE(left, 10 + 3 + 1); // the T's stem starts right there
    EXPECT_GE(top, 5);           // below the line's top
    // For a size in pixels the dpi plays no part: 2384 × 20 / 2048 = 23.28, rounded up to 24, so
    // no ink may lie below row 28.
    EXPECT_LE(bottom, 5 + INT(std::ceil(font.GetHeight(96))));
}
}
