/*
 * Checks how a colorizer is applied to bitmaps: tinting an image, filling a bitmap when there is
 * no image, and cutting the result by a mask. Blending works per channel with the colour's alpha
 * times the modifier as weight, while the image's own alpha is kept, or multiplied by the mask's
 * coverage. Expected pixels are either written out or computed from the same pattern that the
 * sheet resource contains, so that pattern and the resource must stay in step. Results are new
 * bitmaps; the tests also check that source images and the cached sheet do not change.
 */
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "tests/support/Imaging/ImageFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using VX::ColorRGBA;
using VX::LBitmap;
using VX::LColorizer;
using VX::RCPtr;

// The sheet compiled into this test program as the resource SHEET_PNG of type GDIPLUS.
const TestSupport::BgraImage kSheet = TestSupport::TestPattern(48, 16);

RCPtr<LColorizer> Solid(const ColorRGBA& color)
{
    return LColorizer::FindOrCreate(color, LColorizer::Solid, {}, 0, 0, 0, 0);
}

// The points are fractions of the bitmap's size, not pixels. For a radial gradient the start is
// the centre, and the distance from start to end is the radius.
RCPtr<LColorizer> Gradient(int32_t type, const ColorRGBA& from, const ColorRGBA& to, float startX, float startY,
                           float endX, float endY)
{
    return LColorizer::FindOrCreate(from, type, to, startX, startY, endX, endY);
}

// Goes through the float colour and packs it again with rounding, which gives back the stored
// byte.
uint32_t PixelAt(const RCPtr<LBitmap>& bitmap, int32_t x, int32_t y)
{
    return bitmap->GetColorAtPoint(x, y).ToARGB();
}

// Every pixel of the bitmap, row by row.
std::vector<uint32_t> AllPixels(const RCPtr<LBitmap>& bitmap)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < bitmap->GetRect().height; ++y)
        for (int32_t x = 0; x < bitmap->GetRect().width; ++x)
            pixels.push_back(PixelAt(bitmap, x, y));
    return pixels;
}

TEST(Colorizing, TintingBlendsTowardTheColourAndKeepsAlpha)
{
    // Each channel becomes v × (1 - a) + c × 255 × a + 0.5, cut to a whole number, with a = colour
    // alpha × modifier. Black a quarter toward white gives 63.75 + 0.5 = 64.25, so 64 or 0x40. The
    // pixel's alpha takes no part, so even a fully transparent pixel gets its colour changed.
    const struct
    {
        uint32_t Pixel;
        ColorRGBA Color;
        float AlphaModifier;
        uint32_t Expected;
        const char* Why;
    } cases[] = {
        {0xFFFFFFFF, {1, 0, 0, 1}, 1.0f, 0xFFFF0000, "opaque white takes opaque red exactly"},
        {0xFFFFFFFF, {1, 0, 0, 1}, 0.5f, 0xFFFF8080, "half way: 127.5 + 0.5 truncated to 128"},
        {0x00FFFFFF, {1, 0, 0, 1}, 1.0f, 0x00FF0000, "transparent stays transparent"},
        {0x80FFFFFF, {0, 0, 1, 0.5f}, 1.0f, 0x808080FF, "the colour's alpha weighs the blend"},
        {0xFF336699, {1, 1, 0, 1}, 0.0f, 0xFF336699, "modifier 0: unchanged"},
        {0xFF000000, {1, 1, 1, 1}, 0.25f, 0xFF404040, "black a quarter toward white"},
    };
    for (const auto& c : cases)
    {
        RCPtr<LBitmap> image = LBitmap::CreateFilledBitmap({3, 2}, ColorRGBA::FromARGB(c.Pixel));
        RCPtr<LColorizer> colorizer = Solid(c.Color);
        // The size {9, 9} is deliberately wrong for the 3 × 2 image: it counts only when there is
        // neither image nor mask.
        RCPtr<LBitmap> tinted = LBitmap::ApplyColorizer(colorizer, c.AlphaModifier, {9, 9}, image, nullptr);
        EXPECT_EQ(tinted->GetRect(), image->GetRect()) << "the image's size, not the size given";
        EXPECT_EQ(AllPixels(tinted), std::vector<uint32_t>(6, c.Expected)) << c.Why;
        EXPECT_EQ(AllPixels(image), std::vector<uint32_t>(6, c.Pixel)) << "the source is untouched";
        EXPECT_EQ(tinted->GetColorizer(), colorizer);
    }
}

