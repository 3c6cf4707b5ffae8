// Looks drawn into a window through the GDI+ renderer on the test's Xvfb and read back from the
// X server: a framed client part, an image region of a "::" resource drawn 1:1, tiled, centred,
// stretched and aspect-fitted, a tinted white image and a centred label. Outside the label's
// text box the screenshot equals a committed golden image; the text is read back and its ink
// checked against its box instead.
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Renderer/Renderer.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"
#include "tests/ZIZizuzorir/Renderer/PaintPass.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/WindowState.h"

#include <cmath>

using namespace SkinTests;
using namespace TestSupport::Gui;

namespace
{
constexpr int kWidth = 220, kHeight = 110;
constexpr uint32_t kBackground = 0xFF202020u, kLabelBackground = 0xFFE0E0E0u;
const StringW kImages(u"::looks.png");

RCPtr<LVisualPartDescriptor> Fill(uint32_t argb)
{
    return ColorPart(ColorRGBA::FromARGB(argb), {1, 1});
}

RCPtr<LVisualPartDescriptor> Picture(int32_t resizeType)
{
    // The source region is x, y, width and height: the first 8 × 8 picture of the image. The
    // tinted look takes the one to its right, at x = 8.
    return LVisualPartDescriptor::FindOrCreateImagePart({kImages, {0, 0, 8, 8}}, resizeType, nullptr, 1, {});
}

// A one-pixel frame: top, left, right and bottom lines.
RCPtr<LNonClientList> OnePixelFrame(uint32_t argb)
{
    // A one-pixel part docked to three sides is stretched between the two opposite ones and stays
    // one pixel thick against the third. With flags 7, for example, it runs from left to right
    // along the top.
    RCPtrArray<LDockedPart> lines;
    for (int32_t flags : {7, 11, 14, 13})
        lines.Add(LDockedPart::FindOrCreate(Fill(argb), Docked(flags)));
    return LNonClientList::FindOrCreate(lines);
}

// Rect is in window pixels, and just its left and top are used for drawing. The size comes from
// the look itself, so the two must be kept in step by hand: 145..161 by 10..26 goes with a look of
// 16 × 16.
struct PlacedLook
{
    RECT Rect;
    RCPtr<LLook> Look;
};

// Shared by three steps: it places the label, is blanked before the golden comparison, and bounds
// the search for ink. Moving the label means changing this one value.
constexpr RECT kLabelBox{10, 60, 150, 100};

class LookWindowTest : public GuiTest
{
protected:
    void SetUp() override
    {
        UseFixtureFonts();
        GuiTest::SetUp();
        recorder.Handler = [this](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // Other messages, and a paint that arrives before Open has made the renderer, are left
            // to the window's default handling.
            if (message != WM_PAINT || !renderer)
                return std::nullopt;
            // The context is dereferenced here, so Open has to fill it before it shows the window
            // and pumps messages.
            return RendererTests::PaintThrough(window, *context, [this] { Pass(); });
        };
    }
    void TearDown() override { SetMainRenderer(nullptr); }

    void Open()
    {
        window = recorder.Create({100, 100, 100 + kWidth, 100 + kHeight}, WS_POPUP);
        renderer = LRenderer::Create(1, {0, 0, kWidth, kHeight}, window);
        ASSERT_EQ(renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, window, false, context), S_OK);
        // The main renderer is set before the looks are made, so the label gets its text and font
        // with a renderer in place.
        SetMainRenderer(renderer);
        MakeLooks();
        ShowWindow(window, SW_SHOWNA);
        // Showing the window only makes a paint due. Pumping delivers WM_PAINT to the handler,
        // which runs Pass, so the looks are on screen when Open returns.
        PumpMessages();
    }

    void MakeLooks()
    {
        TextPlacement centred;
        centred.mRightRel = centred.mBottomRel = 1;
        centred.mAlignX = centred.mAlignY = 0.5f;
        RCPtr<LLookTextDescriptor> text(new LLookTextDescriptor(centred, Fill(0xFF000000u), nullptr));
        // White tinted with red at strength 0.5 keeps its full red, while green and blue fall by
        // half to 0x80. This gives the 0xFFFF8080 that the golden test checks.
        RCPtr<LVisualPartDescriptor> tinted = LVisualPartDescriptor::FindOrCreateImagePart(
            {kImages, {8, 0, 8, 8}}, kResizeStretch, Solid({1, 0, 0, 1}), 0.5f, {});
        looks = {
            {{10, 10, 70, 50},
             Laid(LookOf(Client(Fill(0xFF3060C0u), 1, 1, -1, -1), OnePixelFrame(0xFFFFFFFFu)), 60, 40)},
            {{80, 10, 88, 18}, Laid(LookOf(Client(Picture(kResizeStretch))), 8, 8)},
            {{95, 10, 115, 30}, Laid(LookOf(Client(Picture(kResizeTile))), 20, 20)},
            {{120, 10, 140, 30}, Laid(LookOf(Client(Picture(kResizeCenter))), 20, 20)},
            {{145, 10, 161, 26}, Laid(LookOf(Client(Picture(kResizeStretch))), 16, 16)},
            {{170, 10, 194, 26}, Laid(LookOf(Client(Picture(kResizeAspectFit))), 24, 16)},
            {{200, 10, 208, 18}, Laid(LookOf(Client(tinted)), 8, 8)},
            {kLabelBox, Laid(LookOf(Client(Fill(kLabelBackground)), nullptr, text), 140, 40)},
        };
        // The label has to stay the last entry of the list, since it is picked up by position.
        label = looks.back().Look;
        label->SetText(StringW(u"Tolvar X"));
        label->SetFont(LFont::GetFont(StringW(u"DejaVu Sans"), 12, 0));
    }

