// The GDI+ back-end on offscreen contexts: surfaces and passes, fills, lines and polyline
// shapes with their path cache, bitmaps by resize type with their cache and its purge, and
// copying and scrolling between contexts.
#include "Platform/Core/WaitClock.h"
#include "Platform/Imaging/GdiplusBitmap.h"
#include "ZIZizuzorir/Renderer/D3D9Renderer.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VX;
using RendererTests::SurfacePixel;

namespace
{
// Pixels read back as 0xAARRGGBB, while the renderer is given components from 0 to 1 with alpha
// last. The two sets must match, since tests draw with Red and compare with kRed.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
const ColorRGBA Red{1, 0, 0, 1}, Green{0, 1, 0, 1}, Blue{0, 0, 1, 1}, Clear{0, 0, 0, 0};

class GDIRendererTest : public testing::Test
{
protected:
    // The true asks for an offscreen context, so no window is needed. An ASSERT macro cannot be
    // used in a function that returns a value, so a failed creation is recorded and the downcast
    // still runs.
    RCPtr<LGDIRenderContextInfo> Offscreen(int32_t width, int32_t height)
    {
        RCPtr<LRenderContextInfo> context;
        EXPECT_EQ(renderer->InitRenderContextInfo({0, 0, width, height}, nullptr, true, context), S_OK);
        return RCPtr<LGDIRenderContextInfo>::Downcast(context);
    }

    // One pass on the context: `draw`, between RenderStart and RenderFinish.
    void Pass(const RCPtr<LGDIRenderContextInfo>& context, const std::function<void()>& draw)
    {
        renderer->RenderStart(context);
        draw();
        renderer->RenderFinish(context);
    }

    // Drawing lands on the front surface straight away, so this can also be read while a pass is
    // still open.
    uint32_t Pixel(const RCPtr<LGDIRenderContextInfo>& context, int32_t x, int32_t y)
    {
        return SurfacePixel(*context->mFrontSurface, x, y);
    }

    // The front surface as rows of characters: '.' transparent, 'r', 'g', 'b', 'w', '?' else.
    std::string Picture(const RCPtr<LGDIRenderContextInfo>& context)
    {
        PointT<int32_t> size = context->mFrontSurface->GetSize();
        std::string rows;
        for (int32_t y = 0; y < size.y; ++y)
        {
            for (int32_t x = 0; x < size.x; ++x)
            {
                uint32_t pixel = Pixel(context, x, y);
                // Colours are compared exactly, so a pixel that was blended or smoothed at an edge
                // shows as '?' and fails the comparison instead of passing as its nearest colour.
                rows += pixel == 0        ? '.'
                        : pixel == kRed   ? 'r'
                        : pixel == kGreen ? 'g'
                        : pixel == kBlue  ? 'b'
                        : pixel == kWhite ? 'w'
                                          : '?';
            }
            rows += '\n';
        }
        return rows;
    }

    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
};

// Ends each row with a newline, as Picture does, so the two strings compare equal and a failure
// prints both pictures line by line.
std::string Rows(std::initializer_list<const char*> rows)
{
    std::string text;
    for (const char* row : rows)
        text += std::string(row) + "\n";
    return text;
}

TEST_F(GDIRendererTest, ContextsHaveTwoSurfacesOfTheViewportAtLeastOnePixelBig)
{
    RCPtr<LGDIRenderContextInfo> empty = Offscreen(0, 0);
    EXPECT_EQ(empty->mFrontSurface->GetSize(), (PointT<int32_t>{1, 1}));
    EXPECT_EQ(empty->mBackSurface->GetSize(), (PointT<int32_t>{1, 1}));
    EXPECT_EQ(empty->GetMaxTextureSize(), (PointT<int32_t>{4096, 4096}));
    RCPtr<LGDIRenderContextInfo> context = Offscreen(30, 20);
    EXPECT_EQ(context->mFrontSurface->GetSize(), (PointT<int32_t>{30, 20}));
    EXPECT_EQ(renderer->GetType(), 1);
    EXPECT_EQ(renderer->GetDpi(), 96) << "without a display";
}

TEST_F(GDIRendererTest, SurfacesAreRemadeOnlyWhenTheWholeViewportIsDirtyOrItsSizeChanged)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(40, 30);