TEST(Colorizing, WithoutImageOrMaskAFilledBitmapOfTheSize)
{
    // 0.4 × 255 = 102 is the 0x66 in the alpha of the expected pixels. With no image to take alpha
    // from, the colour's alpha times the modifier is stored in the pixel instead of weighing a
    // blend.
    RCPtr<LColorizer> colorizer = Solid({0.2f, 0.4f, 0.6f, 0.8f});
    RCPtr<LBitmap> filled = LBitmap::ApplyColorizer(colorizer, 0.5f, {4, 4}, nullptr, nullptr);
    EXPECT_EQ(filled->GetRect(), (VX::RectT<int32_t>{0, 0, 4, 4}));
    EXPECT_EQ(AllPixels(filled), std::vector<uint32_t>(16, 0x66336699)) << "alpha 0.8 × 0.5 = 0.4";
    EXPECT_EQ(filled->GetColorizer(), colorizer);
    EXPECT_EQ(filled->ToString(), colorizer->GetName()) << "named after its colorizer";

    // Its type says linear but both colours are equal, so it is treated as solid and its points do
    // not matter.
    RCPtr<LColorizer> flat = Gradient(LColorizer::LinearGradient, {0, 1, 0, 1}, {0, 1, 0, 1}, 0, 0, 1, 1);
    EXPECT_FALSE(flat->IsGradient());
    EXPECT_EQ(AllPixels(LBitmap::CreateColorizedBitmap(flat, 1.0f, {2, 3})), std::vector<uint32_t>(6, 0xFF00FF00))
        << "a gradient of one colour is solid";
}

TEST(Colorizing, GradientsFillFromTheirColoursAndPoints)
{
    const ColorRGBA black{0, 0, 0, 1}, white{1, 1, 1, 1}, red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // Colours are taken at pixel centres. Across 4 pixels from 0 to 1 the first centre lies at
    // 0.125, and 0.125 × 255 = 31.9 rounds to 0x20. In the radial case with radius 0.5, the pixel
    // at (1, 1) has its centre 0.177 from the middle, 0.354 of the way out, so blue is 90 (0x5A)
    // and red 165 (0xA5). The last two cases span 6e38, more than a float can hold, so the
    // difference of the points must not be computed in float.
    const struct
    {
        RCPtr<LColorizer> Colorizer;
        float AlphaModifier;
        VX::PointT<int32_t> Size;
        std::vector<uint32_t> Expected;
        const char* Why;
    } cases[] = {
        {Gradient(LColorizer::LinearGradient, black, white, 0, 0, 1, 0),
         1.0f,
         {4, 2},
         {0xFF202020, 0xFF606060, 0xFF9F9F9F, 0xFFDFDFDF, 0xFF202020, 0xFF606060, 0xFF9F9F9F, 0xFFDFDFDF},
         "left to right, constant down the columns"},
        {Gradient(LColorizer::LinearGradient, black, white, 0, 0, 0, 1),
         0.5f,
         {1, 4},
         {0x80202020, 0x80606060, 0x809F9F9F, 0x80DFDFDF},
         "top to bottom, alpha halved"},
        {Gradient(LColorizer::LinearGradient, black, white, 0.25f, 0, 0.75f, 0),
         1.0f,
         {4, 1},
         {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF},
         "constant beyond either end"},
        {Gradient(LColorizer::RadialGradient, red, blue, 0.5f, 0.5f, 1, 0.5f),
         1.0f,
         {4, 4},
         {0xFF0000FF, 0xFF3500CA, 0xFF3500CA, 0xFF0000FF, 0xFF3500CA, 0xFFA5005A, 0xFFA5005A, 0xFF3500CA, 0xFF3500CA,
          0xFFA5005A, 0xFFA5005A, 0xFF3500CA, 0xFF0000FF, 0xFF3500CA, 0xFF3500CA, 0xFF0000FF},
         "red in the centre to blue at the radius and beyond"},
        {Gradient(LColorizer::LinearGradient, red, blue, 0.5f, 0.5f, 0.5f, 0.5f),
         1.0f,
         {2, 1},
         {0xFFFF0000, 0xFFFF0000},
         "a linear gradient without length: its start colour"},
        {Gradient(LColorizer::RadialGradient, red, blue, 0.5f, 0.5f, 0.5f, 0.5f),
         1.0f,
         {2, 1},
         {0xFF0000FF, 0xFF0000FF},
         "a radial gradient without radius: its end colour"},
        {Gradient(LColorizer::LinearGradient, black, white, -3e38f, 0, 3e38f, 0),
         1.0f,
         {2, 1},
         {0xFF808080, 0xFF808080},
         "points at the float range's ends: the middle colour all over"},
        {Gradient(LColorizer::RadialGradient, black, white, -3e38f, 0.5f, 3e38f, 0.5f),
         1.0f,
         {2, 1},
         {0xFF808080, 0xFF808080},
         "a radius of the float range's width: the colour half way out"},
    };
    for (const auto& c : cases)
    {
        RCPtr<LBitmap> filled = LBitmap::CreateColorizedBitmap(c.Colorizer, c.AlphaModifier, c.Size);
        EXPECT_EQ(AllPixels(filled), c.Expected) << c.Why;
        EXPECT_EQ(filled->GetColorizer(), c.Colorizer);
        // With neither image nor mask this has to give the same fill as the direct call.
        EXPECT_EQ(AllPixels(LBitmap::ApplyColorizer(c.Colorizer, c.AlphaModifier, c.Size, nullptr, nullptr)),
                  c.Expected)
            << c.Why << ", through ApplyColorizer";
    }

    // Tinting an opaque white image with a gradient gives each pixel the gradient's colour.
    RCPtr<LBitmap> white4 = LBitmap::CreateFilledBitmap({4, 1}, white);
    RCPtr<LBitmap> tinted = LBitmap::ApplyColorizer(Gradient(LColorizer::LinearGradient, black, white, 0, 0, 1, 0),
                                                    1.0f, {}, white4, nullptr);
    EXPECT_EQ(AllPixels(tinted), (std::vector<uint32_t>{0xFF202020, 0xFF606060, 0xFF9F9F9F, 0xFFDFDFDF}));
}

