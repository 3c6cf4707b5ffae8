// An application description of two skins built in code, its controls created through the
// control factory into a window on the test's Xvfb: a root panel, two controls whose looks are
// regions of one sprite sheet (the second colorized) and a centred label. Outside the label's
// text box the screenshot equals a committed golden image; the label's text is read back and
// its ink checked against its box. Re-skinning keeps every control, its text and the window's
// rectangle and shows the second skin's colours.
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

#include "Platform/Gui/WindowGeometry.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/GuiTest.h"

#include <cmath>
#include <optional>

namespace
{
using namespace SkinnedTests;
using namespace TestSupport::Gui;

constexpr int kWidth = 160, kHeight = 100;
// Right and bottom edges are exclusive, so 10 to 26 is 16 pixels, the size of one sheet block.
// That is what lets the sprites be drawn without scaling.
constexpr RECT kSprite{10, 10, 26, 26}, kTinted{40, 10, 56, 26}, kLabel{10, 40, 150, 80};
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// The values in which the two skins differ. Control names and rectangles are the same in both, so
// a control can be matched to its counterpart when the skin changes.
struct SkinColours
{
    const char16_t* name;
    uint32_t background;
    int32_t spriteColumn; // which 16-pixel block of the sheet
    ColorRGBA tint;
    uint32_t labelBackground;
    const char16_t* label;
};
constexpr SkinColours kMain{u"Main", 0xFF203040u, 0, {1, 0, 0, 1}, 0xFFE0E0E0u, u"Tolvar X"};
constexpr SkinColours kDark{u"Dark", 0xFF402030u, 1, {0, 0, 1, 1}, 0xFFC0C0C0u, u"Dark text"};

// Turns edges into position and size: kLabel {10, 40, 150, 80} becomes x 10, y 40, width 140,
// height 40.
RectT<double> ToRect(const RECT& rect)
{
    return {double(rect.left), double(rect.top), double(rect.right - rect.left), double(rect.bottom - rect.top)};
}

class SkinnedWindowTest : public GuiTest
{
protected:
    void SetUp() override
    {
        UseFixtureFonts();
        GuiTest::SetUp();
        // Red, green, blue and white blocks of 16 by 16.
        sheet = SkinTests::WriteImage("sheet.png", 64, 16, [](uint32_t x, uint32_t) {
            const uint32_t blocks[] = {kRed, kGreen, kBlue, kWhite};
            // Integer division picks the block: columns 0 to 15 give red, 16 to 31 green, 48 to 63
            // white.
            return blocks[x / 16];
        });
        // The application is held in an optional so that it is constructed here, after the base
        // SetUp, and not together with the fixture.
        app.emplace();
        // Panel refers to the sheet by name, so the image is written first. Main is listed first
        // and becomes skin 0, Dark becomes skin 1.
        app->UseSkins(Application({{kMain.name, {Panel(kMain)}}, {kDark.name, {Panel(kDark)}}}));
        // The rectangle is given as edges, hence the added width and height. A WS_POPUP window
        // without border styles has no frame, so its client area is the full 160 by 100 pixels and
        // captured coordinates equal control coordinates.
        window =
            TestWindow::Create({200, 150, 200 + kWidth, 150 + kHeight}, u"skinned", WS_POPUP | WS_VISIBLE, nullptr);
        ASSERT_TRUE(window);
        SetMainRenderer(window->GetRootWindow()->GetRenderer());
        top = app->CreateControl(u"panel", window->GetRootWindow());
        ASSERT_TRUE(top);
        window->SetRootControl(top);
        PumpMessages();
    }

    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, so the window may still be
        // null here.
        if (window)
            window->DestroyWindow();
        // Messages left by the destruction are handled while the main renderer is still set; only
        // then is it cleared.
        PumpMessages();
        SetMainRenderer(nullptr);
    }

