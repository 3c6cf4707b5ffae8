// A fixed scene without text drawn through the GDI+ renderer into a window on the test's Xvfb
// and read back from the X server: compared with a committed golden image (exactly where
// pixels are hit without doubt, within the edge tolerance where slanted edges and scaling are),
// repainted in two small dirty rectangles, and drawn again with the renderer that draws
// nothing. The same scene through the OpenGL renderer (Mesa's software renderer, on an Xvfb
// with GLX) equals the GDI+ one the same way; a partial pass keeps the rest of its window, and
// an offscreen context scrolls its own picture.
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Renderer/PaintPass.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

#include <cmath>

using namespace VX;
using namespace TestSupport::Gui;

namespace
{
constexpr int kWidth = 320, kHeight = 200;

ColorRGBA Rgb(uint32_t rgb)
{
    return ColorRGBA::FromARGB(0xFF000000u | rgb);
}

PolylineT<float> Points(std::vector<PointT<float>> points, float width = 1)
{
    PolylineT<float> polyline;
    polyline.SetPoints(std::move(points));
    polyline.SetLineWidth(width);
    return polyline;
}

// The parts of the scene, each in a rectangle of its own (left, top, right, bottom).
constexpr RECT kFillsAndFrames{0, 0, 210, 60};
constexpr RECT kAxisAlignedLines{0, 60, 110, 105};
constexpr RECT kSlantedLines{110, 60, 210, 105};
constexpr RECT kPolygons{210, 0, 320, 105};
constexpr RECT kBitmapsOneToOneTiledCentred{0, 105, 110, 150};
constexpr RECT kAspectFitBitmap{110, 105, 160, 150};
constexpr RECT kClippedAndTranslated{160, 105, 320, 200};

class Scene
{
public:
    Scene()
        : mMarked(RendererTests::BitmapOf(RendererTests::Marked(10, 10), "marked.png")),
          mWide(RendererTests::BitmapOf(RendererTests::Marked(12, 6), "wide.png"))
    {
    }

