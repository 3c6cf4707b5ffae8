// Visual parts: made once from their descriptions, drawn by resize type through a renderer that
// records its calls, and asked for their colour at a point as drawn into rectangles of other
// sizes. Images are PNG files written into the test's machine root.
#include "Platform/Core/DebugOutput.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
#include "tests/support/Gui/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

using namespace SkinTests;
using TestSupport::Gui::LRecordingRenderer;

namespace
{
// Alpha 0 over white, which differs from the 0x00000000 of a transparent image pixel. The tests
// can therefore tell a point that hits no pixel from one that hits a clear pixel.
constexpr uint32_t kNoColor = 0x00FFFFFFu;

// Every pixel tells its place: red x, green y, opaque.
uint32_t Coordinates(uint32_t x, uint32_t y)
{
    // Each coordinate has one byte, so a pixel names its place uniquely only while x and y stay
    // below 256. For example (13, 4) gives 0xFF0D0400.
    return 0xFF000000u | x << 16 | y << 8;
}

RCPtr<LVisualPart> ImagePart(const StringW& file, RectT<int32_t> region, int32_t resizeType)
{
    // Builds a new part from the shared descriptor and does not go through the descriptor's own
    // cached part.
    return LVisualPart::CreateFromDescriptor(
        LVisualPartDescriptor::FindOrCreateImagePart({file, region}, resizeType, nullptr, 1, {}));
}

RCPtr<LVisualPart> Drawn(LRecordingRenderer& renderer, const RCPtr<LVisualPartDescriptor>& descriptor,
                         PointT<float> size)
{
    RCPtr<LVisualPart> part = LVisualPart::CreateFromDescriptor(descriptor);
    // The call stays recorded in the renderer, so the caller must Take it before the next drawing,
    // or the counts of calls would add up.
    EXPECT_EQ(part->Draw(renderer, size), 0);
    return part;
}

TEST(VisualPart, ColourPartsFillByResizeType)
{
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    const struct
    {
        // Centring halves the spare room and cuts towards zero: (15 - 10) / 2 gives 2 and (5 - 10)
        // / 2 gives -2, so a larger part hangs over the edges. Stretching rounds the size, 15.4 to
        // 15 and 4.5 to 5. Tiling covers the whole drawn size, because tiles of one colour look
        // like a single rectangle.
        int32_t ResizeType;
        PointT<float> Size;
        RectT<double> Filled;
    } cases[] = {
        {kResizeCenter, {15, 15}, {2, 2, 10, 10}},
        {kResizeCenter, {5, 5}, {-2, -2, 10, 10}},
        {kResizeStretch, {15.4f, 4.5f}, {0, 0, 15, 5}},
        {kResizeTile, {3, 30}, {0, 0, 3, 30}},
    };
    for (const auto& c : cases)
    {
        Drawn(*renderer, ColorPart({0, 0, 1, 0.5f}, {10, 10}, c.ResizeType), c.Size);
        std::vector<TestSupport::Gui::RenderCall> calls = renderer->Take();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Operation, "FillRect");
        EXPECT_EQ(calls[0].Rect, c.Filled) << c.ResizeType;
        EXPECT_EQ(calls[0].Color, (ColorRGBA{0, 0, 1, 0.5f}));
        EXPECT_TRUE(calls[0].Flag) << "blended";
    }
    // Alpha times the modifier 0: nothing.
    Drawn(*renderer, ColorPart({0, 0, 1, 1}, {10, 10}, 0, 0), {10, 10});
    // Here the colour's own alpha is 0 and the modifier 1; the product is 0 again, and no call
    // reaches the renderer.
    Drawn(*renderer, ColorPart({0, 0, 1, 0}, {10, 10}, 0, 1), {10, 10});
    EXPECT_TRUE(renderer->Take().empty());
}

