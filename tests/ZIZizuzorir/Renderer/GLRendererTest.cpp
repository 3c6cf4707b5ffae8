// The OpenGL back-end on an Xvfb with GLX (Mesa's software renderer): its textures, display
// lists, polygon filling and glyph atlases, its passes, clipping and caches, and what its
// drawing operations leave in an offscreen context's picture, read back with glReadPixels.
#include "Platform/Core/DebugOutput.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Renderer/FontRenderer/GLGlyphRenderer.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLPolygon.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderer.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

#include <cstring>

using namespace VX;
using namespace TestSupport::Gui;

namespace
{
// Width and height of the window and of the offscreen picture. The flipped rows in Pixel and the
// expected scissor boxes are derived from it.
constexpr int32_t kSize = 64;

// Returns the message of the exception the call throws, or an empty string if it throws none, so a
// test can check both outcomes with one comparison.
std::string Raised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

PolylineT<float> Points(std::vector<PointT<float>> points)
{
    PolylineT<float> polyline;
    polyline.SetPoints(std::move(points));
    polyline.SetLineWidth(1);
    return polyline;
}

// Gives each test a window, a renderer made for it and an offscreen context to draw into. A test
// draws through Drawn and then reads single pixels, which works because an offscreen pass leaves
// its context current when it finishes.
class GLRendererTest : public GuiTest
{
protected:
    DisplayOptions Display() const override { return RendererTests::GlxDisplay(); }

    void SetUp() override
    {
        UseFixtureFonts();
        GuiTest::SetUp();
        // The window has to exist first: the renderer is created on it, and the offscreen context
        // is then made by the renderer.
        window = recorder.Create({0, 0, kSize, kSize}, WS_POPUP);
        renderer = RCPtr<LGLRenderer>::Downcast(LRenderer::Create(0, {0, 0, kSize, kSize}, window));
        ASSERT_TRUE(renderer);
        SetMainRenderer(renderer);
        // No window and true ask for an offscreen context. The tests of window passes give a
        // window and false instead.
        ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, kSize, kSize}, nullptr, true, offscreen), S_OK);
    }
    // Runs before the fixture's members are destroyed, so the main renderer is no longer set when
    // the fixture lets go of its own reference.
    void TearDown() override { SetMainRenderer(nullptr); }

    // One pass on the offscreen context over a transparent picture; the context stays current.
    void Drawn(const std::function<void()>& draw)
    {
        renderer->RenderStart(offscreen);
        // Unblended, so the zeros really replace what an earlier pass left. Blended, a colour of
        // alpha 0 would leave the old pixels standing.
        renderer->FillRect({0, 0, kSize, kSize}, ColorRGBA{0, 0, 0, 0}, false);
        draw();
        renderer->RenderFinish(offscreen);
    }

    // A pixel of the offscreen picture as 0xAARRGGBB, (0, 0) at the top left.
    static uint32_t Pixel(int32_t x, int32_t y)
    {
        // OpenGL counts rows from the bottom, so row 0 of the picture is read at 63. The read goes
        // to whichever context and framebuffer are current.
        uint8_t rgba[4] = {};
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // The bytes arrive as red, green, blue, alpha and are packed in the order of the bitmap
        // constants: opaque red reads as 0xFFFF0000.
        return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    }

    // Members are destroyed in reverse order: the offscreen context goes before the renderer that
    // made it, and the recorder goes last.
    MessageRecorder recorder;
    HWND window = nullptr;
    RCPtr<LGLRenderer> renderer;
    RCPtr<LRenderContextInfo> offscreen;
};

const ColorRGBA Red{1, 0, 0, 1};
const ColorRGBA Blue{0, 0, 1, 1};

TEST(GLPixels, PowersOfTwoAndAlphaConversion)
{
    // Zero and negative sizes give 0, exact powers stay as they are, and the result is capped:
    // 20000 gives 16384, not 32768.
    for (auto [size, power] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 0}, {-5, 0}, {1, 1}, {3, 4}, {512, 512}, {513, 1024}, {20000, 16384}})
        EXPECT_EQ(NextPowerOfTwo(size), power) << size;
    // Darkness becomes opacity, limited by the pixel's own alpha. Black gives 255 when opaque and
    // 0 when transparent, while opaque red and mid grey fall in between.
    for (auto [pixel, alpha] : std::vector<std::pair<uint32_t, int>>{
             {0x00000000u, 0}, {0xFF000000u, 255}, {0x00FFFFFFu, 0}, {0xFFFF0000u, 179}, {0xFF808080u, 128}})
        EXPECT_EQ(GLImage::AlphaOf(pixel), alpha) << std::hex << pixel;
}