    void Draw(LRenderer& r)
    {
        r.FillRect({0, 0, kWidth, kHeight}, Rgb(0x202020), false);

        r.FillRect({10, 10, 60, 40}, Rgb(0xC03030), true);
        r.DrawFilledRect({80, 10, 50, 40}, Rgb(0x30A030), Rgb(0xF0F0F0), 1);
        r.DrawRect({140, 10, 55, 40}, Rgb(0x3060E0), 1);
        r.FillRect({150, 20, 20, 20}, ColorRGBA{1, 1, 0, 0.5f}, true);

        r.DrawLine({10, 70}, {100, 70}, Rgb(0xFFFF00), 1);
        r.DrawLine({10, 70}, {10, 100}, Rgb(0x00FFFF), 1);
        r.DrawLines(mGrid, Rgb(0xFF80FF), {20, 75}, {1, 1}, true);

        r.DrawLine({115, 65}, {205, 100}, Rgb(0xFFFFFF), 1);
        r.DrawPolyline(mZigzag, Rgb(0x80FF80), {115, 80}, {1, 1}, true);

        r.FillPolygon(mTriangle, Rgb(0xE08020), {220, 10}, {1, 1}, true);
        r.DrawPolygon(mPentagon, Rgb(0x20C0E0), {265, 55}, {1.5f, 1.5f}, true);

        r.DrawBitmap(mMarked, {10, 110, 10, 10}, kResizeStretch);
        r.DrawBitmap(mMarked, {30, 110, 25, 25}, kResizeTile);
        r.DrawBitmap(mMarked, {65, 110, 30, 30}, kResizeCenter);
        r.DrawBitmap(mWide, {115, 110, 40, 35}, kResizeAspectFit);

        r.PushClipRect({170, 115, 60, 40}, {170, 115, 40, 30}, nullptr, true);
        r.FillRect({-50, -50, 200, 200}, Rgb(0xA040C0), true);
        r.PushTranslation({5.4, 5.6});
        r.FillRect({0, 0, 10, 10}, Rgb(0x40E0A0), true);
        r.PopState();
        r.PopState();
        r.PushTranslation({240.5, 120});
        r.DrawFilledRect({0, 0, 50, 50}, Rgb(0x606060), Rgb(0xFF4040), 1);
        r.PushClipRect({10, 10, 30, 30}, {0, 0, 100, 100}, nullptr, true);
        r.FillRect({-10, -10, 100, 100}, Rgb(0x4040FF), true);
        r.PopState();
        r.PopState();
    }

private:
    RCPtr<LBitmap> mMarked, mWide;
    PolylineT<float> mGrid = Points({{0, 0}, {60, 0}, {0, 10}, {60, 10}, {30, 0}, {30, 20}});
    PolylineT<float> mZigzag = Points({{0, 0}, {20, 20}, {40, 0}, {60, 20}, {80, 0}});
    PolylineT<float> mTriangle = Points({{0, 80}, {40, 0}, {80, 80}});
    PolylineT<float> mPentagon = Points({{0, -20}, {19, -6}, {12, 16}, {-12, 16}, {-19, -6}});
};

class SceneTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        recorder.Handler = [this](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_PAINT || !renderer)
                return std::nullopt;
            return RendererTests::PaintThrough(window, *context, [this] { Pass(); });
        };
    }

    // Opens the window, its renderer of the type and its context.
    HWND Open(int32_t type)
    {
        window = recorder.Create({100, 100, 100 + kWidth, 100 + kHeight}, WS_POPUP);
        renderer = LRenderer::Create(type, {0, 0, kWidth, kHeight}, window);
        EXPECT_EQ(renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, window, false, context), S_OK);
        ShowWindow(window, SW_SHOWNA);
        PumpMessages();
        return window;
    }

    void Pass()
    {
        renderer->RenderStart(context);
        scene.Draw(*renderer);
        renderer->RenderFinish(context);
    }

    // Opens a second window of the type beside the first and gives back its picture.
    Image SceneOf(int32_t type)
    {
        Open(type);
        return CaptureWindow(window);
    }

    MessageRecorder recorder;
    HWND window = nullptr;
    Scene scene;
    RCPtr<LRenderer> renderer;
    RCPtr<LRenderContextInfo> context;
};

TEST_F(SceneTest, TheSceneMatchesItsGoldenImage)
{
    Open(1);
    Image shot = CaptureWindow(window);
    Image golden = GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/renderer-scene.png"), shot);
    ASSERT_FALSE(golden.Pixels.empty());
    for (const RECT& exact : {kFillsAndFrames, kAxisAlignedLines, kBitmapsOneToOneTiledCentred, kClippedAndTranslated})
        EXPECT_TRUE(RegionsEqual(shot, golden, exact));
    EXPECT_TRUE(EqualWithinEdgeTolerance(shot, golden)) << "slanted lines, polygons, the aspect-fit bitmap";
    // The tolerated parts are there at all.
    for (const RECT& tolerated : {kSlantedLines, kPolygons, kAspectFitBitmap})
        EXPECT_TRUE(InkBox(shot, tolerated, 0xFF202020u)) << tolerated.left << ", " << tolerated.top;
}

TEST_F(SceneTest, APassWithTwoDirtyRectanglesChangesOnlyTheirPixels)
{
    Open(1);
    Image before = CaptureWindow(window);
    // The whole surface changes; only the dirty rectangles reach the window.
    const EdgeRect dirty[] = {{20, 20, 40, 35}, {200, 150, 230, 190}};
    context->mDirtyRegion.RemoveAll();
    for (const EdgeRect& rect : dirty)
        context->mDirtyRegion.AddRect(rect);
    renderer->RenderStart(context);
    renderer->FillRect({0, 0, kWidth, kHeight}, Rgb(0x1050FF), false);
    renderer->RenderFinish(context);
    Image after = CaptureWindow(window);

    Image expected = before;
    for (const EdgeRect& rect : dirty)
        expected.Fill({rect.left, rect.top, rect.right, rect.bottom}, 0xFF1050FFu);
    EXPECT_TRUE(ImagesEqual(after, expected));
}

