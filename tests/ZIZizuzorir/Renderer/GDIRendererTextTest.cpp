// The GDI+ back-end's fonts: its font cache, metrics and measuring, in the fixture font.
#include "Platform/Imaging/GdiplusText.h"
#include "ZIZizuzorir/Renderer/Gdi/GDIRenderer.h"
#include "tests/support/Gui/FixtureFonts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VX;

namespace
{
// Drives the GDI+ renderer's font functions directly, without a window or a picture. googletest
// builds a new fixture object for each test, so each test has its own renderer and cache, and the
// expected entry counts depend on the test's own calls alone.
class GDIRendererTextTest : public testing::Test
{
protected:
    void SetUp() override { TestSupport::Gui::UseFixtureFonts(); }
    // The measuring hook is global and outlives the test that set it. Left in place, it would feed
    // later tests a made-up right edge.
    void TearDown() override { Platform::Imaging::SetMeasuredRightEdgeHook(nullptr); }

    static RCPtr<LFont> DejaVu(float size, int32_t style = 0) { return LFont::GetFont(u"DejaVu Sans", size, style); }

    RCPtr<LGDIRenderer> renderer{new LGDIRenderer};
};

TEST_F(GDIRendererTextTest, MetricsFollowTheFamilysDesignMetrics)
{
    struct Case
    {
        float size;
        int32_t style;
        int32_t height, ascent, descent;
    };
    // DejaVu Sans: 2048 units per em, cell ascent 1901, descent 483, line spacing 2384.
    const Case cases[] = {{10, 0, 16, -13, 4}, {12, 0, 19, -15, 4}, {24, 0, 38, -30, 8}, {10, 1, 16, -13, 4}};
    // The values match sizes in points at 96 dpi, each rounded away from zero. Size 10 is 13.33
    // pixels: 1901 / 2048 of it is 12.38, giving -13, 483 / 2048 is 3.14, giving 4, and 2384 /
    // 2048 is 15.52, giving 16. Since each is rounded alone, ascent and descent may add up to more
    // than the height, here 17 against 16.
    for (const Case& c : cases)
    {
        int32_t height = -1, ascent = -1, descent = -1;
        EXPECT_EQ(renderer->GetFontMetrics(DejaVu(c.size, c.style), height, ascent, descent), S_OK);
        EXPECT_EQ(height, c.height) << c.size;
        EXPECT_EQ(ascent, c.ascent) << c.size;
        EXPECT_EQ(descent, c.descent) << c.size;
    }
}

TEST_F(GDIRendererTextTest, AFamilyThatIsNotInstalledMeasuresNothing)
{
    RCPtr<LFont> missing = LFont::GetFont(u"No Such Family", 10, 0);
    int32_t height = -1, ascent = -1, descent = -1;
    renderer->GetFontMetrics(missing, height, ascent, descent);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(ascent, 0);
    EXPECT_EQ(descent, 0);
    RectT<float> bounds{1, 1, 1, 1};
    renderer->MeasureText(bounds, u"text", missing);
    EXPECT_EQ(bounds, (RectT<float>{}));
    ASSERT_EQ(renderer->GetFontCache().size(), 2u); // kept: the family is not looked up again
    EXPECT_FALSE(renderer->GetFontCache()[0].mFontFamily);
}

TEST_F(GDIRendererTextTest, CacheEntriesByUnitAndScaleSharedByEqualFonts)
{
    RCPtr<LFont> font = DejaVu(10);
    int32_t height, ascent, descent;
    renderer->GetFontMetrics(font, height, ascent, descent);
    RectT<float> bounds;
    renderer->MeasureText(bounds, u"a", font);
    // A reference to the renderer's own vector, so the size checks further down see the entries
    // added in between.
    const std::vector<LGDIRenderer::FontEntry>& cache = renderer->GetFontCache();
    ASSERT_EQ(cache.size(), 2u); // pixel unit for metrics, point unit for measuring
    EXPECT_EQ(cache[0].mUnit, LGDIRenderer::kUnitPixel);
    EXPECT_EQ(cache[1].mUnit, LGDIRenderer::kUnitPoint);

    // Another font object of the same family, size and style shares them.
    ASSERT_EQ(font->ReleaseInternalReferences(), S_OK);
    RCPtr<LFont> again = DejaVu(10);
    // The two calls below only prove sharing by value if this is a different object, hence the
    // ASSERT.
    ASSERT_NE(again, font);
    renderer->GetFontMetrics(again, height, ascent, descent);
    renderer->MeasureText(bounds, u"a", again);
    EXPECT_EQ(cache.size(), 2u);

    // The scale multiplies the size; names are compared by their code units.
    EXPECT_EQ(renderer->GetFontEntry(font, LGDIRenderer::kUnitPoint, 1.25f)->mEmSize, 12.5f);
    // 8 × 1.25 gives size 10, the same size, style and unit as the existing DejaVu Sans point
    // entry. Only the spelling of the name keeps the two apart.
    renderer->GetFontEntry(LFont::GetFont(u"dejavu sans", 8, 0), LGDIRenderer::kUnitPoint, 1.25f);
    renderer->GetFontEntry(DejaVu(8, 1), LGDIRenderer::kUnitPoint, 1.0f);
    renderer->GetFontEntry(DejaVu(8), LGDIRenderer::kUnitPoint, 1.0f);
    ASSERT_EQ(cache.size(), 6u);
    // Neighbours must be in strict order, which also rules out duplicates. The order is size, then
    // style, then unit, then name, as the six checks after the loop show.
    for (size_t i = 1; i < cache.size(); ++i)
    {
        const LGDIRenderer::FontEntry& before = cache[i - 1];
        const LGDIRenderer::FontEntry& after = cache[i];
        EXPECT_TRUE(LGDIRenderer::EntryBefore(before, after.mEmSize, after.mStyle, after.mUnit, after.mFamilyName))
            << i;
    }
    EXPECT_EQ(cache[0].mEmSize, 8.0f);
    EXPECT_EQ(cache[1].mStyle, 1);
    EXPECT_EQ(cache[2].mUnit, LGDIRenderer::kUnitPixel);
    EXPECT_EQ(cache[3].mFamilyName, StringW(u"DejaVu Sans"));
    EXPECT_EQ(cache[4].mFamilyName, StringW(u"dejavu sans"));
    EXPECT_EQ(cache[5].mEmSize, 12.5f);
}

TEST_F(GDIRendererTextTest, MeasuringIncludesTrailingSpacesAndThreeExtraPixels)
{
    RCPtr<LFont> font = DejaVu(10);
    RectT<float> empty{1, 1, 1, 1};
    renderer->MeasureText(empty, u"", font);
    EXPECT_EQ(empty, (RectT<float>{}));

    RectT<float> space, word, wordAndSpaces;
    renderer->MeasureText(space, u" ", font);
    renderer->MeasureText(word, u"Tolvar", font);
    renderer->MeasureText(wordAndSpaces, u"Tolvar   ", font);
    EXPECT_GE(space.width, 4); // not empty: a pixel at least, and the 3 extra
    EXPECT_EQ(space.width, std::floor(space.width));
    // The box is relative to the baseline: its top is the ascent and its height the line height of
    // the metrics for size 10.
    EXPECT_EQ(space.y, -13);
    EXPECT_EQ(space.height, 16);
    EXPECT_GT(word.width, 30);
    // Both widths contain the 3 extra pixels, so these cancel out and the difference is that of
    // the three trailing spaces.
    EXPECT_GT(wordAndSpaces.width, word.width + 6);
}

TEST_F(GDIRendererTextTest, TheMeasuredRightEdgeIsRoundedUpWithinAToleranceAndThreeAdded)
{
    struct Case
    {
        float right;
        float width;
    };
    // 10.0002 is past the tolerance and goes up to 11, plus 3 is 14. 10.00005 is within it and
    // stays 10, giving 13. An edge of 0 stays 0 without the 3.
    const Case cases[] = {{10.0002f, 14}, {10.00005f, 13}, {10, 13}, {0.5f, 4}, {0, 0}};
    RCPtr<LFont> font = DejaVu(10);
    for (const Case& c : cases)
    {
        Platform::Imaging::SetMeasuredRightEdgeHook([&](std::u16string_view, Gdiplus::REAL& right) {
            right = c.right;
            return true;
        });
        RectT<float> bounds;
        renderer->MeasureText(bounds, u"x", font);
        EXPECT_EQ(bounds, (RectT<float>{0, -13, c.width, 16})) << c.right;
    }
}

TEST_F(GDIRendererTextTest, OnOtherScreensTheRightEdgeIsScaledToNinetySixDotsPerInchFirst)
{
    struct Case
    {
        float right;
        int32_t dpi;
        float width;
    };
    // 12.5 at 120 dpi is 12.5 × 96 / 120 = 10, plus 3 is 13. Rounding before scaling would give 13
    // × 0.8 = 10.4, then 11, then 14. 12.6 scales to 10.08 and does reach 14.
    const Case cases[] = {{10.0002f, 96, 14}, {12.5f, 120, 13}, {12.6f, 120, 14}, {10, 192, 8}, {0, 120, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LGDIRenderer::MeasuredWidth(c.right, c.dpi), c.width) << c.right << " at " << c.dpi;
}
}
