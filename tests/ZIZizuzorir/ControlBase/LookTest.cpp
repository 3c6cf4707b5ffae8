// Looks laid out for a control's size, their text and the colour they show at a point; and
// drawn, per clip rectangle, through a renderer that records its calls.
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"
#include "tests/support/Gui/FixedMetricRenderer.h"
#include "tests/support/Gui/RecordingRenderer.h"

#include <gtest/gtest.h>

using namespace SkinTests;
using TestSupport::Gui::LRecordingRenderer;
using TestSupport::Gui::RenderCall;

namespace
{
constexpr ColorRGBA kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr ColorRGBA kRed{1, 0, 0, 1};

// A look created here has not been laid out yet. SetSize is the step that works out its
// rectangles, so the tests that read them straight from the result depend on that call.
RCPtr<LLook> Laid(const RCPtr<LLookDescriptor>& descriptor, int32_t width, int32_t height)
{
    RCPtr<LLook> look = LLook::Create(descriptor, false);
    look->SetSize(width, height);
    return look;
}

RCPtr<LLookTextDescriptor> Text(const TextPlacement& placement, const RCPtr<LVisualPartDescriptor>& ink)
{
    return RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(placement, ink, nullptr));
}

// Relative 1 on the right and bottom puts those edges at the look's far sides, while left and top
// keep their defaults. Tests then add absolute offsets to move single edges, and the alignment of
// 0.5 centres the text both ways.
TextPlacement WholeBoxCentred()
{
    TextPlacement placement;
    placement.mRightRel = placement.mBottomRel = 1;
    placement.mAlignX = placement.mAlignY = 0.5f;
    return placement;
}

TEST(Look, ClientRectangle)
{
    // The four offsets move the edges of the full 100 × 20 box, so insets on the right and bottom
    // are negative: 4 and -4 leave 100 - 4 - 4 = 92. An edge past the look is pulled back to its
    // border (150 becomes 100, -5 becomes 0). In the last row the bottom would be 20 - 30 = -10,
    // above the top at 2, and the height ends at 0 instead of going negative.
    const struct
    {
        int32_t Left, Top, Right, Bottom;
        // Expected holds x, y, width and height, unlike the offsets beside it, which are edges.
        RectT<int32_t> Expected;
    } cases[] = {
        {4, 0, -4, 0, {4, 0, 92, 20}},
        {150, 0, 0, 0, {100, 0, 0, 20}},
        {-5, 0, 0, 0, {0, 0, 100, 20}},
        {0, 2, 0, -30, {0, 2, 100, 0}},
    };
    for (const auto& c : cases)
    {
        RCPtr<LLook> look = Laid(LookOf(Client(ColorPart(kGrey, {1, 1}), c.Left, c.Top, c.Right, c.Bottom)), 100, 20);
        EXPECT_EQ(look->mClientRect, c.Expected) << c.Left << " " << c.Top;
        EXPECT_EQ(look->mChildClipRect, c.Expected);
    }
}