TEST(GLScissor, BoxesClippedToTheViewportOrJustOutsideIt)
{
    // Clips count from the top, boxes from the bottom: y 10 and height 20 give 64 - 30 = 34. A
    // clip from -5 to 15 loses its left 5 columns, so its width is 15, while its height stays 20
    // and runs past the viewport's top. Clips that are empty or wholly outside become one pixel at
    // x = 64, just right of the viewport, where nothing shows.
    struct Case
    {
        RectT<double> clip;
        GLint box[4];
    } cases[] = {
        {{10, 10, 20, 20}, {10, 34, 20, 20}}, {{-5, -5, 20, 20}, {0, 49, 15, 20}}, {{0, 0, 0, 10}, {64, 0, 1, 1}},
        {{100, 100, 10, 10}, {64, 0, 1, 1}},  {{-50, 0, 20, 10}, {64, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        GLint box[4];
        LGLRenderer::ScissorBox(c.clip, kSize, kSize, box);
        EXPECT_EQ(std::vector<GLint>(box, box + 4), std::vector<GLint>(c.box, c.box + 4))
            << c.clip.x << ", " << c.clip.y;
    }
    // The initial, unbounded clip covers the whole viewport.
    GLint box[4];
    LGLRenderer::ScissorBox(RenderState().mClipRect, kSize, kSize, box);
    // A box larger than the viewport cuts nothing, so the size is only bounded from below. A width
    // or height that turned negative in the conversion to integers would fail here.
    EXPECT_TRUE(box[0] == 0 && box[1] == 0 && box[2] >= kSize && box[3] >= kSize);
}

TEST(GLExtensions, OnlyWholeNamesWithoutSpacesCount)
{
    // WGL_ARB_pixel_format occurs in this list only as the start of a longer name, so a plain
    // substring search would report it. The last name has no space after it and must be found all
    // the same.
    const char* list = "WGL_ARB_extensions_string WGL_ARB_pixel_format_float WGL_EXT_swap_control";
    EXPECT_TRUE(LGLRenderer::ExtensionListed(list, "WGL_ARB_extensions_string"));
    EXPECT_TRUE(LGLRenderer::ExtensionListed(list, "WGL_EXT_swap_control"));
    EXPECT_FALSE(LGLRenderer::ExtensionListed(list, "WGL_ARB_pixel_format")) << "only the beginning of a name";
    EXPECT_FALSE(LGLRenderer::ExtensionListed(list, "")) << "empty";
    EXPECT_FALSE(LGLRenderer::ExtensionListed(list, "WGL_ARB_extensions_string WGL_EXT_swap_control"));
    EXPECT_FALSE(LGLRenderer::ExtensionListed(list, "ARB_extensions_string"));
}

TEST(GLPurge, OnlyMoreThanFiveMinutesAfterTheLastPurge)
{
    // The time now comes first, the last purge second, both in milliseconds. The limit is
    // exclusive: exactly 300000 is not yet due.
    EXPECT_FALSE(LGLRenderer::PurgeDue(300000, 0));
    EXPECT_TRUE(LGLRenderer::PurgeDue(300001, 0));
    // Unsigned subtraction carries across the wrap: 10 - 0xFFF00000 is 1048586, well over the
    // limit.
    EXPECT_TRUE(LGLRenderer::PurgeDue(10, 0xFFF00000u)) << "the clock wraps";
}

TEST_F(GLRendererTest, TheFormatKeepsItsPictureAndWindowsWithoutCompositionKeepTheFirstChoice)
{
    EXPECT_EQ(renderer->GetType(), 0);
    EXPECT_TRUE(renderer->IsDoubleBuffered());
    EXPECT_TRUE(renderer->HasSwapCopy());
    EXPECT_FALSE(LGLRenderer::IsWGLExtensionSupported(nullptr, "WGL_ARB_pixel_format"));
    EXPECT_TRUE(LGLRenderer::IsWGLExtensionSupported(nullptr, "WGL_ARB_extensions_string"));
    // The limit is already known here, though no pass has been run since InitRenderContextInfo.
    EXPECT_GT(offscreen->GetMaxTextureSize().x, 0);
}

TEST_F(GLRendererTest, TexturesArePowersOfTwoWithTheImageInTheCorner)
{
    // An empty pass, run for its side effect: it leaves the context current, which the OpenGL
    // calls behind Load need.
    Drawn([] {});
    std::vector<uint32_t> pixels(100 * 30, 0xFF0000FFu);
    for (int x = 0; x < 100; ++x)
        pixels[x] = 0xFFFF0000u; // the top row red
    auto load = [&](uint32_t flags, float scale) {
        RCPtr<LGLTexture> texture(new LGLTexture());
        // 400 is the length of a row in bytes, 100 pixels of 4 bytes each. Stored as little-endian
        // integers, the pixels lie in memory in the BGRA order named here.
        GLImage image(GL_BGRA, GL_UNSIGNED_BYTE, pixels.data(), 100, 30, 400, 4);
        texture->Load(image, GL_RGBA8, flags, scale);
        return texture;
    };
    RCPtr<LGLTexture> plain = load(0, 1.0f);
    EXPECT_EQ(plain->mTextureWidth, 128);
    EXPECT_EQ(plain->mTextureHeight, 32);
    EXPECT_EQ(plain->mImageWidth, 100);
    EXPECT_EQ(plain->mWidth, 100);
    // The image's far corner in texture coordinates: 100 / 128 across and 30 / 32 down. Beyond it
    // the texture holds only padding.
    EXPECT_FLOAT_EQ(100 / plain->mTextureWidth, 0.78125f);
    EXPECT_FLOAT_EQ(30 / plain->mTextureHeight, 0.9375f);
    // OpenGL repeats a texture at the texture's edge, not the image's, so padding would show up as
    // gaps. With kRepeat the image therefore takes up all of 128 × 32, while mWidth still reports
    // 100.
    RCPtr<LGLTexture> repeated = load(LGLTexture::kRepeat, 1.0f);
    EXPECT_EQ(repeated->mImageWidth, 128);
    EXPECT_EQ(repeated->mImageHeight, 32);
    EXPECT_EQ(repeated->mWidth, 100);
    // The scale divides the reported width: 100 / 2 is 50.
    EXPECT_EQ(load(0, 2.0f)->mWidth, 50);

    // The pixel rectangle of the image drawn 1:1 shows it unscaled.
    renderer->RenderStart(offscreen);
    const float texture[4] = {0, 0, 100, 30}, frame[4] = {0, 0, 100, 30};
    plain->Draw(texture, frame);
    renderer->RenderFinish(offscreen);
    // Red in row 0 and blue in row 1 show that the image is upright and that its rows are not
    // blended into each other.
    EXPECT_EQ(Pixel(5, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(5, 1), 0xFF0000FFu);
    // Row 29 is the image's last, so the padding below has not bled into it.
    EXPECT_EQ(Pixel(63, 29), 0xFF0000FFu);
}

TEST_F(GLRendererTest, DisplayListsReportTheirMisuse)
{
    Drawn([] {});
    // A list goes through NewList, then EndList, then CallLists. The checks below take each of
    // these out of turn and expect an error code instead of an exception.
    RCPtr<LGLDisplayList> lists = LGLDisplayList::Create(1);
    EXPECT_FALSE(LGLDisplayList::Create(0));
    EXPECT_EQ(lists->EndList(), E_FAIL) << "nothing compiled yet";
    EXPECT_EQ(lists->CallLists(0, 1), E_FAIL);
    ASSERT_EQ(lists->NewList(0), S_OK);
    EXPECT_EQ(lists->EndList(), S_OK);
    // Only one list was created, so a range of two starting at 0 reaches past the end.
    EXPECT_EQ(lists->CallLists(0, 2), E_INVALIDARG);
    EXPECT_EQ(lists->CallLists(0, 1), S_OK);
}

TEST_F(GLRendererTest, PolygonsFillTheirInsideAndNeedThreePoints)
{
    // If a polygon of two points were drawn, it would mark the diagonal. (5, 5), read below, lies
    // on that diagonal but outside the square.
    PolylineT<float> two = Points({{0, 0}, {60, 60}});
    PolylineT<float> square = Points({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    Drawn([&] {
        // Fill draws with the current OpenGL colour. With texturing on, that colour would be
        // multiplied by whatever texture is bound.
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 0, 0, 1);
        CGLPolygon().Fill(two);
        CGLPolygon().Fill(square);
    });
    EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(5, 5), 0u);
    EXPECT_EQ(Pixel(55, 58), 0u);
}

TEST_F(GLRendererTest, FillsWriteTheirColourAndBlendedRectanglesTheirs)
{
    Drawn([&] {
        // Covers the left half only, so the two operations after it are judged on pixels that are
        // still transparent.
        renderer->FillRect({0, 0, 32, 64}, Red, false);
        renderer->DrawFilledRect({40, 0, 10, 10}, ColorRGBA{0, 0, 0, 0}, ColorRGBA{0, 0, 0, 0}, 1);
        renderer->FillRect({32, 20, 32, 10}, Blue, true);
    });
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u) << "the colour given, not transparent black";
    EXPECT_EQ(Pixel(45, 5), 0u) << "fully transparent fill and frame draw nothing";
    EXPECT_EQ(Pixel(40, 25), 0xFF0000FFu);
}

TEST_F(GLRendererTest, ClipsPartlyOutsideAreCutAndEmptyClipsDrawNothing)
{
    Drawn([&] {
        // This clip ends at -10 + 30 = 20, so column and row 19 are inside and 20 is outside.
        renderer->SetClipRect({-10, -10, 30, 30});
        renderer->FillRect({0, 0, kSize, kSize}, Red, true);
        // Lies wholly beyond the 64 pixels. If it were taken as no clip, blue would cover the red
        // at (19, 19) and reach (63, 63).
        renderer->SetClipRect({70, 70, 10, 10});
        renderer->FillRect({0, 0, kSize, kSize}, Blue, true);
    });
    EXPECT_EQ(Pixel(19, 19), 0xFFFF0000u);
    EXPECT_EQ(Pixel(20, 20), 0u);
    EXPECT_EQ(Pixel(63, 63), 0u);
}

TEST_F(GLRendererTest, TranslationMovesDrawingAndNoTranslationChangesNothing)
{
    GLfloat before[16], after[16];
    Drawn([&] {
        glGetFloatv(GL_MODELVIEW_MATRIX, before);
        // The two matrices are compared for exact equality, so even a rounding difference from a
        // translation by nothing would fail.
        renderer->Translate({0, 0});
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        renderer->Translate({20, 10});
        renderer->FillRect({0, 0, 5, 5}, Red, true);
        // Translations add up, so the opposite one takes the first back. The rectangle in between
        // lands on columns 20 to 24 and rows 10 to 14.
        renderer->Translate({-20, -10});
    });
    EXPECT_EQ(std::vector<GLfloat>(before, before + 16), std::vector<GLfloat>(after, after + 16));
    EXPECT_EQ(Pixel(20, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(19, 10), 0u);
}

TEST_F(GLRendererTest, AnOffscreenPassKeepsTheContextCurrentAWindowPassReleasesIt)
{
    renderer->RenderStart(offscreen);
    renderer->RenderFinish(offscreen);
    // Pixel and the direct OpenGL calls after Drawn rely on this.
    EXPECT_EQ(wglGetCurrentContext(), renderer->GetRenderingContext());

    RCPtr<LRenderContextInfo> windowContext;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, kSize, kSize}, window, false, windowContext), S_OK);
    renderer->RenderStart(windowContext);
    renderer->RenderFinish(windowContext);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(GLRendererTest, ADestroyedWindowsPictureGoesAtTheNextPass)
{
    HWND popup = recorder.Create({0, 0, 16, 16}, WS_POPUP);
    RCPtr<LRenderContextInfo> popupContext;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, 16, 16}, popup, false, popupContext), S_OK);
    GLint picture = 0;
    renderer->RenderStart(popupContext);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &picture);
    renderer->RenderFinish(popupContext);
    // A binding other than 0 means the window pass draws into a framebuffer object of its own and
    // not straight into the window.
    ASSERT_NE(picture, 0);
    popupContext = nullptr;
    ASSERT_TRUE(DestroyWindow(popup));
    // The window pass released the context, and OpenGL objects can only be deleted with one
    // current, so the deletion has to wait for a pass. This one also leaves a context current for
    // glIsFramebuffer.
    Drawn([] {});
    EXPECT_FALSE(glIsFramebuffer(GLuint(picture)));
}