    static RCPtr<LLook> Laid(const RCPtr<LLookDescriptor>& descriptor, int32_t width, int32_t height)
    {
        RCPtr<LLook> look = LLook::Create(descriptor, false);
        look->SetSize(width, height);
        return look;
    }

    void Pass()
    {
        renderer->RenderStart(context);
        // The whole window is painted with the background first, so pixels that no look covers
        // have a known colour to compare with.
        renderer->FillRect({0, 0, kWidth, kHeight}, ColorRGBA::FromARGB(kBackground), false);
        for (const PlacedLook& placed : looks)
        {
            // Each look draws from its own corner, so its place is pushed before and popped after;
            // without the pop the offsets would add up from look to look. The dirty region stays
            // in window pixels throughout.
            renderer->PushTranslation({double(placed.Rect.left), double(placed.Rect.top)});
            placed.Look->DrawNonClient(*renderer, context->mDirtyRegion);
            placed.Look->DrawClient(*renderer, context->mDirtyRegion);
            // The text comes last, since the client part fills the same area and would paint over
            // it.
            placed.Look->DrawLabelText(*renderer, context->mDirtyRegion, {0, 0});
            renderer->PopState();
        }
        renderer->RenderFinish(context);
    }

    MessageRecorder recorder;
    HWND window = nullptr;
    RCPtr<LRenderer> renderer;
    RCPtr<LRenderContextInfo> context;
    std::vector<PlacedLook> looks;
    RCPtr<LLook> label;
};

TEST_F(LookWindowTest, LooksMatchTheirGoldenImageOutsideTheText)
{
    Open();
    Image shot = CaptureWindow(window);
    ASSERT_EQ(shot.Width, kWidth);
    Image golden = GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/skin-looks.png"), shot);
    ASSERT_FALSE(golden.Pixels.empty());
    // The comparison works on copies, because the single pixels below are read from the untouched
    // screenshot.
    Image shotWithoutText = shot, goldenWithoutText = golden;
    // Both images get the same value over the label's box, so differences in how the text is
    // rendered cannot fail the comparison.
    shotWithoutText.Fill(kLabelBox, 0);
    goldenWithoutText.Fill(kLabelBox, 0);
    EXPECT_TRUE(ImagesEqual(shotWithoutText, goldenWithoutText));

    // What the golden image shows, checked once on its own.
    EXPECT_EQ(shot.At(10, 10), 0xFFFFFFFFu) << "the frame";
    EXPECT_EQ(shot.At(69, 49), 0xFFFFFFFFu);
    EXPECT_EQ(shot.At(11, 11), 0xFF3060C0u) << "the client part inside it";
    EXPECT_EQ(shot.At(85, 12), 0xFFFFFF00u) << "1:1";
    // This is pixel (5, 2) of the picture again, as in the 1:1 check at 80 + 5 and 10 + 2, but in
    // the second tile across and down, which starts 8 pixels further on.
    EXPECT_EQ(shot.At(95 + 8 + 5, 10 + 8 + 2), 0xFFFFFF00u) << "tiled";
    // An 8 pixel picture in a 20 pixel box leaves (20 - 8) / 2 = 6 on each side, so the offset 5
    // checked next is still background.
    EXPECT_EQ(shot.At(120 + 6 + 5, 10 + 6 + 2), 0xFFFFFF00u) << "centred";
    EXPECT_EQ(shot.At(120 + 5, 10 + 5), kBackground) << "around the centred picture";
    // A square picture fitted into 24 × 16 becomes 16 × 16, with (24 - 16) / 2 = 4 pixels free at
    // each side; column 2 lies in that strip.
    EXPECT_EQ(shot.At(170 + 2, 12), kBackground) << "beside the aspect-fitted picture";
    EXPECT_EQ(shot.At(204, 14), 0xFFFF8080u) << "white tinted red at half strength";
}

TEST_F(LookWindowTest, TheLabelIsCentredInItsTextBox)
{
    Open();
    ASSERT_EQ(label->mText->mLines.GetCount(), 1u);
    EXPECT_EQ(*label->mText->mLines.GetAt(0), StringW(u"Tolvar X"));
    ASSERT_EQ(label->mText->mLineRects.GetCount(), 1u);
    // The line's rectangle is relative to the text box, so the box's top is added before it is
    // compared with window pixels.
    const RectT<float>& line = *label->mText->mLineRects.GetAt(0);

    Image shot = CaptureWindow(window);
    std::optional<RECT> ink = InkBox(shot, kLabelBox, kLabelBackground);
    ASSERT_TRUE(ink);
    auto centre = [](double low, double high) { return (low + high) / 2; };
    // Horizontally the ink itself is measured: its middle must be within one pixel of (10 + 150) /
    // 2 = 80.
    EXPECT_NEAR(centre(ink->left, ink->right), centre(kLabelBox.left, kLabelBox.right), 1.0);
    // Vertically the ink lies in the line, which is centred in the box.
    EXPECT_NEAR(kLabelBox.top + line.y + line.height / 2, centre(kLabelBox.top, kLabelBox.bottom), 1.0);
    // The line's edges are fractions of a pixel, so they are rounded outwards, with one more pixel
    // allowed for smoothed glyph edges.
    EXPECT_GE(ink->top, kLabelBox.top + std::floor(line.y) - 1);
    EXPECT_LE(ink->bottom, kLabelBox.top + std::ceil(line.y + line.height) + 1);
}
}