TEST(Look, DockedParts)
{
    RCPtr<LVisualPartDescriptor> square = ColorPart(kRed, {10, 10});
    RCPtr<LVisualPartDescriptor> wide = ColorPart(kRed, {11, 5});
    // In the flags 1 is left, 2 top, 4 right and 8 bottom. Opposite sides together stretch the
    // part: 11 runs from top to bottom, so its height is 100 - 10 - 12 = 78. One side alone
    // centres the part along that side, with the half cut towards zero: (20 - 11) / 2 gives 4, and
    // (8 - 11) / 2 gives -1, so a part wider than the look sticks out on the left.
    const struct
    {
        RCPtr<LVisualPartDescriptor> Part;
        LDockedPart::Offsets Offsets;
        int32_t Width, Height;
        // Offsets are added after docking. For flags 12 the 10 × 10 part ends at the far corner
        // moved by -2 and -3, hence x = 50 - 10 - 2 = 38 and y = 100 - 10 - 3 = 87.
        RectT<int32_t> Expected;
    } cases[] = {
        {square, Docked(3), 50, 100, {0, 0, 10, 10}},
        {square, Docked(11, 0, 10, 0, -12), 50, 100, {0, 10, 10, 78}},
        {square, Docked(12, 0, 0, -2, -3), 50, 100, {38, 87, 10, 10}},
        {wide, Docked(2), 20, 30, {4, 0, 11, 5}},
        {wide, Docked(2), 8, 30, {-1, 0, 11, 5}},
        {wide, Docked(1), 20, 30, {0, 12, 11, 5}},
    };
    for (const auto& c : cases)
    {
        RCPtr<LNonClientList> list =
            LNonClientList::FindOrCreate(Parts({LDockedPart::FindOrCreate(c.Part, c.Offsets)}));
        RCPtr<LLook> look = Laid(LookOf(Client(ColorPart(kGrey, {1, 1})), list), c.Width, c.Height);
        // Fatal, because the next checks dereference element 0.
        ASSERT_EQ(look->mDockedRects.GetCount(), 1u);
        EXPECT_EQ(*look->mDockedRects.GetAt(0), c.Expected) << c.Offsets.ToString().ToNarrow().GetString();
        // The parts and their rectangles are kept in two arrays under the same index, so a change
        // to the one must be matched in the other.
        EXPECT_EQ(look->mDockedParts.GetAt(0)->Get(), c.Part->GetVisualPart().Get());
    }
}

TEST(Look, OverridesAndLayoutOfANewLook)
{
    RCPtr<LVisualPartDescriptor> ink = ColorPart({0, 0, 0, 1}, {1, 1});
    TextPlacement placement = WholeBoxCentred();
    // With both offsets the text box runs from 7 to 100 - 16 = 84, which gives the origin 7 and
    // the width of 77 checked below.
    placement.mLeftAbs = 7;
    placement.mRightAbs = -16;
    RCPtr<LNonClientList> frame =
        LNonClientList::FindOrCreate(Parts({LDockedPart::FindOrCreate(ColorPart(kRed, {1, 1}), Docked(3))}));
    RCPtr<LLookDescriptor> descriptor = LookOf(Client(ColorPart(kGrey, {1, 1})), frame, Text(placement, ink));

    RCPtr<LLook> look = LLook::Create(descriptor, false);
    EXPECT_EQ(look->mClientRect, (RectT<int32_t>{})) << "not laid out at 0 × 0";
    EXPECT_TRUE(look->SetSize(100, 20));
    EXPECT_EQ(look->mClientRect, (RectT<int32_t>{0, 0, 100, 20}));
    ASSERT_TRUE(look->mText);
    EXPECT_EQ(look->mTextOrigin, (PointT<int32_t>{7, 0}));
    EXPECT_EQ(look->mText->mBoxWidth, 77);
    EXPECT_EQ(look->mText->mBoxHeight, 20);
    EXPECT_EQ(look->mText->mAlignX, 0.5f);
    // The flag is cleared by hand so that a second SetSize has something to disturb. Its result is
    // true either way, so the return value cannot tell whether the size changed; the flag can.
    look->mLayoutDirty = false;
    EXPECT_TRUE(look->SetSize(100, 20));
    EXPECT_FALSE(look->mLayoutDirty) << "the same size changes nothing";

    EXPECT_TRUE(look->SetText(StringW(u"Label")));
    // This line is planted as a marker. Setting an equal text must return false and leave the line
    // array alone; a call that started the text layout over would lose the marker or add to it.
    look->mText->mLines.AddString(StringW(u"Label"));
    EXPECT_FALSE(look->SetText(StringW(u"Label")));
    EXPECT_EQ(look->mText->mLines.GetCount(), 1u) << "the line layout is kept";

    // Overrides: "none" for the list and the text, another client part.
    descriptor->mNonClientList = LNonClientList::GetEmpty();
    // "No text" is a descriptor object of its own, as the empty list is, so an override can say
    // "none" explicitly.
    descriptor->mTextDescriptor = LLookTextDescriptor::GetNoText();
    descriptor->mClientPart = Client(ColorPart(kGrey, {1, 1}), 4, 0, -4, 0);
    // The same descriptor object was changed in place, and handing it over again makes the look
    // take up the changes. SetSize is not called again: the client rectangle checked below follows
    // from the 100 × 20 the look already has.
    look->SetDescriptor(descriptor, false);
    EXPECT_EQ(look->mDockedRects.GetCount(), 0u);
    EXPECT_FALSE(look->mText);
    // Without a text object the call still reports true, but it must not create one.
    EXPECT_TRUE(look->SetText(StringW(u"ignored")));
    EXPECT_FALSE(look->mText);
    EXPECT_EQ(look->mClientRect, (RectT<int32_t>{4, 0, 92, 20}));
}