// A pass that cannot make its context current (its window went) fails, and leaves the pass
// around it as it was: its context still on top and current, its picture still drawn into.
TEST_F(GLRendererTest, APassThatCannotStartLeavesTheOuterPassCurrent)
{
    HWND popup = recorder.Create({0, 0, 16, 16}, WS_POPUP);
    RCPtr<LRenderContextInfo> popupContext;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, 16, 16}, popup, false, popupContext), S_OK);
    // Destroyed only after its context was set up, so that the failure comes from starting the
    // pass.
    ASSERT_TRUE(DestroyWindow(popup));

    renderer->RenderStart(offscreen);
    EXPECT_NE(Raised([&] { renderer->RenderStart(popupContext); }).find("wglMakeCurrent failed"), std::string::npos);
    EXPECT_EQ(renderer->GetCurrentContext(), offscreen.Get());
    EXPECT_EQ(wglGetCurrentContext(), renderer->GetRenderingContext());
    // Drawn without starting the outer pass again, so the red pixel shows that the outer
    // framebuffer is still bound.
    renderer->FillRect({0, 0, kSize, kSize}, Red, false);
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    // The failed start must not leave an entry of its own behind, or this finish would not match
    // the outer pass.
    EXPECT_EQ(Raised([&] { renderer->RenderFinish(offscreen); }), "");
}