// The tint of one channel, worked out in double precision: v blended toward c with weight a.
uint32_t ReferenceChannel(uint32_t v, double c, double a)
{
    return uint32_t(std::floor((v / 255.0 * (1 - a) + a * c) * 255 + 0.5));
}

TEST(Colorizing, ARegionOfASpriteSheetPixelByPixel)
{
    RCPtr<LBitmap> sheet = LBitmap::FindOrLoad(u"::sheet.png");
    ASSERT_TRUE(sheet);
    // A region keeps its place in the sheet, so column x of the result comes from column x + 16 of
    // the pattern. The result itself starts at 0, 0.
    RCPtr<LBitmap> sprite = sheet->GetSubBitmap(16, 0, 16, 16);
    const ColorRGBA color{0.2f, 0.6f, 1.0f, 0.75f};
    RCPtr<LBitmap> tinted = LBitmap::ApplyColorizer(Solid(color), 0.8f, {}, sprite, nullptr);
    ASSERT_EQ(tinted->GetRect(), (VX::RectT<int32_t>{0, 0, 16, 16}));
    // The modifier times the colour's alpha: a weight of 0.6, leaving 0.4 for the source.
    const double a = 0.8 * 0.75;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            uint32_t source = kSheet.Pixel(uint32_t(x + 16), uint32_t(y)), got = PixelAt(tinted, x, y);
            ASSERT_EQ(got >> 24, source >> 24) << "alpha kept at " << x << "," << y;
            const double channels[] = {color.red, color.green, color.blue};
            for (int i = 0; i < 3; ++i)
            {
                // Shifts of 16, 8 and 0 pick red, green and blue, in the order of the channels
                // array.
                int shift = 16 - 8 * i;
                int expected = int(ReferenceChannel(source >> shift & 0xFF, channels[i], a));
                // One step of difference is allowed, since the reference works in double precision
                // and a value close to a rounding border may fall on the other side.
                ASSERT_LE(std::abs(int(got >> shift & 0xFF) - expected), 1) << x << "," << y << " channel " << i;
            }
        }
    // One pixel worked by hand: 132 × 0.4 + 0.2 × 0.6 × 255 + 0.5 = 83.9 and so on.
    ASSERT_EQ(kSheet.Pixel(16, 0), 0x00847CC4u);
    // Green is 124 × 0.4 + 0.6 × 0.6 × 255 + 0.5 = 141.9, so 0x8D; blue is 196 × 0.4 + 0.6 × 255 +
    // 0.5 = 231.9, so 0xE7. Alpha 0 stays 0 although the colour moves.
    EXPECT_EQ(PixelAt(tinted, 0, 0), 0x00538DE7u);
    EXPECT_EQ(PixelAt(sheet, 16, 0), 0x00847CC4u) << "the cached sheet is untouched";
    // Resource names are looked up without regard to case, and the second lookup returns the
    // cached object.
    EXPECT_EQ(LBitmap::FindOrLoad(u"::SHEET.PNG"), sheet);
}