TEST(Look, ServesTheControlItBelongsTo)
{
    TextPlacement placement = WholeBoxCentred();
    placement.mLeftAbs = 7;
    RCPtr<LLook> look = LLook::Create(
        LookOf(Client(ColorPart(kGrey, {1, 1}), 4, 0, -4, 0), nullptr, Text(placement, ColorPart(kRed, {1, 1}))),
        false);
    RCPtr<LControl> control(new LControl(nullptr, StringW(u"c")));
    control->AddLook(look);

    // The test does not call SetSize on the look. The size has to arrive through the control,
    // which passes its own on to the look added above.
    control->SetLayoutRect({0, 0}, {100, 20});
    EXPECT_EQ(look->GetSize(), (PointT<int32_t>{100, 20})) << "laid out for the control's size";
    EXPECT_EQ(look->GetClientRect(), (RectT<int32_t>{4, 0, 92, 20}));
    // The text box is returned as the placement's offsets and fractions, not as pixels: leftAbs is
    // the 7 set above and rightRel the fraction 1.
    const LookTextBox box = look->GetTextBox();
    EXPECT_EQ(box.leftAbs, 7);
    EXPECT_EQ(box.rightRel, 1);
    control->SetText(StringW(u"Label"));
    ASSERT_TRUE(look->GetTextObject());
    EXPECT_EQ(look->GetTextObject()->mText, StringW(u"Label")) << "the control's text reaches its look";
    control->Close();
}

// SetFont reports whether the font changed. The same font again gives false, and so does null
// after null, while another size of the same family or going back to null counts as a change.
TEST(Look, FontChanges)
{
    RCPtr<LLook> look = Laid(
        LookOf(Client(ColorPart(kGrey, {1, 1})), nullptr, Text(WholeBoxCentred(), ColorPart({0, 0, 0, 1}, {1, 1}))), 40,
        20);
    RCPtr<LFont> font = LFont::GetFont(StringW(u"DejaVu Sans"), 9, 0);
    EXPECT_TRUE(look->SetFont(font));
    EXPECT_FALSE(look->SetFont(font));
    EXPECT_TRUE(look->SetFont(LFont::GetFont(StringW(u"DejaVu Sans"), 10, 0)));
    EXPECT_TRUE(look->SetFont(nullptr));
    EXPECT_FALSE(look->SetFont(nullptr));
}

TEST(Look, ColourAtAPoint)
{
    // On the 10 × 10 look the red part covers 0 to 2 and the transparent one 6 to 10 in both
    // directions, and the client part fills 1 to 9. The point (1, 1) therefore lies in both the
    // red and the client part, and the docked part wins. The far edges are exclusive, so (9, 9) is
    // outside the client part and (0, 9) is outside all three.
    RCPtr<LNonClientList> frame =
        LNonClientList::FindOrCreate(Parts({LDockedPart::FindOrCreate(ColorPart(kRed, {2, 2}), Docked(3)),
                                            LDockedPart::FindOrCreate(ColorPart({0, 0, 0, 0}, {4, 4}), Docked(12))}));
    RCPtr<LLook> look = Laid(LookOf(Client(ColorPart(kGrey, {1, 1}), 1, 1, -1, -1), frame), 10, 10);
    EXPECT_EQ(look->GetColorAtPoint({1, 1}), 0xFFFF0000u) << "the docked part";
    // Half intensity is 127.5 of 255, which comes out as 128, or 0x80, in each channel.
    EXPECT_EQ(look->GetColorAtPoint({5, 5}), 0xFF808080u) << "the client part";
    EXPECT_EQ(look->GetColorAtPoint({9, 9}), 0x00FFFFFFu) << "the transparent corner part answers nothing";
    EXPECT_EQ(look->GetColorAtPoint({0, 9}), 0x00FFFFFFu) << "no part";
    // The bitmap part is assigned directly, so this checks the order of the lookup without going
    // through SetBitmap.
    look->mBitmapPart = ColorPart({0, 0, 1, 1}, {1, 1})->GetVisualPart();
    EXPECT_EQ(look->GetColorAtPoint({5, 5}), 0xFF0000FFu) << "the bitmap part before the client part";
}

