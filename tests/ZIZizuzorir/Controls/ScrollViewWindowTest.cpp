// A scroll view of a small JSON skin created through the factory into a window on an Xvfb of
// the test's own: real input (XTest), a wheel step and a drag of its thumb, moves the content,
// and a screenshot shows solid blocks of the content and the thumb where the offset puts them.
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"

#include <optional>

namespace
{
using namespace ScrollingTests;
using namespace TestSupport::Gui;

// What the skin "Main" of the fixture describes: a view of 120 by 100 whose content, 80 by 400,
// has a red block 50 pixels down and a green one 150 pixels down, each 20 high, and a vertical
// bar 16 wide.
constexpr int kWidth = 120, kHeight = 100;
constexpr uint32_t kContent = 0xFF0000FFu, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kChannel = 0xFF404040u,
                   kThumb = 0xFFFFFFFFu;
constexpr double kRedTop = 50, kGreenTop = 150, kBlockHeight = 20;

class ScrollViewWindowTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app.emplace();
        ASSERT_EQ(app->factory->LoadApplicationDescriptor(
                      StringW(TestSupport::SourcePath("tests/ZIZizuzorir/Controls/ScrollViewFixture").c_str()), 9),
                  S_OK);
        window =
            TestWindow::Create({200, 150, 200 + kWidth, 150 + kHeight}, u"scrolling", WS_POPUP | WS_VISIBLE, nullptr);
        ASSERT_TRUE(window);
        SetMainRenderer(window->GetRootWindow()->GetRenderer());
        view = RCPtr<LScrollView>::Downcast(app->CreateControl(u"view", window->GetRootWindow()));
        ASSERT_TRUE(view);
        window->SetRootControl(view);
        PumpMessages();
    }

    void TearDown() override
    {
        if (window)
            window->DestroyWindow();
        PumpMessages();
        SetMainRenderer(nullptr);
        app->top->ReleaseInternalReferences();
    }

    // The block's rows in the window at the offset, a pixel in from each edge.
    static RECT BlockAt(double top, double offset)
    {
        int y = int(top - offset);
        return {1, y + 1, 79, y + int(kBlockHeight) - 1};
    }

    std::optional<ControlsApplication> app;
    TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LScrollView> view;
};

TEST_F(ScrollViewWindowTest, AWheelStepAndAThumbDragMoveTheContent)
{
    const RCPtr<LScrollbar>& bar = view->GetVerticalBar();
    ASSERT_TRUE(bar && view->IsScrollBarShown(1));
    Image shot = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(RegionIsColor(shot, BlockAt(kRedTop, 0), kRed));
    // The thumb: a quarter of the channel, at its start.
    EXPECT_EQ(bar->GetThumbLength(), 25);
    EXPECT_TRUE(RegionIsColor(shot, {kWidth - 15, 1, kWidth - 1, 24}, kThumb));
    EXPECT_TRUE(RegionIsColor(shot, {kWidth - 15, 26, kWidth - 1, kHeight - 1}, kChannel));

    // Real wheel notches: one away from the user at the start moves nothing, one towards the
    // user moves the content a tenth of what is shown, 10 pixels, towards its end.
    ControlInput input(window->m_hWnd, view, InputRoute::XTest);
    ASSERT_TRUE(input.Wheel("", 1));
    EXPECT_EQ(view->GetScrollOffset().y, 0);
    ASSERT_TRUE(input.Wheel("", -1));
    PumpMessages();
    EXPECT_EQ(view->GetScrollOffset().y, 10);
    shot = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(RegionIsColor(shot, BlockAt(kRedTop, 10), kRed));
    EXPECT_TRUE(RegionIsColor(shot, {1, 1, 79, int(kRedTop) - 11}, kContent));

    // Grab the thumb 5 pixels into it and move the pointer 30 pixels down: the thumb travels 75
    // pixels for the 300 hidden ones.
    const RCPtr<LControl>& thumb = bar->GetThumb();
    ASSERT_EQ(input.Find("vBar/channel/thumb"), thumb);
    ASSERT_EQ(thumb->GetRect().y, 3);
    ASSERT_TRUE(input.Press("vBar/channel/thumb", 1, {8, 5}));
    ASSERT_TRUE(input.Move("vBar/channel", {8, 35}));
    ASSERT_TRUE(input.Release("vBar/channel", 1, {8, 38}));
    PumpMessages();
    double offset = RoundToPixel(33.0 / 75 * 300);
    EXPECT_EQ(view->GetScrollOffset().y, offset);
    shot = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(RegionIsColor(shot, BlockAt(kGreenTop, offset), kGreen));
    EXPECT_TRUE(RegionIsColor(shot, {kWidth - 15, 34, kWidth - 1, 57}, kThumb));
}
}
