// Text drawn through the GDI+ renderer in the fixture font on the test's Xvfb: laid out in a box
// by the renderer's own measurements, each line's ink lies inside its measured box (within a
// pixel), and nothing is drawn outside the boxes, nor for a family that is not installed; on a
// screen of 96 and one of 160 dots per inch (text is drawn at the same size on both).
#include "ZIZizuzorir/Renderer/FontText.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/GuiTest.h"

#include <cmath>
#include <functional>

using namespace VX;

namespace
{
constexpr int32_t kSurface = 280;
constexpr int32_t kBoxLeft = 20, kBoxTop = 20, kBoxWidth = 240, kBoxHeight = 160;
const ColorRGBA Ink{0, 0, 0, 1};

// The parameter is the screen's dots per inch.
class TextDrawingTest : public TestSupport::Gui::GuiTest, public testing::WithParamInterface<int>
{
protected:
    TestSupport::Gui::DisplayOptions Display() const override
    {
        TestSupport::Gui::DisplayOptions options;
        options.DotsPerInch = GetParam();
        return options;
    }
    void SetUp() override
    {
        TestSupport::Gui::UseFixtureFonts();
        GuiTest::SetUp();
        renderer = new LGDIRenderer;
        SetMainRenderer(renderer);
    }
    void TearDown() override { SetMainRenderer(nullptr); }

    // A fresh transparent surface with what `draw` drew on it.
    RCPtr<LGDIRenderContextInfo> Drawn(const std::function<void()>& draw)
    {
        RCPtr<LRenderContextInfo> context;
        EXPECT_EQ(renderer->InitRenderContextInfo({0, 0, kSurface, kSurface}, nullptr, true, context), S_OK);
        RCPtr<LGDIRenderContextInfo> offscreen = RCPtr<LGDIRenderContextInfo>::Downcast(context);
        renderer->RenderStart(context);
        draw();
        renderer->RenderFinish(context);
        return offscreen;
    }

    // The smallest rectangle holding every pixel that is not transparent; empty when none is.
    static RectT<int32_t> InkBox(const RCPtr<LGDIRenderContextInfo>& context)
    {
        int32_t left = kSurface, top = kSurface, right = 0, bottom = 0;
        for (int32_t y = 0; y < kSurface; ++y)
            for (int32_t x = 0; x < kSurface; ++x)
                if (RendererTests::SurfacePixel(*context->mFrontSurface, x, y) >> 24)
                {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        return right > left ? RectT<int32_t>{left, top, right - left, bottom - top} : RectT<int32_t>{};
    }

    // Where a line is drawn and the box it measured there, as the look drawing places it.
    static RectT<int32_t> LineBox(const RectT<float>& rect)
    {
        return {kBoxLeft + int32_t(std::lround(rect.x)), kBoxTop + int32_t(std::lround(rect.y)),
                int32_t(std::ceil(rect.width)), int32_t(std::ceil(rect.height))};
    }

    static bool Inside(const RectT<int32_t>& ink, const RectT<int32_t>& box, int32_t tolerance)
    {
        return ink.x >= box.x - tolerance && ink.y >= box.y - tolerance &&
               ink.x + ink.width <= box.x + box.width + tolerance &&
               ink.y + ink.height <= box.y + box.height + tolerance;
    }

    RCPtr<LGDIRenderer> renderer;
};

TEST_P(TextDrawingTest, EachLinesInkLiesInsideItsMeasuredBox)
{
    struct Case
    {
        const char16_t* text;
        float alignX, alignY;
    };
    const Case cases[] = {
        {u"Tolvar X", 0, 0},
        {u"First line\nA second, longer line\nthird", 0, 0},
        {u"Right\naligned text", 1, 0},
        {u"Centred\ntext (with descenders: gjpqy)", 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(StringW(c.text).ToNarrow().GetString());
        RCPtr<LFontText> text(new LFontText);
        text->mText = c.text;
        text->mFont = LFont::GetFont(u"DejaVu Sans", 10, 0);
        text->mAlignX = c.alignX;
        text->mAlignY = c.alignY;
        text->mBoxWidth = kBoxWidth;
        text->mBoxHeight = kBoxHeight;
        uint32_t count = text->Layout();
        ASSERT_GT(count, 0u);

        std::vector<RectT<int32_t>> boxes;
        for (uint32_t i = 0; i < count; ++i)
        {
            const StringW& line = *text->mLines.GetAt(i);
            RectT<int32_t> box = LineBox(*text->mLineRects.GetAt(i));
            boxes.push_back(box);
            RectT<int32_t> ink = InkBox(Drawn([&] { renderer->DrawText(line, text->mFont, {box.x, box.y}, Ink); }));
            ASSERT_FALSE(ink.IsEmpty()) << "line " << i;
            EXPECT_TRUE(Inside(ink, box, 1))
                << "line " << i << ": ink " << ink.x << "," << ink.y << " " << ink.width << "x" << ink.height
                << " in box " << box.x << "," << box.y << " " << box.width << "x" << box.height;
        }

        // All lines at once: nothing outside the boxes.
        RCPtr<LGDIRenderContextInfo> all = Drawn([&] {
            for (uint32_t i = 0; i < count; ++i)
                renderer->DrawText(*text->mLines.GetAt(i), text->mFont, {boxes[i].x, boxes[i].y}, Ink);
        });
        for (int32_t y = 0; y < kSurface; ++y)
            for (int32_t x = 0; x < kSurface; ++x)
            {
                bool inBox = false;
                for (const RectT<int32_t>& box : boxes)
                    inBox |= Inside({x, y, 1, 1}, box, 1);
                if (!inBox)
                {
                    ASSERT_EQ(RendererTests::SurfacePixel(*all->mFrontSurface, x, y), 0u) << x << ", " << y;
                }
            }
    }
}

TEST_P(TextDrawingTest, AFamilyThatIsNotInstalledDrawsNothing)
{
    RCPtr<LFont> missing = LFont::GetFont(u"No Such Family", 10, 0);
    RectT<int32_t> ink = InkBox(Drawn([&] { renderer->DrawText(u"Tolvar X", missing, {20, 20}, Ink); }));
    EXPECT_TRUE(ink.IsEmpty());
    RectT<int32_t> drawn = InkBox(Drawn([&] {
        renderer->DrawText(u"Tolvar X", LFont::GetFont(u"DejaVu Sans", 10, 0), {20, 20}, Ink);
    }));
    EXPECT_FALSE(drawn.IsEmpty()); // the same call in an installed family
}

INSTANTIATE_TEST_SUITE_P(Screens, TextDrawingTest, testing::Values(96, 160));
}