class LookDrawing : public testing::Test
{
protected:
    void SetUp() override
    {
        // Text is measured through the main renderer, here one with fixed character sizes, while
        // the drawing goes to the recording renderer. The look below is a member and so is built
        // before SetUp runs; tests that need text set it later, when this renderer is in place.
        SetMainRenderer(new TestSupport::Gui::LFixedMetricRenderer);
        RCPtr<LRenderContextInfo> context;
        renderer->InitRenderContextInfo({0, 0, 200, 200}, nullptr, true, context);
        renderer->RenderStart(context);
        // The regions passed to the draw calls are in window pixels, but the recorded rectangles
        // are relative to this corner. A pixel at x = 15 is therefore recorded as 5.
        renderer->PushTranslation({10, 20}); // the control's corner
        // Take hands out the recorded calls and empties the record, so the set-up calls do not
        // show up in a test.
        renderer->Take();
    }
    void TearDown() override { SetMainRenderer(nullptr); }

    // The rectangles are given by their edges (left, top, right, bottom), while the recorded ones
    // are compared as x, y, width and height.
    static RectList Region(std::vector<EdgeRect> rects)
    {
        RectList region;
        for (const EdgeRect& rect : rects)
            region.AddRect(rect);
        return region;
    }

    RCPtr<LRecordingRenderer> renderer{new LRecordingRenderer};
    // In the look's own coordinates the client part covers 5 to 45 by 5 to 35, and the docked part
    // is a strip 50 wide and 5 high along the top. The two do not overlap, so a region can meet
    // one without the other.
    RCPtr<LLook> look = Laid(
        LookOf(Client(ColorPart(kGrey, {1, 1}), 5, 5, -5, -5),
               LNonClientList::FindOrCreate(Parts({LDockedPart::FindOrCreate(ColorPart(kRed, {50, 5}), Docked(3))})),
               Text(WholeBoxCentred(), ColorPart({0, 0, 0, 1}, {1, 1}))),
        50, 40);
};

TEST_F(LookDrawing, AnEmptyRegionDrawsNothing)
{
    RectList empty;
    EXPECT_EQ(look->DrawNonClient(*renderer, empty), 0);
    EXPECT_EQ(look->DrawClient(*renderer, empty), 0);
    // The look has a text object here, though no string was set, so the result is 0. Once the
    // descriptor has no text the result is 1, even for the same empty region; callers can tell the
    // two cases apart.
    EXPECT_EQ(look->DrawLabelText(*renderer, empty, {0, 0}), 0);
    EXPECT_TRUE(renderer->Take().empty());
    look->SetDescriptor(LookOf(Client(ColorPart(kGrey, {1, 1}))), false);
    EXPECT_EQ(look->DrawLabelText(*renderer, empty, {0, 0}), 1) << "no text";
}

