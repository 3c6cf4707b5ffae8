// Drawing into bitmaps: which pixels pens, fills, paths and images hit, the world transform and
// the clip, texture brushes, cached bitmaps, and straight bitmaps drawn with and into.
#include "Platform/Imaging/GdiplusBitmap.h"
#include "Platform/Imaging/GdiplusGraphics.h"
#include "Platform/Imaging/GdiplusPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace Gdiplus;

// All three are opaque, so their straight and premultiplied forms are the same and one picture can
// serve bitmaps of both formats.
constexpr ARGB kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// The bitmap as rows of characters: '.' transparent, 'r', 'g', 'b' for red, green and blue,
// '?' for anything else.
std::string Picture(Bitmap& bitmap)
{
    std::string rows;
    for (INT y = 0; y < INT(bitmap.GetHeight()); ++y)
    {
        for (INT x = 0; x < INT(bitmap.GetWidth()); ++x)
        {
            Color color;
            EXPECT_EQ(bitmap.GetPixel(x, y, &color), Ok);
            // The comparison is exact. A blended edge pixel becomes '?', so an expected picture
            // without one also demands hard edges, and a transparent pixel counts as '.' only if
            // its colour is zero too.
            switch (color.GetValue())
            {
            case 0:
                rows += '.';
                break;
            case kRed:
                rows += 'r';
                break;
            case kGreen:
                rows += 'g';
                break;
            case kBlue:
                rows += 'b';
                break;
            default:
                rows += '?';
            }
        }
        rows += '\n';
    }
    return rows;
}

std::string Rows(std::initializer_list<const char*> rows)
{
    // Each row ends in a newline, just as Picture writes it, so the two strings can be compared
    // directly.
    std::string text;
    for (const char* row : rows)
        text += std::string(row) + "\n";
    return text;
}

// One drawing and the picture it must leave on an empty 10 × 6 bitmap. The name becomes part of
// the test's name, so it has to be unique and made of letters, digits and underscores only.
struct ShapeCase
{
    const char* name;
    std::function<void(Graphics&)> draw;
    std::string expected;
};

class GraphicsShapes : public testing::TestWithParam<ShapeCase>
{};

TEST_P(GraphicsShapes, HitThePixelsOfTheHighSpeedModes)
{
    Bitmap bitmap(10, 6, PixelFormat32bppPARGB);
    {
        // The graphics lives only in this block, so it is gone before Picture reads the bitmap.
        Graphics graphics(&bitmap);
        graphics.SetSmoothingMode(SmoothingModeHighSpeed);
        graphics.SetPixelOffsetMode(PixelOffsetModeHighSpeed);
        GetParam().draw(graphics);
        EXPECT_EQ(graphics.GetLastStatus(), Ok);
    }
    EXPECT_EQ(Picture(bitmap), GetParam().expected);
}

// At namespace scope, so that the lambdas of the cases can use them without capturing anything.
const Pen RedPen{Color(kRed), 1};
const SolidBrush RedBrush{Color(kRed)};