    struct Case
    {
        const char* name;
        std::vector<EdgeRect> dirty;
        RectT<int32_t> viewport;
        bool remade;
    };
    // The second case is one column short of the viewport, 39 of 40, which is enough to keep the
    // surfaces. The last has only a small dirty rectangle, so its new width of 50 alone must cause
    // the remaking.
    const Case cases[] = {
        {"two rectangles", {{0, 0, 10, 10}, {20, 20, 30, 30}}, {0, 0, 40, 30}, false},
        {"one smaller rectangle", {{0, 0, 39, 30}}, {0, 0, 40, 30}, false},
        {"nothing", {}, {0, 0, 40, 30}, false},
        {"the whole viewport", {{0, 0, 40, 30}}, {0, 0, 40, 30}, true},
        {"a new size", {{0, 0, 5, 5}}, {0, 0, 50, 30}, true},
    };
    for (const Case& c : cases)
    {
        // Red marks the old surface. The fill comes after RenderStart, so it does not matter
        // whether this pass remade the surfaces for the previous case, and 50 by 30 covers both
        // viewport sizes.
        Pass(context, [&] { renderer->FillRect({0, 0, 50, 30}, Red, true); });
        // Drops what earlier cases added, so that the region holds this case's rectangles only.
        context->mDirtyRegion.RemoveAll();
        for (const EdgeRect& rect : c.dirty)
            context->mDirtyRegion.AddRect(rect);
        context->mViewport = c.viewport;
        renderer->RenderStart(context);
        EXPECT_EQ(Pixel(context, 0, 0), c.remade ? 0u : kRed) << c.name << ": a remade surface starts empty";
        renderer->RenderFinish(context);
    }
}

// A context that ends a pass away from (0, 0) or clipped starts the next one so, on surfaces
// kept or remade, in an outer pass or a nested one: drawing lands at local + origin inside the
// clip every time, never translated twice.
TEST_F(GDIRendererTest, APassStartsAtTheOriginAndClipItsContextKept)
{
    RCPtr<LGDIRenderContextInfo> window = Offscreen(6, 3), nested = Offscreen(6, 3);
    for (const RCPtr<LGDIRenderContextInfo>& context : {window, nested})
    {
        // The clip is relative to the origin. The fill covers local x 0 to 2, which the origin
        // moves to surface x 2 to 4 on row 1, and the clip leaves only (2, 1). The nested
        // context's clip starts one pixel further right and leaves (3, 1).
        context->mState.mOrigin = {2, 1};
        context->mState.mClipRect = {0, 0, 1, 1};
    }
    nested->mState.mClipRect = {1, 0, 1, 1};
    // The second pass starts from the state the first one left. An origin applied twice would move
    // the window's pixel from (2, 1) to (4, 2).
    for (int pass = 0; pass < 2; ++pass)
    {
        Pass(window, [&] {
            renderer->FillRect({0, 0, 3, 1}, Red, true);
            Pass(nested, [&] { renderer->FillRect({0, 0, 3, 1}, Blue, true); });
        });
        EXPECT_EQ(Picture(window), Rows({"......", "..r...", "......"})) << "pass " << pass;
        EXPECT_EQ(Picture(nested), Rows({"......", "...b..", "......"})) << "pass " << pass;
    }
}

TEST_F(GDIRendererTest, FillsWithoutBlendingIgnoreTranslationAndClipAndATransparentColourClears)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(8, 4);
    Pass(context, [&] {
        renderer->FillRect({0, 0, 8, 4}, Red, true);
        renderer->PushClipRect({4, 1, 2, 2}, {0, 0, 100, 100}, nullptr, true);
        // Blending a fully transparent colour would leave the red as it is; without blending the
        // zero pixels replace it.
        renderer->FillRect({0, 0, 3, 2}, Clear, false); // surface pixels (0, 0) to (2, 1)
        // This rectangle lies wholly outside the clip, so the blue at (6, 2) to (7, 3) shows only
        // because the clip is ignored.
        renderer->FillRect({6, 2, 2, 2}, Blue, false);
        renderer->FillRect({0, 0, 8, 8}, Green, true); // clipped to (4, 1)-(5, 2)
        renderer->PopState();
    });
    EXPECT_EQ(Picture(context), Rows({"...rrrrr", "...rggrr", "rrrrggbb", "rrrrrrbb"}));
}