TEST_F(GLRendererTest, AnInnerPassGivesTheOuterItsViewportBackAndOnlyTheOutermostPurges)
{
    RCPtr<LRenderContextInfo> inner;
    ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, 16, 8}, nullptr, true, inner), S_OK);
    PolylineT<float> line = Points({{0, 0}, {10, 0}});
    uint32_t start = renderer->GetLastPurge();

    renderer->RenderStart(offscreen);
    renderer->DrawPolyline(line, Red, {0, 0}, {1, 1}, true);
    // Puts the clock just past the five minutes while the outer pass is open. From here a purge is
    // due, and whichever finish is allowed to do it will.
    AdvanceClock(300001, 300001);
    renderer->RenderStart(inner);
    renderer->RenderFinish(inner);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The inner context is 16 × 8. Had its viewport stayed, the rest of the outer pass would be
    // squeezed into that corner.
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, kSize, kSize}));
    EXPECT_EQ(renderer->GetLastPurge(), start) << "no purge at the end of an inner pass";
    renderer->RenderFinish(offscreen);
    // The purge records the time it ran, from which the next five minutes are counted.
    EXPECT_EQ(renderer->GetLastPurge(), start + 300001);
}

TEST_F(GLRendererTest, ShapesAreRecordedOnceAndRebuiltWhenChangedOrDrawnUncached)
{
    PolylineT<float> triangle = Points({{0, 0}, {20, 0}, {0, 20}});
    // The fill cache and the outline cache both file this polyline under its handle.
    intptr_t key = triangle.GetHandle();
    auto listOf = [&](LGLRenderer::ListCache& cache) {
        const auto* entry = cache.FindEntry(key);
        return entry ? entry->mObject.Get() : nullptr;
    };
    Drawn([&] {
        renderer->FillPolygon(triangle, Red, {0, 0}, {1, 1}, true);
        // Kept as a bare pointer for comparison only: an unchanged address after the second fill
        // means the list was replayed and not recorded anew.
        LGLDisplayList* first = listOf(renderer->GetFillCache());
        ASSERT_NE(first, nullptr);
        renderer->FillPolygon(triangle, Red, {0, 0}, {1, 1}, true);
        EXPECT_EQ(listOf(renderer->GetFillCache()), first) << "replayed";

        // A changed polygon outlined: the outline takes its own flag; the fill's stays for it.
        renderer->DrawPolygon(triangle, Blue, {0, 0}, {1, 1}, true);
        // Sets the flag of each form. If the outline cleared them all, the fill would replay its
        // old shape after a change.
        triangle.SetModified(true);
        renderer->DrawPolygon(triangle, Blue, {0, 0}, {1, 1}, true);
        EXPECT_FALSE(triangle.IsModified(PolylineForm::Outline));
        EXPECT_TRUE(triangle.IsModified(PolylineForm::Fill));
        renderer->FillPolygon(triangle, Red, {0, 0}, {1, 1}, true);
        EXPECT_FALSE(triangle.IsModified(PolylineForm::Fill));
        // Checked for existence only, since a rebuilt list may well be given the address of the
        // old one.
        EXPECT_NE(listOf(renderer->GetFillCache()), nullptr);

        // Drawing uncached also drops the recorded outline, so a later cached draw cannot replay
        // one that has gone out of date.
        renderer->DrawPolygon(triangle, Blue, {0, 0}, {1, 1}, false);
        EXPECT_EQ(listOf(renderer->GetOutlineCache()), nullptr);
    });
}