// A control's offscreen surface made for the window: its passes end in its own pixels, never in
// the window, even when the whole surface is dirty.
TEST_F(SceneTest, AnOffscreenContextOfTheWindowIsFlushedButNeverPresented)
{
    Open(1);
    Image before = CaptureWindow(window);
    RCPtr<LRenderContextInfo> offscreen;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, window, true, offscreen), S_OK);
    offscreen->mDirtyRegion.AddRect(EdgeRect{0, 0, kWidth, kHeight});
    renderer->RenderStart(offscreen);
    renderer->FillRect({0, 0, kWidth, kHeight}, Rgb(0x1050FF), false);
    renderer->RenderFinish(offscreen);
    EXPECT_TRUE(ImagesEqual(CaptureWindow(window), before));
    auto* surfaces = dynamic_cast<LGDIRenderContextInfo*>(offscreen.Get());
    ASSERT_NE(surfaces, nullptr);
    EXPECT_EQ(RendererTests::SurfacePixel(*surfaces->mFrontSurface, 5, kHeight - 1), 0xFF1050FFu);
}

TEST_F(SceneTest, TheRendererThatDrawsNothingPaintsWithoutErrorAndShowsNothing)
{
    Open(2);
    Image shot = CaptureWindow(window);
    ASSERT_FALSE(shot.Pixels.empty());
    RECT whole{0, 0, kWidth, kHeight};
    EXPECT_TRUE(RegionIsColor(shot, whole, shot.At(0, 0))) << "one colour: the window's own background";
    EXPECT_NE(shot.At(0, 0), 0xFF202020u) << "not the scene's background";
    InvalidateRect(window, nullptr, FALSE);
    PumpMessages();
    EXPECT_TRUE(RegionIsColor(CaptureWindow(window), whole, shot.At(0, 0)));
}

class GLSceneTest : public SceneTest
{
protected:
    DisplayOptions Display() const override { return RendererTests::GlxDisplay(); }
    void SetUp() override
    {
        UseFixtureFonts();
        SceneTest::SetUp();
    }
    void TearDown() override { SetMainRenderer(nullptr); }
};

// Lines of text in the fixture font (its regular face: the GDI+ substitute makes bold and
// italic faces up, FreeType does not), each in a band of its own.
struct TextLine
{
    const char16_t* text;
    float size;
    RECT band;
};
const TextLine kTextLines[] = {
    {u"Sample rate 48000 Hz", 12, {0, 0, kWidth, 40}},
    {u"Buffer size: 256", 9, {0, 40, kWidth, 80}},
    {u"Tolvar X (gjpqy)", 11, {0, 80, kWidth, 130}},
    {u"Tolvar X (gjpqy)", 16, {0, 130, kWidth, 190}},
};

TEST_F(GLSceneTest, TextOnOpenGLInksWhereTextOnGdiPlusDoes)
{
    auto textOf = [&](int32_t type) {
        Open(type);
        // Fonts measured by the renderer that draws them, as a window's own renderer would.
        SetMainRenderer(renderer);
        renderer->RenderStart(context);
        renderer->FillRect({0, 0, kWidth, kHeight}, Rgb(0xFFFFFF), false);
        for (const TextLine& line : kTextLines)
            renderer->DrawText(line.text, LFont::GetFont(u"DejaVu Sans", line.size, 0), {10, line.band.top + 8},
                               Rgb(0x000000));
        renderer->RenderFinish(context);
        return CaptureWindow(window);
    };
    Image gdi = textOf(1);
    Image gl = textOf(0);
    for (const TextLine& line : kTextLines)
    {
        std::optional<RECT> box = InkBox(gdi, line.band, 0xFFFFFFFFu);
        ASSERT_TRUE(box) << "GDI+ drew the text";
        std::optional<RECT> glBox = InkBox(gl, line.band, 0xFFFFFFFFu);
        ASSERT_TRUE(glBox) << "OpenGL drew the text";
        // GDI+ sets a string a sixth of its em in from the position; the glyph atlases do not.
        // FreeType advances by whole (hinted) pixels, GDI+ by fractions: the right edge drifts
        // by up to a quarter of a pixel a character.
        auto lead = static_cast<LONG>(std::lround(line.size * 96 / 72 / 6));
        auto drift = static_cast<LONG>(std::char_traits<char16_t>::length(line.text) / 4);
        EXPECT_NEAR(glBox->left + lead, box->left, 2) << "left";
        EXPECT_NEAR(glBox->top, box->top, 2) << "top";
        EXPECT_NEAR(glBox->bottom, box->bottom, 2) << "bottom";
        EXPECT_NEAR(glBox->right + lead, box->right, 2 + drift) << "right";
    }
}