TEST_F(GDIRendererTest, AFilledRectangleWithATransparentFillDrawsOnlyItsFrame)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(6, 5);
    // The frame's lines run along the right and bottom edges, at x 4 and y 3, so it spans 4 by 3
    // pixels where the fill spans 3 by 2.
    Pass(context, [&] { renderer->DrawFilledRect({1, 1, 3, 2}, ColorRGBA{1, 0, 0, 0}, Blue, 1); });
    EXPECT_EQ(Picture(context), Rows({"......", ".bbbb.", ".b..b.", ".bbbb.", "......"}));
    // This pass draws over the picture the first one left. Green covers the 3 by 2 inside, and the
    // blue right column and bottom row stay because the transparent frame adds nothing.
    Pass(context, [&] { renderer->DrawFilledRect({1, 1, 3, 2}, Green, ColorRGBA{0, 0, 1, 0}, 1); });
    EXPECT_EQ(Picture(context), Rows({"......", ".gggb.", ".gggb.", ".bbbb.", "......"}));
}

TEST_F(GDIRendererTest, ColourRectangleListsFillScaledRectanglesLastFirst)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(6, 3);
    ColorRectListT<float> list;
    list.SetEntries({{{0, 0, 2, 1}, kRed}, {{1, 0, 1, 1}, kBlue}});
    list.SetScale({2, 2});
    // The scale applies to the rectangles but not to the offset: red becomes 4 by 2 pixels from x
    // 1, and blue 2 by 2 from x 3. Filled in list order, the rows would read .rrbb. instead.
    Pass(context, [&] { renderer->DrawColorRectList(list, {1, 0}, true); });
    // The blue one is filled first, the red one over it.
    EXPECT_EQ(Picture(context), Rows({".rrrr.", ".rrrr.", "......"}));
    EXPECT_EQ(context->mState.mOrigin, (PointT<double>{0, 0})) << "translated back";
}

TEST_F(GDIRendererTest, LinesTakeThePointsTwoAtATimeAndPolygonsCloseThem)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(6, 6);
    PolylineT<float> points;
    points.SetPoints({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}});
    Pass(context, [&] { renderer->DrawLines(points, Red, {1, 1}, {1, 1}, true); });
    // 5 points: two segments, (0, 0)-(4, 0) and (4, 4)-(0, 4), each without its last pixel;
    // the fifth point is left out.
    EXPECT_EQ(Picture(context), Rows({"......", ".rrrr.", "......", "......", "......", ".rrrr."}));
    // The same polyline as a polygon outline: its own path, not the segments'.
    Pass(context, [&] { renderer->DrawPolygon(points, Blue, {0, 0}, {1, 1}, true); });
    // The polygon joins all five points. (4, 2) lies on the side from (4, 0) to (4, 4), which the
    // separate segments skip, and (1, 1) on the closing side from (2, 2) to (0, 0).
    EXPECT_EQ(Pixel(context, 4, 2), kBlue) << "the right side is drawn";
    EXPECT_EQ(Pixel(context, 1, 1), kBlue) << "and the side closing it back to the first point";
    // The key pairs the polyline's handle with the kind of drawing, so the two paths have entries
    // side by side and neither replaces the other.
    EXPECT_NE(renderer->GetPathCache().FindEntry({points.GetHandle(), LGDIRenderer::kDrawLines}), nullptr);
    EXPECT_NE(renderer->GetPathCache().FindEntry({points.GetHandle(), LGDIRenderer::kDrawPolygon}), nullptr);
}