TEST_F(GLRendererTest, EveryCachedFormOfAChangedPolylineIsRebuilt)
{
    // One polyline drawn as segments and as one open line, each recorded; then moved down.
    PolylineT<float> line = Points({{0, 10}, {40, 10}});
    // The order matters: the blue open line is drawn second and covers the red segments when both
    // are in the same place.
    auto both = [&] {
        renderer->DrawLines(line, Red, {0, 0}, {1, 1}, true);
        renderer->DrawPolyline(line, Blue, {0, 0}, {1, 1}, true);
    };
    Drawn(both);
    // SetPoints has to mark both recorded forms as changed. With one shared flag, DrawLines would
    // clear it and DrawPolyline would replay the old line at row 10, leaving row 30 red.
    line.SetPoints({{0, 30}, {40, 30}});
    Drawn(both);
    // The open line is drawn where the points are now, over the segments.
    EXPECT_EQ(Pixel(20, 30), 0xFF0000FFu);
    EXPECT_EQ(Pixel(20, 10), 0u) << "no line left where the points were";
}

TEST_F(GLRendererTest, ATextureIsDeletedInTheContextItWasMadeIn)
{
    // A second renderer, on a window of its own: its context numbers its textures as ours does.
    HWND otherWindow = recorder.Create({0, 0, kSize, kSize}, WS_POPUP);
    RCPtr<LGLRenderer> other = RCPtr<LGLRenderer>::Downcast(LRenderer::Create(0, {0, 0, kSize, kSize}, otherWindow));
    RCPtr<LRenderContextInfo> otherOffscreen;
    ASSERT_EQ(other->InitRenderContextInfo({0, 0, kSize, kSize}, nullptr, true, otherOffscreen), S_OK);
    RCPtr<LGLTexture> ours(new LGLTexture()), theirs(new LGLTexture());
    renderer->RenderStart(offscreen);
    // The texture gets its name when it is first bound, so it belongs to the context current at
    // that moment.
    ours->Bind();
    renderer->RenderFinish(offscreen);
    other->RenderStart(otherOffscreen);
    theirs->Bind();
    // The test depends on this: were the names different, a deletion in the wrong context would go
    // unnoticed.
    ASSERT_EQ(theirs->GetName(), ours->GetName()) << "the same name in each context";
    GLuint name = ours->GetName();

    ours = nullptr; // let go of while the other context is current, as a cache's eviction may
    EXPECT_TRUE(glIsTexture(name)) << "the other context's texture of that name stays";
    EXPECT_EQ(wglGetCurrentContext(), other->GetRenderingContext());
    other->RenderFinish(otherOffscreen);
    // The texture let go of above is deleted when its own context next becomes current, at the
    // start of this pass.
    renderer->RenderStart(offscreen);
    EXPECT_FALSE(glIsTexture(name)) << "deleted in its own context";
    renderer->RenderFinish(offscreen);

    // A texture outliving its renderer's context went with it: nothing is deleted elsewhere.
    other->RenderStart(otherOffscreen);
    RCPtr<LGLTexture> orphan(new LGLTexture());
    orphan->Bind();
    other->RenderFinish(otherOffscreen);
    // Both references have to go before the context does. The orphan then holds a name whose
    // context no longer exists.
    otherOffscreen = nullptr;
    other = nullptr;
    renderer->RenderStart(offscreen);
    RCPtr<LGLTexture> kept(new LGLTexture());
    kept->Bind();
    // The new texture has taken the orphan's number in our context, so a stray deletion would hit
    // it and show below.
    ASSERT_EQ(kept->GetName(), orphan->GetName());
    orphan = nullptr;
    EXPECT_TRUE(glIsTexture(kept->GetName()));
    renderer->RenderFinish(offscreen);
}

TEST_F(GLRendererTest, AnOutlineIsNotTintedByTheBoundTexture)
{
    PolylineT<float> square = Points({{10, 10}, {40, 10}, {40, 40}, {10, 40}});
    TestSupport::BgraImage image{2, 2, std::vector<uint8_t>(16, 0)};
    for (uint32_t i = 0; i < 4; ++i)
        image.SetPixel(i % 2, i / 2, 0xFF000000u);
    RCPtr<LBitmap> black = RendererTests::BitmapOf(image, "black.png");
    Drawn([&] {
        // Drawn away from the square, only to leave an all-black texture bound.
        renderer->DrawBitmap(black, {50, 50, 2, 2}, kResizeStretch);
        glEnable(GL_TEXTURE_2D); // as a glyph or a bitmap leaves it for a moment
        // With texturing still on, red multiplied by black would give a black outline, so
        // DrawPolygon has to see to the texture state itself.
        renderer->DrawPolygon(square, Red, {0, 0}, {1, 1}, true);
    });
    EXPECT_EQ(Pixel(20, 10), 0xFFFF0000u);
}

