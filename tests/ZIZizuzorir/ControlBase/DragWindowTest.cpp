// Dragging through real input: a window on an Xvfb of its own holds a test tree, XTest moves
// the pointer and presses the button, and the virtual clock drives the idle passes. A splitter
// resizes its sibling and scrolls its parent near the edge.
#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Activation.h"
#include "tests/ZIZizuzorir/ControlBase/ControlScene.h"
#include "tests/ZIZizuzorir/ControlBase/MotionTestSupport.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/TestApplication.h"

#include <optional>

namespace
{
using namespace TestSupport::Gui;
using ControlTest::MotionControl;
using VX::PointT;
using VX::RectT;

constexpr int32_t kWidth = 300, kHeight = 200;
constexpr uint32_t kGrey = 0xFF808080u, kRed = 0xFFC00000u, kBlue = 0xFF0000C0u;

// A splitter: while dragged, the control before it takes the width up to it.
class Splitter : public MotionControl
{
public:
    Splitter(const RCPtr<VX::LControl>& parent, const RCPtr<VX::LControl>& before)
        : MotionControl(parent, u"splitter"), mBefore(before)
    {
        dragMode = 3;
        dragFlags = 1;
    }
    void OnDragUpdated(const RCPtr<VX::LPointWithModifiersParam>&) override
    {
        VX::LayoutPosition position;
        VX::LayoutSize size;
        mBefore->GetPlacement(0, position, size);
        size.absOffset = GetRect().x - mBefore->GetRect().x;
        mBefore->SetPlacement(0, position, size);
    }

private:
    RCPtr<VX::LControl> mBefore;
};

class DragWindow : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new ControlTest::NamedCursorApplication;
        app->Start();
        window = TestWindow::Create({200, 150, 200 + kWidth, 150 + kHeight}, u"drag", WS_POPUP | WS_VISIBLE, nullptr);
        ASSERT_TRUE(window);
        top = new MotionControl(nullptr, u"top");
        window->SetRootControl(top);
        ControlTest::LayOut(top, {0, 0, kWidth, kHeight});
        top->SetCreated();
        ControlTest::AddSolidLook(top, 0x808080);
        input.emplace(window->m_hWnd, top, InputRoute::XTest);
        ::SetActiveWindow(window->m_hWnd); // input reaches an active window only
        PumpMessages();
        ASSERT_EQ(::GetActiveWindow(), window->m_hWnd);
    }

    void TearDown() override
    {
        if (window)
            window->DestroyWindow();
        PumpMessages();
    }

    // A created child of the colour at the rectangle.
    template <class T = MotionControl, class... Args>
    RCPtr<T> Add(RectT<double> rect, uint32_t rgb, Args&&... args)
    {
        RCPtr<T> control(new T(std::forward<Args>(args)...));
        ControlTest::LayOut(control, rect);
        ControlTest::AddSolidLook(control, rgb);
        control->SetCreated();
        return control;
    }

    // Moves the clock on and runs the idle pass the window's loop runs, then paints.
    void Step(uint32_t milliseconds)
    {
        Platform::AdvanceVirtualTime(milliseconds);
        app->ProcessIdle(true);
        PumpMessages();
    }

    // Whether every pixel of the window's rectangle (left, top, right, bottom) has the colour.
    static bool AllOf(const Image& shot, RECT area, uint32_t color)
    {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (shot.At(x, y) != color)
                    return false;
        return true;
    }

    RCPtr<ControlTest::NamedCursorApplication> app;
    TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<MotionControl> top;
    std::optional<ControlInput> input;
};

TEST_F(DragWindow, ASplitterResizesItsSiblingAndScrollsItsParentNearTheEdge)
{
    RCPtr<MotionControl> left = Add({0, 0, 100, kHeight}, 0xC00000, top, u"left");
    RCPtr<Splitter> splitter = Add<Splitter>({100, 0, 10, kHeight}, 0x0000C0, top, left);
    PumpMessages();
    ASSERT_TRUE(input->Press("", 1, {105, 100}));
    ASSERT_TRUE(input->Move("", {110, 100})); // past the drag threshold: the drag starts
    EXPECT_EQ(splitter->GetConditions() & VX::kLeftDragging, VX::kLeftDragging);
    EXPECT_EQ(splitter->GetRect().x, 105);
    EXPECT_EQ(left->GetRect().width, 105);
    EXPECT_FALSE(top->IsSmoothScrolling(0));

    // 15 into the band along the right edge: 240 units per second.
    ASSERT_TRUE(input->Move("", {285, 100}));
    EXPECT_EQ(splitter->GetRect().x, 280);
    ASSERT_TRUE(top->IsSmoothScrolling(0));
    EXPECT_EQ(top->GetSmoothScrollSpeed(0), 240);
    for (int step = 1; step <= 5; ++step)
    {
        Step(100);
        EXPECT_EQ(top->GetScrollOffset().x, 24 * step);
        EXPECT_EQ(splitter->GetRect().x, 280 + 24 * step) << "it keeps to the pointer";
    }
    EXPECT_EQ(left->GetRect().width, 400);
    Image shot = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(AllOf(shot, {0, 0, 280, kHeight}, kRed)) << "the sibling reaches the splitter";
    EXPECT_TRUE(AllOf(shot, {280, 0, 290, kHeight}, kBlue));
    EXPECT_TRUE(AllOf(shot, {290, 0, kWidth, kHeight}, kGrey));

    ASSERT_TRUE(input->Release("", 1, {285, 100}));
    EXPECT_FALSE(top->IsSmoothScrolling(0)) << "the drag's end stops the scroll";
    Step(500);
    EXPECT_EQ(top->GetScrollOffset().x, 120);
    EXPECT_EQ(top->GetIdleRequestCount(), 0);
}
}