TEST_F(GDIRendererTest, PolylinePathsAreRebuiltWhenModifiedAndNotKeptWithoutTheCacheFlag)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(6, 3);
    PolylineT<float> line;
    line.SetPoints({{0, 0}, {3, 0}});
    Pass(context, [&] { renderer->DrawPolyline(line, Red, {0, 0}, {1, 1}, true); });
    EXPECT_FALSE(line.IsModified(PolylineForm::Strip)) << "the renderer took the change";
    // Setting points marks the polyline as modified. If the path cached for the red line were used
    // again, the blue one would land on row 0 instead of row 2.
    line.SetPoints({{0, 2}, {6, 2}});
    Pass(context, [&] { renderer->DrawPolyline(line, Blue, {0, 0}, {1, 1}, false); });
    EXPECT_EQ(Picture(context), Rows({"rrr...", "......", "bbbbbb"}));
    // The pointer is read again after the next pass, so this relies on the entry staying where it
    // is while its path is rebuilt.
    const LGDIRenderer::PathCache::Entry* entry =
        renderer->GetPathCache().FindEntry({line.GetHandle(), LGDIRenderer::kDrawPolyline});
    ASSERT_NE(entry, nullptr);
    // Drawing without the flag empties the entry but leaves it in the cache; the next draw with
    // the flag fills it again.
    EXPECT_TRUE(entry->IsEmpty()) << "not kept";
    Pass(context, [&] { renderer->DrawPolyline(line, Green, {0, 0}, {1, 1}, true); });
    EXPECT_FALSE(entry->IsEmpty());
}

TEST_F(GDIRendererTest, EveryCachedFormOfAChangedPolylineIsRebuilt)
{
    // One polyline drawn as segments and as one open line, each path cached; then moved down.
    RCPtr<LGDIRenderContextInfo> context = Offscreen(4, 3);
    PolylineT<float> line;
    line.SetPoints({{0, 0}, {4, 0}});
    Pass(context, [&] {
        renderer->DrawLines(line, Red, {0, 0}, {1, 1}, true);
        renderer->DrawPolyline(line, Blue, {0, 0}, {1, 1}, true);
    });
    line.SetPoints({{0, 2}, {4, 2}});
    Pass(context, [&] {
        // Wipes both old lines, so anything left on row 0 afterwards can only come from a stale
        // path.
        renderer->FillRect({0, 0, 4, 3}, Clear, false);
        // The segments meet the change first. If taking it cleared one mark shared by all forms,
        // the open line drawn next would look unchanged and reuse its old path on row 0.
        renderer->DrawLines(line, Red, {0, 0}, {1, 1}, true);
        renderer->DrawPolyline(line, Blue, {0, 0}, {1, 1}, true);
    });
    // The open line is drawn where the points are now, over the segments.
    EXPECT_EQ(Picture(context), Rows({"....", "....", "bbbb"}));
}

