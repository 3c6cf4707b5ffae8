// A hand-built tree of controls with solid-colour looks and no text (a panel, children with z
// orders, an unclipped child overhanging its parent, a scroll view drawing through an
// offscreen surface) drawn into an offscreen context of the GDI+ renderer: compared with its
// golden image, scrolled with and without the surface, and invalidated one child at a time.
#include "ZIZizuzorir/ControlBase/Look.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"
#include "tests/support/Gui/ImageComparison.h"

#include <gtest/gtest.h>

using namespace ControlTest;
using TestSupport::Gui::Image;
using VX::ColorRGBA;
using VX::RectT;

namespace
{
constexpr int32_t kWidth = 120, kHeight = 100;

RCPtr<ProbeControl> Colored(RCPtr<ProbeControl> control, uint32_t rgb, RectT<double> rect, int32_t zOrder = 0,
                            bool clip = true)
{
    ColorRGBA color = ColorRGBA::FromARGB(0xFF000000u | rgb);
    control->AddLook(
        VX::LLook::Create(SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart(color, {1, 1}))), false));
    control->SetLookWeight(0, 1.0f, false);
    LayOut(control, rect);
    control->GetLayout()->mZOrder = zOrder;
    control->SetClipToParent(clip);
    if (control->GetParent())
        control->GetParent()->GetChildren().MarkChanged();
    return control;
}

RCPtr<ProbeControl> Colored(const RCPtr<VX::LControl>& parent, const VX::StringW& name, uint32_t rgb,
                            RectT<double> rect, int32_t zOrder = 0, bool clip = true)
{
    return Colored(MakeControl(parent, name), rgb, rect, zOrder, clip);
}

struct ControlScene
{
    // With `surface` the scroll view draws its content through an offscreen surface.
    explicit ControlScene(bool surface)
    {
        window = Show(top, kWidth, kHeight, renderer);
        Colored(top, 0x808080, {0, 0, kWidth, kHeight});
        RCPtr<ProbeControl> red = Colored(top, u"red", 0xC00000, {10, 10, 40, 30});
        Colored(top, u"green", 0x00A000, {30, 20, 30, 20}, 2);
        Colored(top, u"yellow", 0xE0E000, {55, 30, 30, 20}, 1);
        overhang = Colored(red, u"overhang", 0x0000C0, {30, 18, 35, 10}, 0, /*clip*/ false);
        view = new SurfaceView(top, u"view");
        Colored(view, 0x202020, {10, 55, 100, 35});
        Colored(view, u"stripe", 0xC000C0, {5, 0, 20, 80});
        Colored(view, u"band", 0x00C0C0, {0, 30, 100, 10});
        Colored(view, u"dot", 0xFFFFFF, {60, 12, 10, 10});
        if (surface)
            view->UseSurface(renderer, {1000, 1000});
        renderer->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, false, context);
    }
    ~ControlScene() { top->ReleaseInternalReferences(); }

    Image Paint()
    {
        PaintTree(renderer, context, top, RegionOf({0, 0, kWidth, kHeight}));
        auto* gdi = dynamic_cast<VX::LGDIRenderContextInfo*>(context.Get());
        Image image = Image::Filled(kWidth, kHeight, 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image.At(x, y) = RendererTests::SurfacePixel(*gdi->mFrontSurface, x, y);
        return image;
    }

    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<VX::LRenderer> renderer{new VX::LGDIRenderer()};
    RCPtr<VX::LRenderContextInfo> context;
    RCPtr<StandInWindow> window;
    RCPtr<ProbeControl> overhang;
    RCPtr<SurfaceView> view;
};
}

TEST(ControlScene, TheTreeMatchesItsGoldenImage)
{
    ControlScene scene(/*surface*/ true);
    Image shot = scene.Paint();
    Image golden = TestSupport::Gui::GoldenImage(TOLVAR_GOLDEN_IMAGES "/control-tree.png", shot);
    EXPECT_TRUE(TestSupport::Gui::ImagesEqual(shot, golden));
    // The unclipped child lies above the later sibling it overhangs.
    EXPECT_EQ(shot.At(72, 33), 0xFF0000C0u);
    EXPECT_EQ(shot.At(80, 45), 0xFFE0E000u);
}

TEST(ControlScene, AScrolledSurfaceShowsWhatDrawingWithoutOneShows)
{
    ControlScene withSurface(true), without(false);
    withSurface.Paint();
    without.Paint();
    withSurface.view->SetScrollOffset({0, 10});
    without.view->SetScrollOffset({0, 10});
    Image scrolled = withSurface.Paint();
    EXPECT_TRUE(TestSupport::Gui::ImagesEqual(scrolled, without.Paint()));
    EXPECT_TRUE(withSurface.view->GetSurfacePending().IsEmpty());
}

TEST(ControlScene, InvalidatingOneChildRecordsOnlyItsRectangle)
{
    ControlScene scene(true);
    scene.Paint();
    scene.window->Take();
    scene.top->GetChildControl(u"green")->InvalidateAll();
    EXPECT_EQ(scene.window->Take(), (std::vector<RectT<int32_t>>{{30, 20, 30, 20}}));
    scene.overhang->InvalidateAll(); // not cut by its parent
    EXPECT_EQ(scene.window->Take(), (std::vector<RectT<int32_t>>{{40, 28, 35, 10}}));
}
