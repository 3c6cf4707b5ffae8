// The main window's frame from its root control's limits, and a window kept on the screen.
#include "ZIZizuzorir/Application/WindowFrames.h"

#include "Platform/Gui/WindowCreation.h"
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"

#include <gtest/gtest.h>

namespace
{
using Rect = VX::RectT<int32_t>;

// A limit is either a plain offset or, when named, one that follows the reference "Children". The
// same offset 0 therefore means different things in the two forms, as the style cases below show.
VX::LayoutLimit Limit(double absolute, bool named = false)
{
    VX::LayoutLimit limit;
    limit.absOffset = absolute;
    limit.named = named;
    if (named)
        limit.referenceName = u"Children";
    return limit;
}

VX::RCPtr<VX::LLayoutDescriptor> Layout(VX::LayoutLimit minX, VX::LayoutLimit minY, VX::LayoutLimit maxX,
                                        VX::LayoutLimit maxY)
{
    VX::RCPtr<VX::LLayoutDescriptor> layout(new VX::LLayoutDescriptor);
    // Axis 0 is horizontal and axis 1 is vertical.
    layout->mAxes[0].minimum = minX;
    layout->mAxes[1].minimum = minY;
    layout->mAxes[0].maximum = maxX;
    layout->mAxes[1].maximum = maxY;
    return layout;
}

TEST(WindowFrames, TheMainWindowsFrameFollowsItsRootControlsLimits)
{
    constexpr DWORD kFixed = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    struct Case
    {
        const char* name;
        VX::RCPtr<VX::LLayoutDescriptor> layout;
        DWORD style;
    };
    // An unnamed 0 stands for no limit, while a named 0 follows the children and fixes the size. A
    // maximum in use takes away the maximize box, and the thick frame goes only when both axes are
    // fixed: with width 324 to 324 but height 200 to 400 the window can still be sized.
    const Case cases[] = {
        {"equal minimum and maximum", Layout(Limit(324), Limit(200), Limit(324), Limit(200)), kFixed},
        {"all limits follow children", Layout(Limit(0, true), Limit(0, true), Limit(0, true), Limit(0, true)), kFixed},
        {"no limits", Layout(Limit(0), Limit(0), Limit(0), Limit(0)), kFixed | WS_THICKFRAME | WS_MAXIMIZEBOX},
        {"a minimum only", Layout(Limit(100), Limit(100), Limit(0), Limit(0)), kFixed | WS_THICKFRAME | WS_MAXIMIZEBOX},
        {"a maximum", Layout(Limit(100), Limit(100), Limit(800), Limit(600)), kFixed | WS_THICKFRAME},
        {"different heights", Layout(Limit(324), Limit(200), Limit(324), Limit(400)), kFixed | WS_THICKFRAME},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(VX::MainWindowStyle(*c.layout), c.style) << c.name;
        // Ties the two functions together: a fixed size must be reported exactly where the plain
        // frame is chosen.
        EXPECT_EQ(VX::IsFixedSize(*c.layout), c.style == kFixed) << c.name;
    }
}

TEST(WindowFrames, AWindowIsKeptOnTheScreenWithItsSize)
{
    struct Case
    {
        const char* name;
        Rect window, area, expected;
    };
    // Rectangles are x, y, width, height. For the window at 1500, 900 the right and bottom edges
    // decide: 0 + 1024 - 300 = 724 and 0 + 768 - 200 = 568. For the one larger than the screen the
    // same sum gives 1024 - 1200 = -176, but the area's left and top edges win, so it starts at 0,
    // 0. An area may begin at a negative x, as in the last case.
    const Case cases[] = {
        {"inside", {10, 20, 300, 200}, {0, 0, 1024, 768}, {10, 20, 300, 200}},
        {"on a monitor no longer there", {1500, 900, 300, 200}, {0, 0, 1024, 768}, {724, 568, 300, 200}},
        {"left of and above the screen", {-400, -50, 300, 200}, {0, 0, 1024, 768}, {0, 0, 300, 200}},
        {"larger than the screen", {100, 100, 1200, 900}, {0, 0, 1024, 768}, {0, 0, 1200, 900}},
        {"a screen left of the primary one", {-1500, 10, 300, 200}, {-1280, 0, 2304, 1024}, {-1280, 10, 300, 200}},
    };
    for (const Case& c : cases)
    {
        // KeepInside changes its argument, so it gets a copy and the case stays as written.
        Rect window = c.window;
        VX::KeepInside(window, c.area);
        EXPECT_EQ(window.x, c.expected.x) << c.name;
        EXPECT_EQ(window.y, c.expected.y) << c.name;
        EXPECT_EQ(window.width, c.expected.width) << c.name;
        EXPECT_EQ(window.height, c.expected.height) << c.name;
    }
}
}