TEST(GDIRendererRules, APolylineIsScaledThroughACopyOnlyBeyondTheTolerance)
{
    struct Case
    {
        PointT<float> scale;
        bool copied;
    };
    // A difference of one millionth passes and one of a hundred-thousandth does not, on either
    // axis and in either direction. 1.000001f is a distinct float, about eight steps above 1, so
    // it is the tolerance that lets it through and not rounding.
    const Case cases[] = {{{1, 1}, false},       {{1.000001f, 1}, false}, {{1, 0.999999f}, false},
                          {{1.00001f, 1}, true}, {{1, 0.99999f}, true},   {{2, 2}, true},
                          {{0.5f, 1}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(LGDIRenderer::NeedsScaledCopy(c.scale), c.copied) << c.scale.x << ", " << c.scale.y;
}

TEST(GDIRendererRules, TilingCopiesTheRegionBelowThreeRepeatsAndFillsWithATextureFromThree)
{
    using Points = std::vector<PointT<float>>;
    struct Case
    {
        PointT<float> source, destination;
        // Empty when the region is to be filled with a texture instead of copied.
        Points copies;
    };
    // 25 over 10 is 2.5 repeats, so copies start at 0, 10 and 20 on each axis, listed column by
    // column, the last ones reaching past the edge. 29 over 10 is 2.9 and is still copied. 30 over
    // 10 is 3, and three repeats on one axis are enough for the texture.
    const Case cases[] = {
        {{10, 10},
         {25, 25},
         Points{{0, 0}, {0, 10}, {0, 20}, {10, 0}, {10, 10}, {10, 20}, {20, 0}, {20, 10}, {20, 20}}},
        {{10, 10}, {30, 10}, Points{}},
        {{10, 10}, {10, 30}, Points{}},
        {{10, 10}, {29, 5}, Points{{0, 0}, {10, 0}, {20, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LGDIRenderer::TileCopyPositions(c.source, c.destination), c.copies)
            << c.destination.x << " × " << c.destination.y;
}

TEST(GDIRendererRules, PurgesAreDueMoreThanFiveMinutesAfterTheLastAcrossTheClocksWrap)
{
    struct Case
    {
        uint32_t now, last;
        bool due;
    };
    // The elapsed time is an unsigned difference, so it holds across the wrap: 300000 - 4294967295
    // is 300001 modulo 2^32, one more than the limit, and a purge is due.
    const Case cases[] = {{300000, 0, false},          {300001, 0, true},
                          {1000, 1000, false},         {299999, 4294967295u, false}, // 300000 ms after, across the wrap
                          {300000, 4294967295u, true}, {4294967295u, 4294667294u, true}};
    for (const Case& c : cases)
        EXPECT_EQ(LGDIRenderer::PurgeDue(c.now, c.last), c.due) << c.now << " after " << c.last;
}

class GDIRendererBitmaps : public GDIRendererTest
{
protected:
    // The tests rely on its white top left pixel, the red one to the right of it and the green
    // inside: white shows where a copy starts, green that its body was drawn.
    RCPtr<LBitmap> marked = RendererTests::BitmapOf(RendererTests::Marked(10, 10), "marked.png");
};

TEST_F(GDIRendererBitmaps, OneBitmapAtOneSizeShowsEachResizeTypesOwnPicture)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(40, 20);
    RCPtr<LBitmap> small = RendererTests::BitmapOf(RendererTests::Marked(4, 4), "small.png");
    Pass(context, [&] {
        // Both draws use the same bitmap at the same 8 by 8 size. A cache key without the resize
        // type would hand the second draw the stretched picture.
        renderer->DrawBitmap(small, {0, 0, 8, 8}, kResizeStretch);
        renderer->DrawBitmap(small, {20, 0, 8, 8}, kResizeCenter);
    });
    EXPECT_EQ(Pixel(context, 0, 0), kWhite);
    EXPECT_EQ(Pixel(context, 1, 1), kWhite) << "stretched twice";
    // The margin is (8 - 4) / 2 = 2 pixels, so the bitmap's (0, 0) lands on (22, 2) and its (1, 1)
    // on (23, 3).
    EXPECT_EQ(Pixel(context, 20, 0), 0u) << "centred: a transparent margin";
    EXPECT_EQ(Pixel(context, 22, 2), kWhite);
    EXPECT_EQ(Pixel(context, 23, 3), kGreen);
}

TEST_F(GDIRendererBitmaps, ATenPixelRegionTiledIntoTwentyFiveAndIntoThirty)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(70, 25);
    Pass(context, [&] {
        // 2.5 repeats are drawn as single copies and 3 repeats as a texture fill, so the two draws
        // cover both ways of tiling, and the white corners must come out every 10 pixels in each.
        renderer->DrawBitmap(marked, {0, 0, 25, 25}, kResizeTile);
        renderer->DrawBitmap(marked, {30, 0, 30, 10}, kResizeTile);
    });
    for (int32_t at : {0, 10, 20})
    {
        EXPECT_EQ(Pixel(context, at, 0), kWhite) << at;
        EXPECT_EQ(Pixel(context, 0, at), kWhite) << at;
        EXPECT_EQ(Pixel(context, at, 20), kWhite) << at;
        EXPECT_EQ(Pixel(context, 30 + at, 0), kWhite) << at;
    }
    // The last copy is cut after 5 pixels, so this is the bitmap's (4, 4); (59, 9) below is the
    // (9, 9) of the third repeat.
    EXPECT_EQ(Pixel(context, 24, 24), kGreen);
    EXPECT_EQ(Pixel(context, 25, 0), 0u) << "nothing beyond the destination";
    EXPECT_EQ(Pixel(context, 59, 9), kGreen);
    EXPECT_EQ(Pixel(context, 30, 10), 0u);
}

TEST_F(GDIRendererBitmaps, ResizeTypesOutsideTheKnownOnesDrawOnlyOneToOne)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(30, 30);
    // The pass is opened by hand because an exception thrown inside Pass would skip its
    // RenderFinish, and the test goes on after one.
    renderer->RenderStart(context);
    renderer->DrawBitmap(marked, {2, 3, 10, 10}, 7);
    EXPECT_EQ(Pixel(context, 2, 3), kWhite) << "1:1 whatever the type";
    std::string raised;
    try
    {
        // The bitmap is 10 by 10, so this size needs a resize and the unknown type can no longer
        // be ignored.
        renderer->DrawBitmap(marked, {0, 0, 20, 20}, 7);
    }
    catch (const std::invalid_argument& error)
    {
        raised = error.what();
    }
    // rfind with position 0 can match only at the start, so this checks the message's beginning
    // and leaves the rest free.
    EXPECT_EQ(raised.rfind("Invalid Argument : Invalid ResizeType passed to DrawBitmap. : VX::LGDIRenderer::", 0), 0u)
        << raised;
    renderer->RenderFinish(context);
    std::string outside;
    try
    {
        // Size and type are both acceptable here, so the error comes from drawing with no pass
        // open. It is a runtime_error, unlike the invalid_argument for a bad type.
        renderer->DrawBitmap(marked, {0, 0, 10, 10}, kResizeStretch);
    }
    catch (const std::runtime_error& error)
    {
        outside = error.what();
    }
    EXPECT_EQ(outside.rfind("Runtime Error : VX::LGDIRenderer::DrawBitmap", 0), 0u) << outside;
}

TEST_F(GDIRendererBitmaps, CentredAndAspectFitPictures)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(60, 30);
    Pass(context, [&] {
        // The margins are (20 - 10) / 2 = 5 and (14 - 10) / 2 = 2, so the bitmap covers (5, 2) to
        // (14, 11).
        renderer->DrawBitmap(marked, {0, 0, 20, 14}, kResizeCenter);
        // The scale is the smaller of 30 / 10 and 20 / 10, which is 2, and the 10 columns left
        // over are split into 5 on each side.
        renderer->DrawBitmap(marked, {30, 0, 30, 20}, kResizeAspectFit); // 20 × 20 at (35, 0)
    });
    EXPECT_EQ(Pixel(context, 5, 2), kWhite);
    EXPECT_EQ(Pixel(context, 4, 2), 0u);
    EXPECT_EQ(Pixel(context, 14, 11), kGreen);
    EXPECT_EQ(Pixel(context, 15, 12), 0u);
    EXPECT_EQ(Pixel(context, 34, 10), 0u);
    EXPECT_EQ(Pixel(context, 35, 0), kWhite);
    EXPECT_EQ(Pixel(context, 36, 1), kWhite) << "each source pixel twice as big";
    EXPECT_EQ(Pixel(context, 37, 0), kRed);
    EXPECT_EQ(Pixel(context, 54, 19), kGreen);
    EXPECT_EQ(Pixel(context, 55, 10), 0u);
}

TEST_F(GDIRendererBitmaps, TheBitmapCacheIsPurgedMoreThanFiveMinutesAfterTheLastPurge)
{
    // The clock has to be virtual before the renderer is made; the one from the fixture took its
    // purge time from the clock as it was before.
    Platform::UseVirtualTime();
    renderer = new LGDIRenderer(); // its last purge: now, on the virtual clock
    RCPtr<LGDIRenderContextInfo> context = Offscreen(10, 10);
    RCPtr<LBitmap> other = RendererTests::BitmapOf(RendererTests::Marked(3, 3), "other.png");
    LGDIRenderer::CashableBitmapDescriptor key{marked, 10, 10, kResizeStretch};
    // A purge empties an entry without removing it, so FindEntry still returns one to look into.
    // The key must match the draw in bitmap, width, height and resize type.
    auto prepared = [&] { return !renderer->GetBitmapCache().FindEntry(key)->IsEmpty(); };

    Pass(context, [&] { renderer->DrawBitmap(marked, {0, 0, 10, 10}, kResizeStretch); });
    Platform::AdvanceVirtualTime(300001);
    // The first purge: everything was used since the start; the other bitmap is the last use.
    Pass(context, [&] { renderer->DrawBitmap(other, {0, 0, 3, 3}, kResizeStretch); });
    EXPECT_TRUE(prepared());
    // The last purge was at 300001 ms, and this brings the clock to 600001, a difference of
    // exactly 300000, which is not yet more than the limit.
    Platform::AdvanceVirtualTime(300000);
    Pass(context, [] {});
    EXPECT_TRUE(prepared()) << "no purge exactly 300000 ms after the last";
    Platform::AdvanceVirtualTime(1);
    // A pass that draws nothing is enough to run the purge, and it does not count as a use of the
    // picture being checked.
    Pass(context, [] {});
    EXPECT_FALSE(prepared()) << "purged: not used since the last purge";
    EXPECT_FALSE(renderer->GetBitmapCache().FindEntry({other, 3, 3, kResizeStretch})->IsEmpty())
        << "used last before it: kept";
}

TEST_F(GDIRendererBitmaps, PreparedPicturesStayWithinTheirBytesTheLeastRecentlyDrawnGoingFirst)
{
    // A resizable window's background, stretched at one size after another: 16 MiB each.
    constexpr int32_t kSide = 2048;
    constexpr size_t kPicture = size_t(kSide) * kSide * 4;
    // Every picture is a column wider than the one before, so each has its own key and takes at
    // least kPicture bytes. Drawing two more than could fit forces at least two out.
    constexpr int32_t kSizes = int32_t(LGDIRenderer::kBitmapCacheBytes / kPicture) + 2;
    // The surface is far smaller than the pictures: what is prepared and counted is the whole
    // destination size, not the part that shows.
    RCPtr<LGDIRenderContextInfo> context = Offscreen(4, 4);
    auto kept = [&](int32_t i) {
        return !renderer->GetBitmapCache().FindEntry({marked, kSide + i, kSide, kResizeStretch})->IsEmpty();
    };
    Pass(context, [&] {
        for (int32_t i = 0; i < kSizes; ++i)
        {
            renderer->DrawBitmap(marked, {0, 0, kSide + i, kSide}, kResizeStretch);
            // Checked after every draw, since room has to be made as each picture is kept and not
            // when the pass ends or a purge comes due.
            EXPECT_LE(renderer->GetBitmapCacheBytes(), LGDIRenderer::kBitmapCacheBytes) << i;
        }
    });
    EXPECT_FALSE(kept(0)) << "the first went to make room";
    EXPECT_TRUE(kept(kSizes - 1));
    EXPECT_EQ(Pixel(context, 0, 0), kWhite) << "drawn all the same";

    // Larger than all the room there is: drawn, not kept, and nothing else goes for it.
    size_t before = renderer->GetBitmapCacheBytes();
    // One column of 2048 pixels takes 8192 bytes, so this is one column more than the whole cache
    // can hold.
    int32_t huge = int32_t(LGDIRenderer::kBitmapCacheBytes / (4 * kSide)) + 1;
    Pass(context, [&] { renderer->DrawBitmap(marked, {0, 0, huge, kSide}, kResizeStretch); });
    EXPECT_TRUE(renderer->GetBitmapCache().FindEntry({marked, huge, kSide, kResizeStretch})->IsEmpty());
    // An unchanged total shows that no other picture was dropped for one that could not be kept
    // anyway.
    EXPECT_EQ(renderer->GetBitmapCacheBytes(), before);
    EXPECT_TRUE(kept(kSizes - 1));
}

TEST_F(GDIRendererBitmaps, APurgedPictureLetsItsBitmapGo)
{
    Platform::UseVirtualTime();
    renderer = new LGDIRenderer();
    RCPtr<LGDIRenderContextInfo> context = Offscreen(10, 10);
    RCPtr<LBitmap> drawn = LBitmap::CreateFilledBitmap({4, 4}, Red);
    // The count is compared with its value before drawing, so the test does not depend on how many
    // references the bitmap starts with.
    LONG held = drawn->GetRefCount();
    Pass(context, [&] { renderer->DrawBitmap(drawn, {0, 0, 8, 8}, kResizeStretch); });
    EXPECT_EQ(drawn->GetRefCount(), held + 1) << "held by its prepared picture";
    // Another bitmap drawn at each purge: the first keeps what was used since the start, the
    // second empties the entry of the one not drawn since.
    for (int purge = 0; purge < 2; ++purge)
    {
        // A purge is due only when more than the interval has passed, hence the extra millisecond.
        Platform::AdvanceVirtualTime(LGDIRenderer::kPurgeInterval + 1);
        Pass(context, [&] { renderer->DrawBitmap(marked, {0, 0, 10, 10}, kResizeStretch); });
    }
    EXPECT_EQ(drawn->GetRefCount(), held) << "the purged entry keeps no bitmap";
    // 10 by 10 pixels of 4 bytes are 400; the 8 by 8 picture's 256 bytes were given back with its
    // bitmap.
    EXPECT_EQ(renderer->GetBitmapCacheBytes(), size_t(10 * 10 * 4)) << "the other picture's only";
}

TEST_F(GDIRendererTest, CopyAndScrollTakeOnlyOffscreenContexts)
{
    RCPtr<LRenderContextInfo> onScreen;
    renderer->InitRenderContextInfo({0, 0, 10, 10}, nullptr, false, onScreen);
    RCPtr<LGDIRenderContextInfo> target = Offscreen(10, 10);
    // The pass stays open during the checks below, so E_INVALIDARG can only be about the context
    // passed in. Without a pass the answer is E_FAIL, as the last line shows.
    renderer->RenderStart(target);
    EXPECT_EQ(renderer->CopyFromRenderContext(onScreen, {0, 0}, {0, 0, 5, 5}), E_INVALIDARG);
    EXPECT_EQ(renderer->ScrollRenderContext(onScreen, {0, -1}), E_INVALIDARG);
    RCPtr<LD3D9Renderer> other(new LD3D9Renderer());
    RCPtr<LRenderContextInfo> foreign;
    other->InitRenderContextInfo({0, 0, 10, 10}, nullptr, true, foreign);
    // This context is offscreen too; it is refused because another kind of renderer made it.
    EXPECT_EQ(renderer->CopyFromRenderContext(foreign, {0, 0}, {0, 0, 5, 5}), E_INVALIDARG);
    renderer->RenderFinish(target);
    EXPECT_EQ(renderer->CopyFromRenderContext(target, {0, 0}, {0, 0, 5, 5}), E_FAIL) << "outside a pass";
}

TEST_F(GDIRendererTest, AnOffscreenContextIsCopiedIntoTheCurrentOneAtTheDestination)
{
    RCPtr<LGDIRenderContextInfo> window = Offscreen(12, 4), offscreen = Offscreen(4, 4);
    Pass(window, [&] {
        renderer->PushTranslation({1, 0});
        Pass(offscreen, [&] {
            renderer->FillRect({0, 0, 4, 4}, Blue, true);
            renderer->FillRect({1, 1, 2, 2}, Red, true);
        });
        // The nested pass is over, so the window is the current context again with its translation
        // in place, and the destination x 4 lands on 5. The source starts at x 1, which leaves out
        // the left blue column: its rows read bbb, rrb, rrb.
        EXPECT_EQ(renderer->CopyFromRenderContext(offscreen, {4, 0}, {1, 0, 3, 3}), S_OK);
        renderer->PopState();
    });
    EXPECT_EQ(Picture(window), Rows({".....bbb....", ".....rrb....", ".....rrb....", "............"}));
}

TEST_F(GDIRendererTest, ScrollingUpMovesThePictureAndLeavesTheBottomTransparent)
{
    RCPtr<LGDIRenderContextInfo> context = Offscreen(3, 20);
    Pass(context, [&] {
        renderer->FillRect({0, 0, 3, 10}, Red, true);
        renderer->FillRect({0, 10, 3, 10}, Blue, true);
    });
    // Unlike copying, scrolling works on a context whose pass is finished.
    EXPECT_EQ(renderer->ScrollRenderContext(context, {0, -10}), S_OK);
    for (int32_t y = 0; y < 20; ++y)
    {
        // Row y shows what was at y + 10: row 0 takes the blue of row 10, and rows 10 to 19 have
        // nothing below them to take, so they end up transparent and not as leftovers of the old
        // picture.
        EXPECT_EQ(Pixel(context, 1, y), y < 10 ? kBlue : 0u) << y;
        EXPECT_EQ(SurfacePixel(*context->mBackSurface, 1, y), y < 10 ? kRed : kBlue) << "the old picture " << y;
    }
}
}