TEST(Colorizing, AnImageCutByAMask)
{
    RCPtr<LBitmap> sheet = LBitmap::FindOrLoad(u"::sheet.png");
    ASSERT_TRUE(sheet);
    // The mask is the sheet's top-left 3 × 2 pixels; the image is larger, so its last column
    // and row lie outside the mask.
    RCPtr<LBitmap> mask = sheet->GetSubBitmap(0, 0, 3, 2);
    RCPtr<LBitmap> image = LBitmap::CreateFilledBitmap({4, 3}, ColorRGBA::FromARGB(0xC0FFFFFF));
    RCPtr<LColorizer> red = Solid({1, 0, 0, 1});
    RCPtr<LBitmap> cut = LBitmap::ApplyColorizer(red, 1.0f, {}, image, mask);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            // The mask counts through its alpha only, and pixels beyond its edge count as coverage
            // 0.
            uint32_t coverage = x < 3 && y < 2 ? kSheet.Pixel(uint32_t(x), uint32_t(y)) >> 24 : 0;
            // Adding 127 before dividing by 255 rounds to the nearest: a coverage of 128 gives
            // (192 × 128 + 127) / 255 = 96.
            uint32_t alpha = (0xC0 * coverage + 127) / 255;
            // Red stays in the pixel even where the mask takes alpha down to 0.
            EXPECT_EQ(PixelAt(cut, x, y), alpha << 24 | 0xFF0000u) << x << "," << y;
        }

    // A gradient with a mask: no error either.
    RCPtr<LColorizer> gradient = Gradient(LColorizer::RadialGradient, {1, 0, 0, 1}, {0, 0, 1, 1}, 0, 0, 1, 1);
    EXPECT_EQ(LBitmap::ApplyColorizer(gradient, 1.0f, {}, image, mask)->GetRect().width, 4);

    // A mask alone is tinted like an image.
    RCPtr<LBitmap> tintedMask = LBitmap::ApplyColorizer(red, 1.0f, {}, nullptr, mask);
    // The mask's own alpha is kept and its colour is replaced by red, as with an image.
    EXPECT_EQ(PixelAt(tintedMask, 1, 1), (kSheet.Pixel(1, 1) & 0xFF000000u) | 0xFF0000u);
}

TEST(Colorizing, RegionsOutsideTheirImageAndErrors)
{
    RCPtr<LBitmap> sheet = LBitmap::FindOrLoad(u"::sheet.png");
    ASSERT_TRUE(sheet);
    RCPtr<LColorizer> red = Solid({1, 0, 0, 1});
    // The sheet is 48 pixels wide, so a region starting at column 100 has nothing in common with
    // it. Asking for it is no error.
    RCPtr<LBitmap> outside = sheet->GetSubBitmap(100, 0, 8, 8);
    RCPtr<LBitmap> empty = LBitmap::ApplyColorizer(red, 1.0f, {}, outside, nullptr);
    EXPECT_EQ(empty->GetRect().width, 0) << "an empty region tints into an empty bitmap";
    EXPECT_EQ(LBitmap::ApplyColorizer(red, 1.0f, {}, sheet->GetSubBitmap(2, 2, 4, 4), outside)->GetRect().width, 4)
        << "an empty mask cuts everything away, softly";

    // A missing colorizer is an error whether or not there is an image to fall back on.
    EXPECT_THROW(LBitmap::ApplyColorizer(nullptr, 1.0f, {4, 4}, sheet, nullptr), std::runtime_error);
    EXPECT_THROW(LBitmap::ApplyColorizer(nullptr, 1.0f, {4, 4}, nullptr, nullptr), std::runtime_error);
    // A requested size has to be positive in both directions, unlike the empty region above, which
    // gives an empty bitmap without an exception.
    EXPECT_THROW(LBitmap::CreateColorizedBitmap(red, 1.0f, {0, 4}), std::runtime_error);
    EXPECT_THROW(LBitmap::CreateGradientFilledBitmap(red, 1.0f, {4, -1}), std::runtime_error);
}
}