TEST_F(GLRendererTest, BitmapsByResizeType)
{
    RCPtr<LBitmap> marked = RendererTests::BitmapOf(RendererTests::Marked(10, 10), "marked.png");
    RCPtr<LBitmap> dot = RendererTests::BitmapOf(RendererTests::Marked(1, 1), "dot.png");
    // Finding the text at position 0 with rfind means that the message begins with it.
    EXPECT_EQ(Raised([&] { renderer->DrawBitmap(nullptr, {0, 0, 1, 1}, 0); }).rfind("Failed Result", 0), 0u);
    Drawn([&] {
        // The types land at x = 0, 12, 24, 36 and 48. At the bitmap's own size the type is not
        // looked at, so even 7, which is no valid type, draws without an error.
        for (int32_t type : {0, 1, 2, 3, 7})
            renderer->DrawBitmap(marked, {std::min(type, 4) * 12, 0, 10, 10}, type);
        renderer->DrawBitmap(marked, {0, 20, 0, 10}, kResizeTile);
        renderer->DrawBitmap(marked, {20, 20, 5, 5}, kResizeCenter);
        // A 10 × 10 image already fills the height of 10 and is centred in the width of 20, so it
        // covers columns 35 to 44.
        renderer->DrawBitmap(marked, {30, 40, 20, 10}, kResizeAspectFit);
        // Tiles laid from far outside, and a one-pixel tile over a destination whose far edges
        // lie beyond 32 bits: only what shows is drawn, on the destination's grid.
        renderer->DrawBitmap(marked, {-1000000005, 30, 1000000035, 10}, kResizeTile);
        // 10 + INT32_MAX does not fit in 32 bits, and tiles one pixel wide would run into billions
        // if those outside the picture were not skipped.
        renderer->DrawBitmap(dot, {10, 52, INT32_MAX, INT32_MAX}, kResizeTile);
    });
    for (int32_t type : {0, 1, 2, 3, 7})
    {
        int32_t x = std::min(type, 4) * 12;
        EXPECT_EQ(Pixel(x, 0), 0xFFFFFFFFu) << "1:1 whatever the type: " << type;
        EXPECT_EQ(Pixel(x + 5, 5), RendererTests::Marked(10, 10).Pixel(5, 5)) << type;
    }
    EXPECT_EQ(Pixel(0, 25), 0u) << "a tile destination of width 0 draws nothing";
    // Centred 10 × 10 in 5 × 5: at (20 - 2, 20 - 2), the white corner cut off.
    EXPECT_EQ(Pixel(20, 20), RendererTests::Marked(10, 10).Pixel(2, 2));
    EXPECT_EQ(Pixel(32, 45), 0u) << "aspect fit leaves the sides free";
    EXPECT_NE(Pixel(40, 45), 0u);
    // The first tiling starts at -1000000005, so column 0 is 1000000005 pixels in, which is column
    // 5 of a tile, and column 5 begins a new one. It ends at -1000000005 + 1000000035 = 30, so 29
    // is its last column.
    const struct
    {
        int32_t X, Y;
        uint32_t Expected;
    } tiled[] = {
        {0, 30, RendererTests::Marked(10, 10).Pixel(5, 0)},
        {5, 30, RendererTests::Marked(10, 10).Pixel(0, 0)},
        {29, 35, RendererTests::Marked(10, 10).Pixel(4, 5)},
        {30, 35, 0u},
        {9, 52, 0u},
        {10, 52, RendererTests::Marked(1, 1).Pixel(0, 0)},
        {63, 63, RendererTests::Marked(1, 1).Pixel(0, 0)},
    };
    for (const auto& t : tiled)
        EXPECT_EQ(Pixel(t.X, t.Y), t.Expected) << t.X << ", " << t.Y;
    // The destination differs from the bitmap's size, so now the type counts. The exception leaves
    // Drawn before RenderFinish, which is why this comes last.
    std::string unknown = Raised([&] { Drawn([&] { renderer->DrawBitmap(marked, {0, 0, 20, 20}, 7); }); });
    EXPECT_NE(unknown.find("Logic Error : Invalid ResizeType passed to DrawBitmap!"), std::string::npos) << unknown;
}

TEST_F(GLRendererTest, AColourRectangleListIsScaledAndItsFirstRectangleDrawnLast)
{
    ColorRectListT<float> list;
    // Doubled, red runs from 10 to 30 and blue from 0 to 20, so (15, 15) lies in both. The far
    // edge is included: 30 is still red and 31 is empty.
    list.SetEntries({{{5, 5, 10, 10}, 0xFFFF0000u}, {{0, 0, 10, 10}, 0xFF0000FFu}});
    list.SetScale({2, 2});
    Drawn([&] {
        renderer->DrawColorRectList(list, {1, 1}, true);
        // Drawn a second time so that the result also covers a list already in the cache.
        renderer->DrawColorRectList(list, {1, 1}, true);
    });
    EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u) << "the first on top";
    EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u) << "at twice its coordinates";
    EXPECT_EQ(Pixel(31, 31), 0u);
}