TEST_F(GLSceneTest, TheSceneOnOpenGLMatchesTheSceneOnGdiPlus)
{
    Image gdi = SceneOf(1);
    Image gl = SceneOf(0);
    ASSERT_FALSE(gl.Pixels.empty());
    for (const RECT& exact : {kFillsAndFrames, kAxisAlignedLines, kBitmapsOneToOneTiledCentred, kClippedAndTranslated})
        EXPECT_TRUE(RegionsEqual(gl, gdi, exact)) << exact.left << ", " << exact.top;
    EXPECT_TRUE(EqualWithinEdgeTolerance(gl, gdi)) << "slanted lines, polygons, the aspect-fit bitmap";
    for (const RECT& tolerated : {kSlantedLines, kPolygons, kAspectFitBitmap})
        EXPECT_TRUE(InkBox(gl, tolerated, 0xFF202020u)) << tolerated.left << ", " << tolerated.top;
}

TEST_F(GLSceneTest, APartialPassKeepsTheRestOfTheWindow)
{
    Open(0);
    Image before = CaptureWindow(window);
    const RECT changed{20, 20, 60, 45};
    renderer->RenderStart(context);
    renderer->FillRect({changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top},
                       Rgb(0x1050FF), false);
    renderer->RenderFinish(context);
    Image expected = before;
    expected.Fill(changed, 0xFF1050FFu);
    EXPECT_TRUE(ImagesEqual(CaptureWindow(window), expected));
}

TEST_F(GLSceneTest, AnOffscreenContextScrollsItsOwnPictureAndIsCopiedIntoTheWindow)
{
    Open(0);
    RCPtr<LRenderContextInfo> offscreen;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, 100, 60}, window, true, offscreen), S_OK);
    renderer->RenderStart(offscreen);
    renderer->FillRect({0, 0, 100, 60}, Rgb(0x000080), false);
    renderer->FillRect({0, 0, 100, 20}, Rgb(0xFF0000), false);
    renderer->FillRect({0, 20, 100, 20}, Rgb(0x00FF00), false);
    renderer->RenderFinish(offscreen);
    // Up by 20: green at the top, then the navy below it twice (the bottom keeps its pixels).
    EXPECT_EQ(renderer->ScrollRenderContext(offscreen, {0, -20}), S_OK);

    renderer->RenderStart(context);
    EXPECT_EQ(renderer->CopyFromRenderContext(offscreen, {200, 120}, {0, 0, 100, 60}), S_OK);
    EXPECT_EQ(renderer->CopyFromRenderContext(context, {0, 0}, {0, 0, 10, 10}), E_INVALIDARG);
    renderer->RenderFinish(context);
    Image shot = CaptureWindow(window);
    EXPECT_TRUE(RegionIsColor(shot, {200, 120, 300, 140}, 0xFF00FF00u));
    EXPECT_TRUE(RegionIsColor(shot, {200, 140, 300, 180}, 0xFF000080u));
    EXPECT_EQ(renderer->ScrollRenderContext(context, {0, 1}), E_INVALIDARG);
}
}
