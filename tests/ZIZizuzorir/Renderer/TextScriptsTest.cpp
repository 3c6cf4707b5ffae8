// A text of each script and plane the fixture font holds, drawn and measured by the OpenGL and
// the GDI+ back-ends: both draw the same glyphs, so the ink of each text is as wide in both, and
// both measure it alike. Characters past U+FFFF (faces, mathematical letters, an old script)
// are two UTF-16 units and one glyph each.
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "ZIZizuzorir/Renderer/OpenGL/GLRenderer.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

#include <cmath>
#include <functional>

using namespace VX;
using namespace TestSupport::Gui;

namespace
{
constexpr int32_t kWidth = 480, kHeight = 48;
const ColorRGBA Ink{0, 0, 0, 1};

// The columns a picture has ink in: left and right (exclusive); 0, 0 without ink.
struct Columns
{
    int32_t Left = 0;
    int32_t Right = 0;
};
Columns InkColumns(const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    Columns ink{kWidth, 0};
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            if (pixel(x, y) >> 24)
            {
                ink.Left = std::min(ink.Left, x);
                ink.Right = std::max(ink.Right, x + 1);
            }
    return ink.Right > ink.Left ? ink : Columns{};
}

class TextScriptsTest : public GuiTest
{
protected:
    DisplayOptions Display() const override { return RendererTests::GlxDisplay(); }

    void SetUp() override
    {
        UseFixtureFonts();
        GuiTest::SetUp();
        window = recorder.Create({0, 0, kWidth, kHeight}, WS_POPUP);
        gl = RCPtr<LGLRenderer>::Downcast(LRenderer::Create(0, {0, 0, kWidth, kHeight}, window));
        ASSERT_TRUE(gl);
        ASSERT_EQ(gl->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, glContext), S_OK);
        gdi = new LGDIRenderer;
        ASSERT_EQ(gdi->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, gdiContext), S_OK);
    }
    void TearDown() override { SetMainRenderer(nullptr); }

    // The ink of the text drawn by OpenGL, read back while its context is current.
    Columns DrawnWithOpenGl(const StringW& text, const RCPtr<LFont>& font)
    {
        SetMainRenderer(gl);
        gl->RenderStart(glContext);
        gl->FillRect({0, 0, kWidth, kHeight}, ColorRGBA{0, 0, 0, 0}, false);
        gl->DrawText(text, font, {8, 8}, Ink);
        gl->RenderFinish(glContext);
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return InkColumns([&](int32_t x, int32_t y) { return uint32_t(rgba[(size_t(y) * kWidth + x) * 4 + 3]) << 24; });
    }

    Columns DrawnWithGdiPlus(const StringW& text, const RCPtr<LFont>& font)
    {
        SetMainRenderer(gdi);
        gdi->RenderStart(gdiContext);
        gdi->FillRect({0, 0, kWidth, kHeight}, ColorRGBA{0, 0, 0, 0}, false);
        gdi->DrawText(text, font, {8, 8}, Ink);
        gdi->RenderFinish(gdiContext);
        const auto& surface = *RCPtr<LGDIRenderContextInfo>::Downcast(gdiContext)->mFrontSurface;
        return InkColumns([&](int32_t x, int32_t y) { return RendererTests::SurfacePixel(surface, x, y); });
    }

    MessageRecorder recorder;
    HWND window = nullptr;
    RCPtr<LGLRenderer> gl;
    RCPtr<LGDIRenderer> gdi;
    RCPtr<LRenderContextInfo> glContext, gdiContext;
};

TEST_F(TextScriptsTest, BothBackEndsDrawAndMeasureTheSameGlyphs)
{
    // DejaVu Sans has no Devanagari and no CJK: the two back-ends treat a character the font
    // lacks differently (GDI+ draws its missing-glyph box, OpenGL leaves it out), so those
    // scripts are not among the texts.
    const struct
    {
        const char* script;
        const char16_t* text;
    } texts[] = {
        {"Latin", u"Tolvar Xy"},
        {"Greek", u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
        {"Cyrillic", u"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430"},
        {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD"},
        {"combining marks", u"e\u0301a\u0308o\u0302"},
        {"zero-width joiner", u"a\u200Db\u200Dc"},
        {"faces past U+FFFF", u"\U0001F600\U0001F601\U0001F602"},
        {"mathematical letters", u"\U0001D5A0\U0001D5A1\U0001D5A2"},
        {"an old script", u"\U00010300\U00010301\U00010302"},
        {"mixed", u"Clock \U0001F600 Source"},
    };
    RCPtr<LFont> font = LFont::GetFont(u"DejaVu Sans", 16, 0);
    for (const auto& t : texts)
    {
        SCOPED_TRACE(t.script);
        const Columns openGl = DrawnWithOpenGl(t.text, font);
        const Columns gdiPlus = DrawnWithGdiPlus(t.text, font);
        ASSERT_GT(gdiPlus.Right, gdiPlus.Left);
        // A glyph of 16 points is wider than the rasterisers' difference.
        EXPECT_NEAR(openGl.Right - openGl.Left, gdiPlus.Right - gdiPlus.Left, 4);
        RectT<float> measuredGl, measuredGdi;
        gl->MeasureText(measuredGl, t.text, font);
        gdi->MeasureText(measuredGdi, t.text, font);
        // GDI+ measures its padding (a sixth of an em each side) and advances, OpenGL the glyphs'
        // boxes: 6 to 10 pixels apart at 16 points, where a glyph left out is 11 or more.
        EXPECT_NEAR(measuredGdi.width - measuredGl.width, 8, 3);
        EXPECT_GE(measuredGl.width + 2, float(openGl.Right - openGl.Left)) << "the ink inside the measured width";
    }
}
}