TEST_F(GLRendererTest, GlyphAtlasesGrowRowByRowAndAnswerForWhatTheyHold)
{
    Drawn([] {});
    RCPtr<LGLGlyphRenderer> glyphs = LGLGlyphRenderer::Create();
    RCPtr<LFont> font = LFont::GetFont(u"DejaVu Sans", 12, 0);
    // Makes a glyph 12 rows high, from 9 above the baseline to 3 below it, as a font loader would
    // deliver it. The advance is in 64ths of a pixel, so 7 * 64 is 7 pixels.
    auto glyph = [](int32_t code, int32_t width) {
        LGlyphProcessor::SGlyph record;
        record.mCharCode = code;
        record.mLeft = 0;
        record.mTop = -9;
        record.mRight = width;
        record.mBottom = 3;
        record.mAdvance = LGlyphProcessor::SGlyph::PackAdvance(7 * 64, 0);
        record.mGlyphIndex = 1;
        record.mBitmap = new LPixelBuffer<unsigned char>(width, 12, 0, nullptr);
        return record;
    };

    glyphs->BeginString(font, LGlyphProcessor::RunMeasure);
    LGLGlyphRenderer::LCachedFont& atlas = *glyphs->GetCurrentFont();
    EXPECT_EQ(atlas.mAtlas->GetWidth(), 512);
    EXPECT_EQ(atlas.mAtlas->GetHeight(), 16);
    LGlyphProcessor::SGlyph a = glyph('A', 6);
    // Not 0, because the atlas does not hold this glyph yet, so it has to be handed over with
    // ProcessGlyph. Once it is held, the same query gives 0, as checked further down.
    EXPECT_EQ(glyphs->QueryGlyph(a), 7);
    glyphs->ProcessGlyph(a);
    const LGlyphProcessor::SCachedGlyph* cached = atlas.mGlyphs.Find('A', nullptr);
    ASSERT_NE(cached, nullptr);
    // One pixel is left free on each side of a glyph, so the first one starts at (1, 1).
    EXPECT_EQ(cached->mAtlasX, 1);
    EXPECT_EQ(cached->mAtlasY, 1);
    // The right edge is 7, the advance, and not the bitmap's width of 6.
    LGlyphProcessor::SBounds bounds = glyphs->GetBounds();
    EXPECT_EQ((std::vector<float>{bounds.mLeft, bounds.mTop, bounds.mRight, bounds.mBottom}),
              (std::vector<float>{0, -9, 7, 3}));
    EXPECT_EQ(atlas.mName, LGLTexture::kNoName) << "flags 3 neither draw nor upload";

    // A glyph wider than the atlas keeps its left 510 columns, in a row of its own.
    LGlyphProcessor::SGlyph wide = glyph('W', 700);
    glyphs->QueryGlyph(wide);
    glyphs->ProcessGlyph(wide);
    // The first row takes 1 + 12 + 1 = 14 pixels, and with its own free pixel the next glyph
    // starts at 15. It ends at 27, past the 16 rows the atlas began with.
    EXPECT_EQ(atlas.mGlyphs.Find('W', nullptr)->mAtlasY, 15);
    EXPECT_EQ(atlas.mAtlas->GetHeight(), 32) << "grown to the next power of two";
    glyphs->EndString();

    glyphs->BeginString(font, LGlyphProcessor::RunDraw);
    EXPECT_NE(atlas.mName, LGLTexture::kNoName) << "uploaded when a run with flag 4 begins";
    // Only the code is set. The query fills in the rest from the cache, so no glyph has to be
    // loaded.
    LGlyphProcessor::SGlyph again;
    again.mCharCode = 'A';
    EXPECT_EQ(glyphs->QueryGlyph(again), 0);
    EXPECT_EQ(again.mTop, -9);
    EXPECT_EQ(again.mAdvance, a.mAdvance);
    glyphs->EndString();

    // The 17th font takes the place of the font begun the longest ago, and its texture goes.
    GLuint first = atlas.mName;
    // Sizes 13 to 28 make 16 more fonts. The texture's name was copied beforehand, because the
    // cache lets go of the font behind atlas during this loop.
    for (int i = 1; i <= 16; ++i)
    {
        glyphs->BeginString(LFont::GetFont(u"DejaVu Sans", 12 + float(i), 0), LGlyphProcessor::RunDraw);
        glyphs->EndString();
    }
    EXPECT_EQ(glyphs->GetFontCache().FindEntry(LFont::GetUniqueID(*font)), nullptr);
    EXPECT_FALSE(glIsTexture(first));
}