// A filled rectangle at 1, 1 of size 5 × 3 covers columns 1 to 5 and rows 1 to 3. The outline of
// the same rectangle has its far sides at x + width and y + height, columns 6 and rows 4, which
// makes it one larger each way.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphicsShapes,
    testing::Values(
        ShapeCase{"FilledRectangle", [](Graphics& g) { g.FillRectangle(&RedBrush, 1, 1, 5, 3); },
                  Rows({"..........", ".rrrrr....", ".rrrrr....", ".rrrrr....", "..........", ".........."})},
        ShapeCase{"RectangleOutlineIsOneWiderAndHigher", [](Graphics& g) { g.DrawRectangle(&RedPen, 1, 1, 5, 3); },
                  Rows({"..........", ".rrrrrr...", ".r....r...", ".r....r...", ".rrrrrr...", ".........."})},
        ShapeCase{"LinesStopBeforeTheirEnd",
                  [](Graphics& g) {
                      // The end point is left out: from 1 to 8 hits columns 1 to 7, and from 2 to
                      // 5 hits rows 2 to 4.
                      g.DrawLine(&RedPen, 1, 1, 8, 1);
                      g.DrawLine(&RedPen, 2, 2, 2, 5);
                  },
                  Rows({"..........", ".rrrrrrr..", "..r.......", "..r.......", "..r.......", ".........."})},
        ShapeCase{"TranslatedAndClipped",
                  [](Graphics& g) {
                      g.TranslateTransform(2, 1);
                      // The clip is placed under the transform of this moment and then stays put:
                      // columns 2 to 4, rows 1 and 2. The second translation moves later drawing
                      // but not the clip, or the picture would start at column 3.
                      g.SetClip(RectF{0, 0, 3, 2});
                      g.TranslateTransform(1, 0);
                      g.FillRectangle(&RedBrush, -10, -10, 30, 30);
                  },
                  Rows({"..........", "..rrr.....", "..rrr.....", "..........", "..........", ".........."})},
        ShapeCase{"EmptyClipDrawsNothing",
                  [](Graphics& g) {
                      // A clip without width must let nothing through; it is not the same as
                      // having no clip.
                      g.SetClip(RectF{2, 2, 0, 3});
                      g.FillRectangle(&RedBrush, 0, 0, 10, 6);
                  },
                  Rows({"..........", "..........", "..........", "..........", "..........", ".........."})},
        ShapeCase{"SeparateFiguresOfOnePath",
                  [](Graphics& g) {
                      GraphicsPath path;
                      path.StartFigure();
                      path.AddLine(0, 0, 4, 0);
                      // Without a new figure, the second line would be joined to the end of the
                      // first, and the connecting stroke would show in row 1.
                      path.StartFigure();
                      path.AddLine(0, 2, 4, 2);
                      g.DrawPath(&RedPen, &path);
                  },
                  Rows({"rrrr......", "..........", "rrrr......", "..........", "..........", ".........."})},
        ShapeCase{"EvenOddFillLeavesTheOverlapOut",
                  [](Graphics& g) {
                      // Columns 2 to 5 of rows 1 to 3 lie inside both polygons. Under the
                      // alternate rule a point enclosed twice counts as outside, so that block
                      // stays empty.
                      GraphicsPath path(FillModeAlternate);
                      PointF first[] = {{0, 0}, {6, 0}, {6, 4}, {0, 4}};
                      PointF second[] = {{2, 1}, {8, 1}, {8, 6}, {2, 6}};
                      path.AddPolygon(first, 4);
                      path.AddPolygon(second, 4);
                      g.FillPath(&RedBrush, &path);
                  },
                  Rows({"rrrrrr....", "rr....rr..", "rr....rr..", "rr....rr..", "..rrrrrr..", "..rrrrrr.."})},
        ShapeCase{"ScaledPathClone",
                  [](Graphics& g) {
                      GraphicsPath path;
                      PointF square[] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
                      path.AddPolygon(square, 4);
                      // Clone hands the new path to the caller, who must delete it. Only the clone
                      // is transformed: the 2 × 1 shape grows to 6 × 2 pixels.
                      std::unique_ptr<GraphicsPath> scaled(path.Clone());
                      Matrix matrix;
                      matrix.Scale(3, 2, MatrixOrderPrepend);
                      scaled->Transform(&matrix);
                      g.FillPath(&RedBrush, scaled.get());
                  },
                  Rows({"rrrrrr....", "rrrrrr....", "..........", "..........", "..........", ".........."})},
        ShapeCase{"SourceCopyReplacesAndATransparentColourClears",
                  [](Graphics& g) {
                      g.FillRectangle(&RedBrush, 0, 0, 10, 6);
                      // Blending a fully transparent colour over red would change nothing. Source
                      // copy stores the brush's colour as it is, alpha included, and so wipes
                      // columns 1 to 8 of rows 1 to 4.
                      g.SetCompositingMode(CompositingModeSourceCopy);
                      SolidBrush clear(Color(0));
                      g.FillRectangle(&clear, 1, 1, 8, 4);
                  },
                  Rows({"rrrrrrrrrr", "r........r", "r........r", "r........r", "r........r", "rrrrrrrrrr"})},
        ShapeCase{"ClearKeepsToTheClip",
                  [](Graphics& g) {
                      g.SetClip(RectF{8, 0, 2, 2});
                      g.Clear(Color(kBlue));
                  },
                  Rows({"........bb", "........bb", "..........", "..........", "..........", ".........."})}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// A 2 × 2 image: red, green / blue, transparent.
std::unique_ptr<Bitmap> Checker(PixelFormat format)
{
    // Pixel (1, 1) is never set; it is transparent because a new bitmap starts out that way.
    auto image = std::make_unique<Bitmap>(2, 2, format);
    image->SetPixel(0, 0, Color(kRed));
    image->SetPixel(1, 0, Color(kGreen));
    image->SetPixel(0, 1, Color(kBlue));
    return image;
}

TEST(GraphicsImages, OneToOneScaledAndPartsOfImagesWithNearestNeighbours)
{
    for (PixelFormat format : {PixelFormat32bppARGB, PixelFormat32bppPARGB})
    {
        auto image = Checker(format);
        Bitmap target(10, 4, PixelFormat32bppPARGB);
        {
            Graphics graphics(&target);
            graphics.SetInterpolationMode(InterpolationModeNearestNeighbor);
            EXPECT_EQ(graphics.DrawImage(image.get(), 0, 0, 0, 0, 2, 2, UnitPixel), Ok);
            // Two source pixels over four target pixels: each becomes a 2 × 2 block in columns 2
            // to 5.
            EXPECT_EQ(graphics.DrawImage(image.get(), RectF{2, 0, 4, 4}, 0, 0, 2, 2, UnitPixel), Ok);
            // Only the green pixel, stretched: its neighbours never bleed in.
            EXPECT_EQ(graphics.DrawImage(image.get(), RectF{7, 1, 3, 2}, 1, 0, 1, 1, UnitPixel), Ok);
        }
        // Columns 0 and 1 hold the unscaled copy, 2 to 5 the doubled one and 7 to 9 the stretched
        // green pixel. The image's transparent pixel leaves the target untouched in both full
        // copies.
        EXPECT_EQ(Picture(target), Rows({"rgrrgg....", "b.rrgg.ggg", "..bb...ggg", "..bb......"}))
            << "format " << format;
    }
}

TEST(GraphicsImages, ATextureBrushRepeatsTheRegionFromTheWorldOrigin)
{
    auto image = Checker(PixelFormat32bppARGB);
    Bitmap target(5, 3, PixelFormat32bppPARGB);
    {
        Graphics graphics(&target);
        graphics.SetInterpolationMode(InterpolationModeNearestNeighbor);
        TextureBrush brush(image.get(), WrapModeTile, 0, 0, 2, 2);
        ASSERT_EQ(brush.GetLastStatus(), Ok);
        // The area is 5 × 3 and the tile 2 × 2, so the last column and the last row show only half
        // a tile.
        EXPECT_EQ(graphics.FillRectangle(&brush, RectF{0, 0, 5, 3}), Ok);
    }
    EXPECT_EQ(Picture(target), Rows({"rgrgr", "b.b.b", "rgrgr"}));
}

TEST(GraphicsImages, ACachedBitmapShowsThePictureOfItsMakingAtTheTranslatedPlace)
{
    auto image = Checker(PixelFormat32bppARGB);
    Bitmap target(6, 3, PixelFormat32bppPARGB);
    {
        Graphics graphics(&target);
        CachedBitmap cached(image.get(), &graphics);
        ASSERT_EQ(cached.GetLastStatus(), Ok);
        // Made after the cached bitmap, this change must not reach it: the picture below still has
        // red in that corner.
        image->SetPixel(0, 0, Color(kBlue));
        graphics.TranslateTransform(3, 1);
        // The position is added to the translation: (3, 1) and (1, 0) put the top left pixel at
        // (4, 1).
        EXPECT_EQ(graphics.DrawCachedBitmap(&cached, 1, 0), Ok);
    }
    EXPECT_EQ(Picture(target), Rows({"......", "....rg", "....b."}));
}

TEST(GraphicsImages, AStraightBitmapIsDrawnAfreshOnceItsPixelsChanged)
{
    auto image = Checker(PixelFormat32bppARGB);
    Bitmap target(2, 1, PixelFormat32bppPARGB);
    Graphics graphics(&target);
    graphics.DrawImage(image.get(), 0, 0, 0, 0, 2, 1, UnitPixel);
    EXPECT_EQ(Picture(target), Rows({"rg"}));
    // If the second drawing reused something converted for the first, red would appear again. The
    // test changes pixels both ways, by SetPixel here and through a write lock further down, and
    // each change has to show in the next drawing by the same graphics.
    image->SetPixel(0, 0, Color(kBlue));
    graphics.DrawImage(image.get(), 0, 0, 0, 0, 2, 1, UnitPixel);
    EXPECT_EQ(Picture(target), Rows({"bg"}));
    BitmapData data;
    ASSERT_EQ(image->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    // Word 1 is pixel (1, 0), green until now. The blue of the earlier SetPixel has to survive
    // beside it.
    static_cast<ARGB*>(data.Scan0)[1] = kRed;
    image->UnlockBits(&data);
    graphics.DrawImage(image.get(), 0, 0, 0, 0, 2, 1, UnitPixel);
    EXPECT_EQ(Picture(target), Rows({"br"}));
}

TEST(GraphicsImages, DrawingIntoAStraightBitmapWritesItsPixelsBackStraight)
{
    Bitmap target(3, 1, PixelFormat32bppARGB);
    Graphics graphics(&target);
    SolidBrush half(Color(0x80, 0xFF, 0x00, 0x00));
    graphics.FillRectangle(&half, 0, 0, 2, 1);
    // Read while the graphics still draws: what it drew shows.
    BitmapData data;
    ASSERT_EQ(target.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    // Straight alpha keeps red at FF; a premultiplied pixel would read 0x80800000. The fill is two
    // pixels wide, so pixel 2 is still empty.
    EXPECT_EQ(static_cast<const ARGB*>(data.Scan0)[0], 0x80FF0000u);
    EXPECT_EQ(static_cast<const ARGB*>(data.Scan0)[2], 0u);
    target.UnlockBits(&data);
}

TEST(GraphicsImages, PremultipliedPixelsReadAndWriteAsStraightColours)
{
    Bitmap bitmap(1, 1, PixelFormat32bppPARGB);
    ASSERT_EQ(bitmap.SetPixel(0, 0, Color(0x80, 0xFF, 0x40, 0x00)), Ok);
    BitmapData data;
    ASSERT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
    // The lock shows the stored form, each channel multiplied by alpha / 255: red FF becomes 80,
    // and green 40 becomes 64 × 128 / 255 = 32.1, stored as 20.
    EXPECT_EQ(*static_cast<const ARGB*>(data.Scan0), 0x80802000u);
    bitmap.UnlockBits(&data);
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), InvalidParameter)
        << "no conversion when locking";
    Color color;
    ASSERT_EQ(bitmap.GetPixel(0, 0, &color), Ok);
    // Reading divides by alpha again: green is 32 × 255 / 128 = 63.75 and has to be rounded to get
    // back to 40; cutting off the fraction would give 3F.
    EXPECT_EQ(color.GetValue(), 0x80FF4000u);
}

TEST(GraphicsImages, ABitmapForAGraphicsIsPremultipliedAtItsResolution)
{
    Bitmap screen(4, 4, PixelFormat32bppPARGB);
    // Set before the graphics is made, the resolution passes from this bitmap to the graphics and
    // from there to the new bitmap.
    screen.SetResolution(120, 120);
    Graphics graphics(&screen);
    EXPECT_EQ(graphics.GetDpiX(), 120);
    Bitmap made(3, 2, &graphics);
    EXPECT_EQ(made.GetPixelFormat(), PixelFormat32bppPARGB);
    EXPECT_EQ(made.GetHorizontalResolution(), 120);
}
}
