// The hand-built control tree as the root control of a window on an Xvfb of its own: the
// screenshot is the tree's offscreen image, one child's invalidation repaints only its
// rectangle, and real clicks reach the control under the pointer.
#include "tests/ZIZizuzorir/ControlBase/ControlScene.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestApplication.h"

#include "Platform/Gui/Activation.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/WindowGeometry.h"
#include "tests/support/BuildPaths.h"

#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace TestSupport::Gui;
using ControlTest::kSceneHeight;
using ControlTest::kSceneWidth;
using ControlTest::ProbeControl;

// The top control, which can paint its whole area in another colour without asking to be
// repainted: what a pass that drew more than it was asked to would show.
class BackdropControl : public ProbeControl
{
public:
    BackdropControl() : ProbeControl(nullptr, u"top") {}
    int32_t DrawContent(const RCPtr<VX::LRenderer>& renderer) override
    {
        if (backdrop)
            renderer->FillRect({0, 0, int32_t(GetRect().width), int32_t(GetRect().height)},
                               VX::ColorRGBA::FromARGB(backdrop), false);
        return 0;
    }
    uint32_t backdrop = 0;
};

class RootWindowScene : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new TestApplication;
        app->Start();
        window = TestWindow::Create({200, 150, 200 + kSceneWidth, 150 + kSceneHeight}, u"scene", WS_POPUP | WS_VISIBLE,
                                    nullptr);
        ASSERT_TRUE(window);
        scene.emplace(window->GetRootWindow()->GetRenderer(), /*surface*/ true, top);
        window->SetRootControl(scene->top);
        PumpMessages();
    }

    void TearDown() override
    {
        if (window)
            window->DestroyWindow();
        PumpMessages();
    }

    // The log of every control of the tree that heard something, emptied.
    std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        Collect(scene->top, heard);
        return heard;
    }

    static void Collect(const RCPtr<VX::LControl>& control, std::vector<std::string>& heard)
    {
        if (auto* probe = dynamic_cast<ProbeControl*>(control.Get()))
        {
            for (std::string& line : probe->log)
                if (line.find(" idle") == std::string::npos)
                    heard.push_back(line);
            probe->log.clear();
        }
        for (uint32_t i = 0; i < control->GetChildren().GetCount(); ++i)
            Collect(control->GetChildren().GetAt(i), heard);
    }

    // A real click of the left button at the window point.
    void ClickAt(int x, int y)
    {
        POINT at{x, y};
        ::ClientToScreen(window->m_hWnd, &at);
        ASSERT_TRUE(Platform::MovePointer(at.x, at.y));
        ASSERT_TRUE(Platform::ClickButton(1));
        PumpMessages();
    }

    RCPtr<TestApplication> app;
    TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<BackdropControl> top{new BackdropControl};
    std::optional<ControlTest::SceneTree> scene;
};

TEST_F(RootWindowScene, TheScreenshotIsTheTreesOffscreenImage)
{
    Image shot = CaptureWindow(window->m_hWnd);
    Image golden = GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/control-tree.png"), shot);
    EXPECT_TRUE(ImagesEqual(shot, golden));
    // The unclipped child lies above the later sibling it overhangs.
    EXPECT_EQ(shot.At(72, 33), 0xFF0000C0u);
}

TEST_F(RootWindowScene, InvalidatingOneChildRepaintsOnlyItsRectangle)
{
    Image before = CaptureWindow(window->m_hWnd);
    top->backdrop = 0xFF000000u; // seen wherever the top control is drawn again
    RCPtr<VX::LControl> green = scene->top->GetChildControl(u"green");
    ControlTest::AddSolidLook(green, 0x0000FF, /*shown*/ false);
    green->SetLookIndex(1); // invalidates the control
    PumpMessages();

    Image expected = before;
    expected.Fill({30, 20, 60, 40}, 0xFF0000FFu);
    expected.Fill({40, 28, 60, 38}, 0xFF0000C0u); // the unclipped child stays above it
    EXPECT_TRUE(ImagesEqual(CaptureWindow(window->m_hWnd), expected));
}

// The top control has no parent to stand out of: a layout that says unclipped still draws it,
// its children and all, in the window's clipped pass.
TEST_F(RootWindowScene, ATopControlWhoseLayoutSaysUnclippedIsDrawnAsClipped)
{
    top->SetClipToParent(false);
    RCPtr<VX::LControl> green = scene->top->GetChildControl(u"green");
    ControlTest::AddSolidLook(green, 0x0000FF, /*shown*/ false);
    green->SetLookIndex(1);
    window->GetRootWindow()->InvalidateAll();
    PumpMessages();

    Image shot = CaptureWindow(window->m_hWnd);
    Image expected = GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/control-tree.png"), shot);
    expected.Fill({30, 20, 60, 40}, 0xFF0000FFu);
    expected.Fill({40, 28, 60, 38}, 0xFF0000C0u); // the unclipped child stays above it
    EXPECT_TRUE(ImagesEqual(shot, expected));
}

TEST_F(RootWindowScene, ClicksReachTheControlUnderThePointer)
{
    struct Case
    {
        int x, y;
        std::string heard;
    } cases[] = {
        {15, 15, "red down at 5,5"},       {45, 24, "green down at 15,4"}, // above red, by its z order
        {72, 33, "overhang down at 32,5"},                                 // outside its parent, above yellow
        {80, 45, "yellow down at 25,15"},  {5, 5, "top down at 5,5"},
    };
    for (const Case& c : cases)
    {
        ClickAt(c.x, c.y);
        EXPECT_EQ(GetActiveWindow(), window->m_hWnd);
        EXPECT_EQ(Heard(), std::vector<std::string>{c.heard}) << c.x << "," << c.y;
    }
}
}