TEST(VisualPart, ImagePartsAreLoadedOnceAndDrawnByTheRenderer)
{
    // The part below uses only the right half of this sheet, so a mix-up of region and file
    // coordinates would show.
    StringW file = WriteImage("sheet.png", 20, 10, Coordinates);
    RCPtr<LVisualPartDescriptor> descriptor =
        LVisualPartDescriptor::FindOrCreateImagePart({file, {10, 0, 10, 10}}, kResizeAspectFit, nullptr, 1, {});
    RCPtr<LVisualPart> part = descriptor->GetVisualPart();
    ASSERT_TRUE(part && part->GetBitmap());
    EXPECT_EQ(descriptor->GetVisualPart(), part) << "made once";
    // A second part made from the same descriptor is a new object but shares the bitmap already
    // read.
    EXPECT_EQ(LVisualPart::CreateFromDescriptor(descriptor)->GetBitmap(), part->GetBitmap()) << "loaded once";
    // Points count from the region's corner: (3, 4) in a region that starts at x = 10 is pixel
    // (13, 4) of the file.
    EXPECT_EQ(part->GetColorAtPoint(PointT<int32_t>{3, 4}), Coordinates(13, 4)) << "the region's own pixels";

    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    part->Draw(*renderer, {40, 25});
    std::vector<TestSupport::Gui::RenderCall> calls = renderer->Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Operation, "DrawBitmap");
    // The part does not work out the fitted rectangle itself. It hands over the full 40 x 25
    // together with the resize type and leaves the fitting to the renderer.
    EXPECT_EQ(calls[0].Rect, (RectT<double>{0, 0, 40, 25}));
    EXPECT_EQ(calls[0].Value, kResizeAspectFit);
    EXPECT_EQ(calls[0].Object, part->GetBitmap().Get());
}

TEST(VisualPart, AMissingImageShowsNothingAndLetsClicksThrough)
{
    // Capturing has to start before GetVisualPart, because the failed read is logged while the
    // part is being made.
    Platform::CaptureDebugOutput(true);
    RCPtr<LVisualPartDescriptor> descriptor = LVisualPartDescriptor::FindOrCreateImagePart(
        {StringW(u"/nonexistent/missing.png"), {0, 0, 8, 8}}, 0, Solid({1, 0, 0, 1}), 1, {});
    RCPtr<LVisualPart> part = descriptor->GetVisualPart();
    // Another region of the same missing file: the failure has to be remembered by file and not by
    // descriptor, or the line would be logged twice.
    RCPtr<LVisualPart> neighbour = LVisualPart::CreateFromDescriptor(LVisualPartDescriptor::FindOrCreateImagePart(
        {StringW(u"/nonexistent/missing.png"), {8, 0, 8, 8}}, 0, nullptr, 1, {}));
    Platform::CaptureDebugOutput(false);
    std::string logged = Platform::TakeDebugOutput();
    size_t first = logged.find("Skin image not read: /nonexistent/missing.png: not found");
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find("Skin image not read", first + 1), std::string::npos) << "one line per file: " << logged;
    ASSERT_TRUE(part && neighbour);
    EXPECT_FALSE(neighbour->GetBitmap());
    EXPECT_FALSE(part->GetBitmap());
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    // A missing image is no drawing error: the result is still 0, only nothing is recorded.
    EXPECT_EQ(part->Draw(*renderer, {8, 8}), 0);
    EXPECT_TRUE(renderer->Take().empty());
    // The solid red colorizer of this descriptor does not stand in for the missing pixels.
    EXPECT_EQ(part->GetColorAtPoint(PointT<int32_t>{1, 1}), kNoColor);
    EXPECT_EQ(part->GetColorAtPoint(PointT<float>{3, 3}, PointT<float>{16, 16}), kNoColor);
}

// The pixel of the bitmap's region, packed.
uint32_t PixelOf(const RCPtr<LBitmap>& bitmap, int32_t x, int32_t y)
{
    return bitmap->GetColorAtPoint(x, y).ToARGB();
}

// Each channel of two packed colours within one step of each other.
bool Near(uint32_t a, uint32_t b)
{
    // Channels are compared as signed ints, so the difference may go either way: 0x80 and 0x81 are
    // near, 0x80 and 0x82 are not. The one step leaves room for rounding between two ways of
    // computing the same gradient pixel.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1)
            return false;
    return true;
}