TEST_F(LookDrawing, OneClippedDrawPerClipRectangle)
{
    // Two rectangles meeting the client rectangle (15..55, 25..55 in pixels), and one that
    // only touches it along its left edge.
    RectList region = Region({{10, 30, 20, 40}, {40, 45, 70, 50}, {0, 30, 15, 60}});
    look->DrawClient(*renderer, region);
    // Asking for one operation also drops the other recorded calls. That is why the client part is
    // drawn a second time below before its fills are counted.
    std::vector<RenderCall> pushes = renderer->Take("PushClipRect");
    ASSERT_EQ(pushes.size(), 2u);
    std::vector<RectT<double>> clips{pushes[0].Clip, pushes[1].Clip};
    // Sorted by x, so the test does not depend on the order in which the region yields its
    // rectangles.
    std::sort(clips.begin(), clips.end(), [](auto& a, auto& b) { return a.x < b.x; });
    // The first rectangle starts left of the client part, so 10..20 is cut to 15..20; less the
    // corner at (10, 20), this gives x = 5 and width 5. The second is cut on the right from 70 to
    // 55, which gives x = 30 and width 15.
    EXPECT_EQ(clips[0], (RectT<double>{5, 10, 5, 10}));
    EXPECT_EQ(clips[1], (RectT<double>{30, 25, 15, 5}));
    EXPECT_EQ(pushes[0].Rect, (RectT<double>{5, 5, 40, 30})) << "placed at the client rectangle";
    EXPECT_TRUE(pushes[0].Flag) << "relative";

    look->DrawClient(*renderer, region);
    EXPECT_EQ(renderer->Take("FillRect").size(), 2u) << "the client part, once per clip";

    // The docked part along the top (10..60, 20..25): none of the rectangles meets it.
    EXPECT_EQ(look->DrawNonClient(*renderer, region), 0);
    EXPECT_TRUE(renderer->Take().empty());
}

TEST_F(LookDrawing, TheLooksRegionLimitsDrawing)
{
    // The look's region is in its own coordinates, not in window pixels. It ends at y = 3, above
    // the client part that starts at 5, and it cuts the 5 pixel high docked strip to 3.
    look->mRegion.AddRect(EdgeRect{0, 0, 50, 3});
    RectList whole = Region({{0, 0, 200, 200}});
    look->DrawClient(*renderer, whole);
    EXPECT_TRUE(renderer->Take().empty()) << "the region lies over the frame only";
    look->DrawNonClient(*renderer, whole);
    std::vector<RenderCall> pushes = renderer->Take("PushClipRect");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].Clip, (RectT<double>{0, 0, 50, 3}));
}

TEST_F(LookDrawing, TheBitmapPartOverOrInsteadOfTheClientPart)
{
    RectList whole = Region({{0, 0, 200, 200}});
    // By default the bitmap part is an addition: the client part is filled first and the bitmap
    // part over it, so swapping the order would hide the bitmap.
    look->mBitmapPart = ColorPart({0, 0, 1, 1}, {2, 2})->GetVisualPart();
    look->DrawClient(*renderer, whole);
    std::vector<RenderCall> fills = renderer->Take("FillRect");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].Color, kGrey) << "the client part first";
    EXPECT_EQ(fills[1].Color, (ColorRGBA{0, 0, 1, 1}));

    look->mBitmapReplacesClient = true;
    look->DrawClient(*renderer, whole);
    fills = renderer->Take("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].Color, (ColorRGBA{0, 0, 1, 1}));
}

TEST_F(LookDrawing, ABitmapMadeInMemoryIsDrawnAsItsPixels)
{
    // A colorized image part's bitmap, made in memory, handed to the look as a control does
    // with its state images.
    StringW image = WriteImage("white.png", 2, 2, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    RCPtr<LVisualPart> tinted =
        LVisualPartDescriptor::FindOrCreateImagePart({image, {0, 0, 2, 2}}, kResizeStretch, Solid({0, 0, 1, 1}), 1, {})
            ->GetVisualPart();
    RCPtr<LBitmap> bitmap = tinted->GetBitmap();
    // The bitmap has no image name, so it can be identified only by its object and pixels, not by
    // a file.
    ASSERT_TRUE(bitmap && bitmap->GetRootImageName().IsEmpty());
    uint32_t pixel = tinted->GetColorAtPoint(PointT<int32_t>{0, 0});
    // An opaque pixel shows that the part really answered with a colour; a point where nothing
    // answers yields a value with alpha 0.
    ASSERT_EQ(pixel >> 24, 0xFFu);

    ASSERT_EQ(look->SetBitmap(bitmap, kResizeStretch, true), S_OK);
    look->DrawClient(*renderer, Region({{0, 0, 200, 200}}));
    std::vector<RenderCall> calls = renderer->Take();
    auto drawn =
        std::find_if(calls.begin(), calls.end(), [](const RenderCall& c) { return c.Operation == "DrawBitmap"; });
    ASSERT_NE(drawn, calls.end()) << "the bitmap, not a solid block";
    // The recorded object must be the very bitmap handed in. Together with the absence of FillRect
    // this shows that the grey client part was replaced.
    EXPECT_EQ(drawn->Object, bitmap.Get());
    EXPECT_EQ(drawn->Value, kResizeStretch);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const RenderCall& c) { return c.Operation == "FillRect"; }),
              0);
    // The point (20, 20) lies far outside the bitmap's own 2 × 2 pixels, so it is answered only if
    // the lookup stretches the bitmap as drawing does.
    EXPECT_EQ(look->GetColorAtPoint({20, 20}), pixel) << "its pixels answer hit tests";
}