    // The skin's root panel and its three controls.
    RCPtr<LControlDescriptor> Panel(const SkinColours& skin)
    {
        RCPtr<LControlDescriptor> panel = Describe(u"panel", {0, 0, kWidth, kHeight}, skin.name);
        SetLooks(panel, {SolidLook(skin.background)});

        RCPtr<LControlDescriptor> sprite = Describe(u"sprite", ToRect(kSprite), skin.name);
        SetLooks(sprite, {Region(skin.spriteColumn, nullptr)});
        AddChild(panel, sprite);

        RCPtr<LControlDescriptor> tinted = Describe(u"tinted", ToRect(kTinted), skin.name);
        // Both skins use column 3, the white block, so the resulting colour depends on the tint
        // alone.
        SetLooks(tinted, {Region(3, SkinTests::Solid(skin.tint))});
        AddChild(panel, tinted);

        TextPlacement centred;
        // The relative right and bottom of 1 stretch the text box over the whole label, and the
        // alignments of 0.5 centre the text in it both ways.
        centred.mRightRel = centred.mBottomRel = 1;
        centred.mAlignX = centred.mAlignY = 0.5f;
        RCPtr<LLookTextDescriptor> text(
            new LLookTextDescriptor(centred, SkinTests::ColorPart(ColorRGBA::FromARGB(0xFF000000u), {1, 1}), nullptr));
        RCPtr<LControlDescriptor> label = Describe(u"label", ToRect(kLabel), skin.name);
        SetLooks(label, {SkinTests::LookOf(
                            SkinTests::Client(SkinTests::ColorPart(ColorRGBA::FromARGB(skin.labelBackground), {1, 1})),
                            nullptr, text)});
        // Each skin carries its own text for the label, which lets the re-skinning test tell
        // whether the first text was kept or replaced.
        SetStrings(label, {{u"LABEL", skin.label}});
        label->mFont = LFontDescriptor::Create();
        label->mFont->mFamily = u"DejaVu Sans";
        label->mFont->mSize = 12;
        label->mFont->mStyle = 0;
        AddChild(panel, label);
        return panel;
    }

    // A look of the sheet's 16-pixel block, drawn 1:1, tinted at half strength by a colorizer.
    RCPtr<LLookDescriptor> Region(int32_t column, const RCPtr<LColorizer>& colorizer)
    {
        // Column 3 starts at x = 48 in the sheet. Without a colorizer the strength is 1, with one
        // it is 0.5, from which the expected tinted colours follow.
        RCPtr<LVisualPartDescriptor> part = LVisualPartDescriptor::FindOrCreateImagePart(
            {sheet, {column * 16, 0, 16, 16}}, kResizeStretch, colorizer, colorizer ? 0.5f : 1.0f, {});
        return SkinTests::LookOf(SkinTests::Client(part));
    }

    StringW sheet;
    std::optional<SkinnedApplication> app;
    TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LControl> top;
};

TEST_F(SkinnedWindowTest, TheScreenshotMatchesItsGoldenImageOutsideTheText)
{
    Image shot = CaptureWindow(window->m_hWnd);
    ASSERT_EQ(shot.Width, kWidth);
    Image golden = GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/skinned-controls.png"), shot);
    ASSERT_FALSE(golden.Pixels.empty());
    Image shotWithoutText = shot, goldenWithoutText = golden;
    // Both copies get the same fill over the label, so differences in how glyphs are drawn cannot
    // fail the comparison. The unfilled shot is kept for the colour checks below.
    shotWithoutText.Fill(kLabel, 0);
    goldenWithoutText.Fill(kLabel, 0);
    EXPECT_TRUE(ImagesEqual(shotWithoutText, goldenWithoutText));

    // What the golden image shows, checked once on its own.
    EXPECT_TRUE(RegionIsColor(shot, kSprite, kRed)) << "the sheet's red block 1:1";
    // Halfway from white to red, the red channel stays 255 while green and blue fall to 127.5,
    // rounded to 128, or 0x80.
    EXPECT_TRUE(RegionIsColor(shot, kTinted, 0xFFFF8080u)) << "white tinted red at half strength";
    // The controls start at y = 10, so the ten rows above them show nothing but the panel.
    EXPECT_TRUE(RegionIsColor(shot, {0, 0, kWidth, 10}, kMain.background));
}