TEST(VisualPart, AGradientPartIsFilledAtTheSizeItIsDrawnWhateverSizeItDeclares)
{
    RCPtr<LColorizer> gradient =
        LColorizer::FindOrCreate({1, 0, 0, 1}, LColorizer::LinearGradient, {0, 0, 1, 1}, 0, 0, 1, 1);
    RCPtr<LRecordingRenderer> renderer(new LRecordingRenderer);
    // The fill shows the pixels of the part at its declared size that the drawing shows: all of
    // it when that is no larger, stretched or fitted; its first ones tiled; its middle ones
    // centred.
    const struct
    {
        // The expected fill is the smaller of declared and drawn size on each axis, so 40 x 6
        // tiled into 8 x 8 needs 8 x 6. Aspect fit scales both sides alike: 40 x 20 into 8 x 8 has
        // the factor 0.2 and gives 8 x 4. The rows with INT32_MAX could never be allocated at
        // their declared size.
        int32_t resizeType;
        // A centred part starts at half the surplus: (40 - 8) / 2 = 16 and (30 - 8) / 2 = 11, or
        // (16384 - 8) / 2 = 8188. A first of -1 marks a fill that is scaled down, whose pixels
        // match no single declared pixel.
        PointT<int32_t> declared, drawn, pixels, first; // first: the declared pixel at the fill's (0, 0)
    } cases[] = {
        {kResizeStretch, {10, 2}, {20, 4}, {10, 2}, {0, 0}},
        {kResizeTile, {10, 2}, {20, 4}, {10, 2}, {0, 0}},
        {kResizeCenter, {10, 2}, {20, 4}, {10, 2}, {0, 0}},
        {kResizeAspectFit, {10, 2}, {20, 4}, {10, 2}, {0, 0}},
        {kResizeTile, {40, 30}, {8, 8}, {8, 8}, {0, 0}},
        {kResizeCenter, {40, 30}, {8, 8}, {8, 8}, {16, 11}},
        {kResizeTile, {40, 6}, {8, 8}, {8, 6}, {0, 0}},
        {kResizeCenter, {6, 40}, {8, 8}, {6, 8}, {0, 16}},
        {kResizeStretch, {40, 30}, {8, 8}, {8, 8}, {-1, -1}},
        {kResizeAspectFit, {40, 20}, {8, 8}, {8, 4}, {-1, -1}},
        {kResizeStretch, {INT32_MAX, INT32_MAX}, {8, 8}, {8, 8}, {-1, -1}},
        {kResizeTile, {INT32_MAX, 16384}, {8, 8}, {8, 8}, {0, 0}},
        {kResizeCenter, {16384, 16384}, {8, 8}, {8, 8}, {8188, 8188}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.resizeType) + ": " + std::to_string(c.declared.x) + " x " +
                     std::to_string(c.declared.y) + " drawn at " + std::to_string(c.drawn.x));
        RCPtr<LVisualPart> part =
            Drawn(*renderer, LVisualPartDescriptor::FindOrCreateColorPart(gradient, c.declared, c.resizeType, 1, {}),
                  PointT<float>{float(c.drawn.x), float(c.drawn.y)});
        std::vector<TestSupport::Gui::RenderCall> calls = renderer->Take();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Operation, "DrawBitmap");
        EXPECT_EQ(calls[0].Rect, (RectT<double>{0, 0, double(c.drawn.x), double(c.drawn.y)}));
        EXPECT_EQ(calls[0].Value, c.resizeType);
        // Asking for the size just drawn must give back the bitmap the renderer received; a new
        // one would mean that the gradient is computed again for each drawing.
        const RCPtr<LBitmap>& fill = part->GetDrawnBitmap(c.drawn);
        ASSERT_TRUE(fill);
        EXPECT_EQ(calls[0].Object, fill.Get()) << "the fill is kept for the next drawing of that size";
        EXPECT_EQ(fill->GetRect(), (RectT<int32_t>{0, 0, c.pixels.x, c.pixels.y}));
        EXPECT_EQ(part->GetSize(), c.declared) << "hit tests keep the declared size";
        // Where the fill shows pixels of the declared part one for one, they are those pixels.
        if (c.first.x < 0)
            continue;
        // Walks the whole fill and compares it with the declared part moved by first: for 40 x 30
        // centred in 8 x 8, fill pixel (0, 0) is held against declared pixel (16, 11).
        for (int32_t y = 0; y < c.pixels.y; ++y)
            for (int32_t x = 0; x < c.pixels.x; ++x)
                EXPECT_TRUE(
                    Near(PixelOf(fill, x, y), part->GetColorAtPoint(PointT<int32_t>{c.first.x + x, c.first.y + y})))
                    << x << ", " << y;
    }
    // The corners of a part drawn smaller are the gradient's ends.
    RCPtr<LVisualPart> huge = LVisualPart::CreateFromDescriptor(
        LVisualPartDescriptor::FindOrCreateColorPart(gradient, {INT32_MAX, INT32_MAX}, kResizeStretch, 1, {}));
    const RCPtr<LBitmap>& fill = huge->GetDrawnBitmap({8, 8});
    // A pixel takes the gradient at its centre, 0.5 / 8 = 1/16 along each axis, so red is 15/16 of
    // 255, about 239 or 0xEF. The opposite corner has the same share of blue.
    EXPECT_EQ(PixelOf(fill, 0, 0) >> 16 & 0xFF, 0xEFu) << "red at the start";
    EXPECT_EQ(PixelOf(fill, 7, 7) & 0xFF, 0xEFu) << "blue at the end";
    // At the declared size one pixel is a vanishing step of the gradient, so the first one is pure
    // red. Hit tests on the declared part thus differ slightly from the small fill.
    EXPECT_EQ(huge->GetColorAtPoint(PointT<int32_t>{0, 0}), 0xFFFF0000u);

    // Of no size: painted in its first colour.
    RCPtr<LVisualPart> part =
        Drawn(*renderer, LVisualPartDescriptor::FindOrCreateColorPart(gradient, {0, 0}, 0, 1, {}), {5, 5});
    std::vector<TestSupport::Gui::RenderCall> calls = renderer->Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Operation, "FillRect");
    EXPECT_EQ(calls[0].Color, (ColorRGBA{1, 0, 0, 1}));
    // The part is painted over 5 x 5, yet it has no pixels of its own to hit, so the point falls
    // through.
    EXPECT_EQ(part->GetColorAtPoint(PointT<float>{1, 1}, PointT<float>{5, 5}), kNoColor);
}