TEST_F(LookDrawing, LabelTextInTheForegroundColour)
{
    look->SetText(StringW(u"Hi"));
    look->SetFont(LFont::GetFont(StringW(u"DejaVu Sans"), 9, 0));
    RectList whole = Region({{0, 0, 200, 200}});
    EXPECT_EQ(look->DrawLabelText(*renderer, whole, {0, 0}), 0);
    std::vector<RenderCall> texts = renderer->Take("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, StringW(u"Hi"));
    EXPECT_EQ(texts[0].Color, (ColorRGBA{0, 0, 0, 1}));
    // Two units of 7 pixels, 14 high, centred in the 50 × 40 box.
    EXPECT_EQ(texts[0].Point, (PointT<double>{18, 13}));
    // Point is the text's place within the look, (50 - 14) / 2 = 18 and (40 - 14) / 2 = 13. The
    // translation pushed in SetUp is recorded separately as Origin.
    EXPECT_EQ(texts[0].Origin, (PointT<double>{10, 20}));

    // A gradient foreground paints in its colour at the top-left pixel, and raises nothing.
    RCPtr<LColorizer> gradient =
        LColorizer::FindOrCreate({0, 1, 0, 1}, LColorizer::LinearGradient, {0, 0, 1, 1}, 0, 0, 1, 0);
    // A fresh descriptor on the same base changes nothing but the text part. SetText is not called
    // again, so the look has to carry its string over to the new descriptor for DrawText to
    // appear.
    RCPtr<LLookDescriptor> descriptor = LLookDescriptor::Create(look->mDescriptor->mBase);
    descriptor->mTextDescriptor =
        Text(WholeBoxCentred(), LVisualPartDescriptor::FindOrCreateColorPart(gradient, {1000, 1}, 0, 1, {}));
    look->SetDescriptor(descriptor, false);
    look->DrawLabelText(*renderer, whole, {0, 0});
    texts = renderer->Take("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    // The gradient starts at pure green, so full green is what the first pixel must give; the
    // other channels are not compared.
    EXPECT_EQ(texts[0].Color.green, 1.0f);

    // So does an image foreground: its top-left pixel's colour.
    StringW image = WriteImage("ink.png", 2, 2,
                               [](uint32_t x, uint32_t y) { return x == 0 && y == 0 ? 0xFF3366CCu : 0xFF000000u; });
    descriptor = LLookDescriptor::Create(look->mDescriptor->mBase);
    descriptor->mTextDescriptor =
        Text(WholeBoxCentred(), LVisualPartDescriptor::FindOrCreateImagePart({image, {}}, 0, nullptr, 1, {}));
    look->SetDescriptor(descriptor, false);
    look->DrawLabelText(*renderer, whole, {0, 0});
    texts = renderer->Take("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    // Just the pixel at (0, 0) has this colour and the other three are black, so an average or
    // another pixel would give a different result.
    EXPECT_EQ(texts[0].Color, ColorRGBA::FromARGB(0xFF3366CCu));

    // Outside the repaint region: nothing.
    look->DrawLabelText(*renderer, Region({{100, 100, 110, 110}}), {0, 0});
    EXPECT_TRUE(renderer->Take().empty());
}
}