TEST_F(SkinnedWindowTest, TheLabelReadsBackCentredInItsTextBox)
{
    RCPtr<LControl> label = top->GetChildControl(u"label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetText(), StringW(kMain.label));
    RCPtr<LFontText> text = label->GetLook(0)->GetTextObject();
    ASSERT_TRUE(text);
    // A single line means the text fitted the box without wrapping, so the first line rectangle
    // describes all of it.
    ASSERT_EQ(text->mLines.GetCount(), 1u);
    EXPECT_EQ(*text->mLines.GetAt(0), StringW(kMain.label));
    const RectT<float>& line = *text->mLineRects.GetAt(0);

    Image shot = CaptureWindow(window->m_hWnd);
    std::optional<RECT> ink = InkBox(shot, kLabel, kMain.labelBackground);
    ASSERT_TRUE(ink);
    auto centre = [](double low, double high) { return (low + high) / 2; };
    // The centre to hit is (10 + 150) / 2 = 80, within one pixel.
    EXPECT_NEAR(centre(ink->left, ink->right), centre(kLabel.left, kLabel.right), 1.0);
    // Vertically the line rectangle is measured, not the ink, since letters need not fill their
    // line evenly above and below. Its y counts from the label's top, so the expected centre is
    // 60.
    EXPECT_NEAR(kLabel.top + line.y + line.height / 2, centre(kLabel.top, kLabel.bottom), 1.0);
    // The line's fractional edges are widened to whole pixels, with one more pixel allowed for
    // smoothing at the glyph edges.
    EXPECT_GE(ink->top, kLabel.top + std::floor(line.y) - 1);
    EXPECT_LE(ink->bottom, kLabel.top + std::ceil(line.y + line.height) + 1);
}

TEST_F(SkinnedWindowTest, ReskinningKeepsTheControlsTheirTextAndTheWindowAndShowsTheNewColours)
{
    // Holding references keeps the old controls alive, so a new control cannot reuse an old
    // address and pass the identity check below.
    std::vector<RCPtr<LControl>> before;
    for (uint32_t i = 0; i < top->GetChildren().GetCount(); ++i)
        before.push_back(top->GetChildren().GetAt(i));
    ASSERT_EQ(before.size(), 3u);
    RECT windowRect{};
    ::GetWindowRect(window->m_hWnd, &windowRect);

    // Selecting the index comes first; ReskinControl then applies the newly current skin to the
    // existing tree.
    app->factory->SetCurrentSkinIndex(1);
    EXPECT_EQ(app->factory->ReskinControl(top), S_OK);
    PumpMessages();

    ASSERT_EQ(top->GetChildren().GetCount(), 3u);
    // Compares pointers, so a recreated control with the same name would fail.
    for (const RCPtr<LControl>& child : before)
        EXPECT_EQ(top->GetChildControl(child->GetName()), child) << child->GetName().ToNarrow().GetString();
    // The text of the first skin is expected to survive, although the Dark descriptor brings "Dark
    // text" of its own.
    EXPECT_EQ(top->GetChildControl(u"label")->GetText(), StringW(kMain.label));
    RECT after{};
    ::GetWindowRect(window->m_hWnd, &after);
    EXPECT_EQ(after.left, windowRect.left);
    EXPECT_EQ(after.top, windowRect.top);
    EXPECT_EQ(after.right, windowRect.right);
    EXPECT_EQ(after.bottom, windowRect.bottom);

    Image shot = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(RegionIsColor(shot, kSprite, kGreen)) << "the sheet's green block";
    EXPECT_TRUE(RegionIsColor(shot, kTinted, 0xFF8080FFu)) << "white tinted blue at half strength";
    EXPECT_TRUE(RegionIsColor(shot, {0, 0, kWidth, 10}, kDark.background));
    // Only the top two rows of the label are sampled, well clear of the text centred around y =
    // 60.
    EXPECT_TRUE(RegionIsColor(shot, {kLabel.left, kLabel.top, kLabel.right, kLabel.top + 2}, kDark.labelBackground));
    std::optional<RECT> ink = InkBox(shot, kLabel, kDark.labelBackground);
    EXPECT_TRUE(ink) << "the label's own text, drawn by the new look";
}
}