// A renderer whose bitmaps cannot get their memory.
class LOutOfMemoryRenderer : public LRecordingRenderer
{
public:
    // Throws before anything is recorded, in place of the base class's record of the call. Draw
    // has to catch this itself, since the test expects an ordinary result of 0.
    void DrawBitmap(const RCPtr<LBitmap>&, const RectT<int32_t>&, int32_t) override { throw std::bad_alloc(); }
};

TEST(VisualPart, APartThatCannotGetItsMemoryIsLeftOutAndSaidOnce)
{
    // Registered under a name because the log line and the list of undrawn parts identify the part
    // by it. The empty region takes in the whole image.
    RCPtr<LVisualPartDescriptor> descriptor = LVisualPartDescriptor::RegisterNamedImagePart(
        StringW(u"Starved"), {WriteImage("starved.png", 4, 4, Coordinates), {}}, kResizeStretch, nullptr, 1, {});
    RCPtr<LVisualPart> part = LVisualPart::CreateFromDescriptor(descriptor);
    RCPtr<LOutOfMemoryRenderer> renderer(new LOutOfMemoryRenderer);
    // The list belongs to the class and may hold entries from earlier drawings, so the test
    // compares with its size beforehand and looks only at the last entry.
    const size_t before = LVisualPart::GetUndrawnParts().size();
    Platform::CaptureDebugOutput(true);
    EXPECT_EQ(part->Draw(*renderer, {8, 8}), 0) << "the rest of the picture is drawn";
    // The second failure of the same part adds neither a list entry nor a log line.
    EXPECT_EQ(part->Draw(*renderer, {8, 8}), 0);
    Platform::CaptureDebugOutput(false);
    const std::string logged = Platform::TakeDebugOutput();
    ASSERT_EQ(LVisualPart::GetUndrawnParts().size(), before + 1) << "listed once";
    EXPECT_EQ(std::u16string(LVisualPart::GetUndrawnParts().back().name.GetString()), u"Starved");
    EXPECT_EQ(LVisualPart::GetUndrawnParts().back().why, "out of memory");
    const size_t said = logged.find("Skin part not drawn: Starved: out of memory");
    EXPECT_NE(said, std::string::npos) << logged;
    EXPECT_EQ(logged.find("Skin part not drawn", said + 1), std::string::npos) << "said once: " << logged;
}