TEST_F(GLRendererTest, AFullGlyphAtlasGoesOnInANewTexture)
{
    // Glyphs 300 wide (one to a row) and 38 high, each in a 40-row cell: 1700 of them fill
    // 68000 rows, past a 16-bit atlas position and any driver's largest texture.
    constexpr int32_t kGlyphs = 1700, kHeight = 38;
    Drawn([] {});
    RCPtr<LGLGlyphRenderer> glyphs = LGLGlyphRenderer::Create();
    RCPtr<LFont> font = LFont::GetFont(u"DejaVu Sans", 12, 0);
    glyphs->BeginString(font, LGlyphProcessor::RunMeasure);
    // A counted reference, so the font stays alive through the upload and the checks after it,
    // whatever the cache does.
    RCPtr<LGLGlyphRenderer::LCachedFont> held = glyphs->GetCurrentFont();
    LGLGlyphRenderer::LCachedFont& atlas = *held;
    for (int32_t code = 1; code <= kGlyphs; ++code)
    {
        LGlyphProcessor::SGlyph record;
        record.mCharCode = code;
        record.mTop = -kHeight;
        record.mRight = 300;
        record.mGlyphIndex = 1;
        record.mBitmap = new LPixelBuffer<unsigned char>(300, kHeight, 0, nullptr);
        // Written row by row, since rows need not follow each other without a gap in the buffer.
        // Only the last glyph has ink, so any ink found later must be its own.
        for (int32_t row = 0; row < kHeight; ++row)
            std::memset(record.mBitmap->GetPixelAddress(0, row), code == kGlyphs ? 0xFF : 0, 300);
        glyphs->QueryGlyph(record);
        glyphs->ProcessGlyph(record);
    }
    glyphs->EndString();
    ASSERT_GT(atlas.GetCurrentPage(), 0);
    // Filled atlases are kept beside the current one, and the limit applies to each of them
    // separately.
    for (const RCPtr<LGLGlyphRenderer::LCachedFont>& page : atlas.mFullPages)
        EXPECT_LE(page->mAtlas->GetHeight(), LGLGlyphRenderer::kAtlasHeightLimit);
    EXPECT_LE(atlas.mAtlas->GetHeight(), LGLGlyphRenderer::kAtlasHeightLimit);
    // One glyph table serves all pages, and each entry records which page its position refers to.
    // The last glyph has to be on the page being filled.
    const LGlyphProcessor::SCachedGlyph* last = atlas.mGlyphs.Find(kGlyphs, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mAtlasPage, atlas.GetCurrentPage());
    EXPECT_LE(last->mAtlasY + kHeight, LGLGlyphRenderer::kAtlasHeightLimit);

    // Uploaded, the last glyph's cell of its page's texture holds its ink.
    renderer->RenderStart(offscreen);
    glyphs->BeginString(font, LGlyphProcessor::RunDraw);
    glyphs->EndString();
    atlas.Bind();
    std::vector<uint8_t> alpha(size_t(atlas.mTextureWidth) * size_t(atlas.mTextureHeight));
    // Rows are padded to multiples of 4 bytes by default. With 1 they follow each other directly,
    // as the index computed in the lambda below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    renderer->RenderFinish(offscreen);
    auto at = [&](int32_t x, int32_t y) { return alpha[size_t(y) * size_t(atlas.mTextureWidth) + size_t(x)]; };
    EXPECT_EQ(at(last->mAtlasX, last->mAtlasY), 0xFF);
    // The opposite corner, 299 columns and 37 rows on, shows that the whole glyph was uploaded and
    // not just its beginning.
    EXPECT_EQ(at(last->mAtlasX + 299, last->mAtlasY + kHeight - 1), 0xFF);
    // One row up is the glyph's own free pixel, and two rows up belongs to the cell above.
    EXPECT_EQ(at(last->mAtlasX, last->mAtlasY - 2), 0) << "the cell above it, an empty glyph's";
}

TEST_F(GLRendererTest, TextIsDrawnFromTheAtlasAndASecondRenderLoadsNoGlyphs)
{
    RCPtr<LFont> font = LFont::GetFont(u"DejaVu Sans", 12, 0);
    Drawn([&] { renderer->DrawText(u"Hello", font, {2, 2}, Red); });
    bool ink = false;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            ink = ink || Pixel(x, y) != 0;
    EXPECT_TRUE(ink);
    // The cast also checks that the renderer created in SetUp draws its text with the OpenGL glyph
    // atlases.
    auto* glyphs = dynamic_cast<LGLGlyphRenderer*>(renderer->GetFontRenderer()->GetGlyphRenderer().Get());
    ASSERT_NE(glyphs, nullptr);
    const auto* entry = glyphs->GetFontCache().FindEntry(LFont::GetUniqueID(*font));
    ASSERT_NE(entry, nullptr);
    // The column where the next glyph would go and the number held. Adding any glyph would change
    // the count, so both staying the same shows that the second pass loaded nothing.
    int32_t rowX = entry->mObject->mRowX, count = entry->mObject->mGlyphs.GetCount();
    EXPECT_EQ(count, 4) << "H, e, l, o";
    Drawn([&] { renderer->DrawText(u"Hello", font, {2, 2}, Red); });
    EXPECT_EQ(entry->mObject->mRowX, rowX);
    EXPECT_EQ(entry->mObject->mGlyphs.GetCount(), count);
}

TEST_F(GLRendererTest, WithoutAFontRendererMetricsFailAndTextIsEmpty)
{
    // Built with the constructor and not through LRenderer::Create, so that it has no font
    // renderer.
    RCPtr<LGLRenderer> bare(new LGLRenderer(nullptr, window));
    // Starting at 5 shows that the values are set to 0 even though the call fails.
    int32_t height = 5, ascent = 5, descent = 5;
    EXPECT_EQ(bare->GetFontMetrics(LFont::GetFont(u"DejaVu Sans", 12, 0), height, ascent, descent), E_FAIL);
    EXPECT_EQ(height + ascent + descent, 0);
    RectT<float> bounds{1, 1, 1, 1};
    bare->MeasureText(bounds, u"text", nullptr);
    EXPECT_EQ(bounds.width, 0);
}
}
