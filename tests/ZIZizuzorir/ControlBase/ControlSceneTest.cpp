// A hand-built tree of controls with solid-colour looks and no text (a panel, children with z
// orders, an unclipped child overhanging its parent, a scroll view drawing through an
// offscreen surface) drawn into an offscreen context of the GDI+ renderer: compared with its
// golden image, scrolled with and without the surface, and invalidated one child at a time.
#include "tests/ZIZizuzorir/ControlBase/ControlScene.h"
#include "tests/ZIZizuzorir/Renderer/RendererTestSupport.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ImageComparison.h"

#include <gtest/gtest.h>

using namespace ControlTest;
using TestSupport::Gui::Image;
using VX::RectT;

namespace
{
constexpr int32_t kWidth = kSceneWidth, kHeight = kSceneHeight;

// The top control in its window before the tree is built under it: a control without parent
// is laid out in its window.
struct ShownTop
{
    RCPtr<VX::LRenderer> gdi{new VX::LGDIRenderer()};
    RCPtr<ProbeControl> shownTop = MakeControl(nullptr, u"top");
    RCPtr<StandInWindow> window = Show(shownTop, kWidth, kHeight, gdi);
};

struct ControlScene : ShownTop, SceneTree
{
    // With `surface` the scroll view draws its content through an offscreen surface.
    explicit ControlScene(bool surface) : SceneTree(gdi, surface, shownTop)
    {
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

    RCPtr<VX::LRenderContextInfo> context;
};
}

TEST(ControlScene, TheTreeMatchesItsGoldenImage)
{
    ControlScene scene(/*surface*/ true);
    Image shot = scene.Paint();
    Image golden =
        TestSupport::Gui::GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/control-tree.png"), shot);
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