TEST(VisualPart, ColourAtAPointOfTheDrawnPart)
{
    RCPtr<LVisualPart> tile = ImagePart(WriteImage("tile.png", 10, 10, Coordinates), {}, kResizeTile);
    ASSERT_TRUE(tile && tile->GetBitmap());
    // Without a drawn size there is no tiling: points outside the 10 x 10 pixels are misses and do
    // not wrap round.
    EXPECT_EQ(tile->GetColorAtPoint(PointT<int32_t>{-1, 0}), kNoColor);
    EXPECT_EQ(tile->GetColorAtPoint(PointT<int32_t>{10, 0}), kNoColor);
    // The point is rounded and then wrapped by the tile size: 25.2 becomes 25 and 14.6 becomes 15,
    // and both leave 5 modulo 10. Cutting off the fraction would give row 4.
    EXPECT_EQ(tile->GetColorAtPoint(PointT<float>{25.2f, 14.6f}, PointT<float>{30, 20}), Coordinates(5, 5));
    // The right edge lies outside: a width of 30 has the columns 0 to 29.
    EXPECT_EQ(tile->GetColorAtPoint(PointT<float>{30, 5}, PointT<float>{30, 20}), kNoColor);
    EXPECT_EQ(tile->GetColorAtPoint(PointT<float>{4.4f, 5.6f}, PointT<float>{10, 10}), Coordinates(4, 6))
        << "natural size: rounded";

    // Stretched to half: the first pixel with alpha of the 2 × 2 block, column by column.
    const struct
    {
        // Point (10, 10) of 50 x 50 covers columns and rows 20 to 21 of the 100 x 100 image. They
        // are tried in the order (20, 20), (20, 21), (21, 20), (21, 21), so the first case tells
        // columns from rows: going row by row would find (21, 20). With no opaque pixel the answer
        // is the clear pixel's 0, not kNoColor.
        std::vector<std::pair<uint32_t, uint32_t>> Opaque;
        uint32_t Expected;
    } blocks[] = {
        {{{20, 21}, {21, 20}}, Coordinates(20, 21)},
        {{{21, 20}, {21, 21}}, Coordinates(21, 20)},
        {{{21, 21}}, Coordinates(21, 21)},
        {{}, 0x00000000u},
    };
    int index = 0;
    for (const auto& b : blocks)
    {
        // The index gives each case a file of its own, so none can be answered from an image
        // loaded for an earlier one.
        StringW file = WriteImage("block" + std::to_string(index++) + ".png", 100, 100, [&b](uint32_t x, uint32_t y) {
            for (const auto& [ox, oy] : b.Opaque)
                if (x == ox && y == oy)
                    return Coordinates(x, y);
            // Unlisted pixels of the block are clear and everything around it is opaque, so a
            // search that strays outside the block returns a colour with the wrong coordinates.
            return x >= 20 && x <= 21 && y >= 20 && y <= 21 ? 0u : Coordinates(x, y);
        });
        RCPtr<LVisualPart> part = ImagePart(file, {}, kResizeStretch);
        EXPECT_EQ(part->GetColorAtPoint(PointT<float>{10, 10}, PointT<float>{50, 50}), b.Expected);
    }

    // Aspect-fitted into a square: bands above and below the picture let clicks through.
    RCPtr<LVisualPart> wide = ImagePart(WriteImage("wide.png", 100, 50, Coordinates), {}, kResizeAspectFit);
    // The picture keeps its 100 x 50 and sits 25 below the top, on rows 25 to 74. Rows 24 and 75
    // are the nearest ones outside it.
    for (float y : {0.0f, 24.0f, 75.0f, 99.0f})
        EXPECT_EQ(wide->GetColorAtPoint(PointT<float>{50, y}, PointT<float>{100, 100}), kNoColor) << y;
    // Subtracting the band of 25 turns row 25 into image row 0 and row 74 into image row 49.
    EXPECT_EQ(wide->GetColorAtPoint(PointT<float>{50, 25}, PointT<float>{100, 100}), Coordinates(50, 0));
    EXPECT_EQ(wide->GetColorAtPoint(PointT<float>{50, 74}, PointT<float>{100, 100}), Coordinates(50, 49));
}

TEST(VisualPart, AHitTestOfAPartDrawnFarSmallerReadsABoundedBlock)
{
    // A transparent colour part a million pixels square drawn into one pixel: its colour,
    // without a pixel-by-pixel walk over a million squared.
    RCPtr<LVisualPart> clear = LVisualPart::CreateFromDescriptor(ColorPart({1, 0, 0, 0}, {1000000, 1000000}));
    // The answer keeps the red of the colour with alpha 0 and is not kNoColor: the point did hit
    // the part, only a clear spot of it.
    EXPECT_EQ(clear->GetColorAtPoint(PointT<float>{0, 0}, PointT<float>{1, 1}), 0x00FF0000u);

    // A 3000 × 3000 image, opaque in its top-left quarter only, drawn into 2 × 2: each pixel
    // finds what its 1500-pixel block shows.
    RCPtr<LVisualPart> large =
        ImagePart(WriteImage("large.png", 3000, 3000,
                             [](uint32_t x, uint32_t y) { return x < 1500 && y < 1500 ? 0xFF102030u : 0u; }),
                  {}, kResizeStretch);
    ASSERT_TRUE(large && large->GetBitmap());
    const struct
    {
        // Drawn pixel 0 stands for image columns or rows 0 to 1499 and pixel 1 for 1500 to 2999,
        // so only (0, 0) falls on the opaque quarter. A block holds 2.25 million pixels, too many
        // to read one by one for a single hit test.
        PointT<float> At;
        uint32_t Expected;
    } cases[] = {{{0, 0}, 0xFF102030u}, {{1, 0}, 0u}, {{0, 1}, 0u}, {{1, 1}, 0u}};
    for (const auto& c : cases)
        EXPECT_EQ(large->GetColorAtPoint(c.At, PointT<float>{2, 2}), c.Expected) << c.At.x << ", " << c.At.y;
}

TEST(VisualPart, OnlyTheCachedPartHoldsAnInternalReference)
{
    RCPtr<LVisualPartDescriptor> descriptor = ColorPart({0.3f, 0.3f, 0.3f, 1}, {2, 2});
    RCPtr<LVisualPart> loose = LVisualPart::CreateFromDescriptor(descriptor);
    // A part made directly has no internal reference to give up, which the result 1 reports; the
    // cached part below gives 0.
    EXPECT_EQ(loose->ReleaseInternalReferences(), 1);
    RCPtr<LVisualPart> cached = descriptor->GetVisualPart();
    EXPECT_EQ(cached->ReleaseInternalReferences(), 0);
    // Since cached still holds the old part, the new one cannot be given the same address, and the
    // comparison of pointers is meaningful.
    EXPECT_NE(descriptor->GetVisualPart(), cached) << "the cache was emptied";
}
}
