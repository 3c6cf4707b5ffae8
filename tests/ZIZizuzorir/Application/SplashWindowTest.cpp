// The splash screen on an Xvfb of its own: its thread, window and progress bar, driven from the
// test's thread on the virtual clock, with the screen read back from the X server.
#include "ZIZizuzorir/Application/SplashWindow.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/ProgressBar.h"
#include "Platform/Gui/SystemMetrics.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/WindowGeometry.h"
#include "tests/support/Eventually.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/TestRoot.h"

#include <algorithm>
#include <thread>

namespace
{
using namespace TestSupport::Gui;
using VX::RCPtr;

constexpr int kImageWidth = 200, kImageHeight = 120;

// Opaque pixels of many colours, with a translucent block in the top-left corner.
Image SplashImage()
{
    Image image = Image::Filled(kImageWidth, kImageHeight, 0);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
            image.At(x, y) = 0xFF000000u | static_cast<uint32_t>(x << 16) | static_cast<uint32_t>((y * 2) << 8) |
                             static_cast<uint32_t>((x + y) & 0xFF);
    image.Fill({0, 0, 20, 20}, 0x80FF4020);
    return image;
}

RCPtr<VX::LBitmap> LoadImage(const Image& image)
{
    std::string path = TestSupport::MachineRoot() + "/splash.png";
    EXPECT_TRUE(SavePng(image, path));
    return VX::LBitmap::FindOrLoad(VX::StringW(path.c_str()));
}

// Left, top, right, bottom.
std::vector<LONG> RectOf(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

std::vector<LONG> Corners(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

Image Screen(const RECT& area)
{
    Image image;
    image.Width = area.right - area.left;
    image.Height = area.bottom - area.top;
    EXPECT_TRUE(Platform::ReadScreenPixels(area, image.Pixels));
    return image;
}

Platform::ProgressBarState StateOf(HWND bar)
{
    Platform::ProgressBarState state;
    EXPECT_TRUE(Platform::ReadProgressBar(bar, state));
    return state;
}

class SplashWindowTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Platform::CaptureDebugOutput(true);
    }
    void TearDown() override { Platform::CaptureDebugOutput(false); }
};

TEST_F(SplashWindowTest, ShowsItsImageCentredWithTheProgressBelowAndStopsCleanly)
{
    Image image = SplashImage();
    VX::LSplashWindow splash;
    splash.SetImage(LoadImage(image));
    splash.SetImage(VX::LBitmap::CreateFilledBitmap({50, 50}, VX::ColorRGBA::FromARGB(0xFF0000FF))); // kept the first
    splash.Start();
    DWORD thread = splash.GetThreadId();
    ASSERT_NE(thread, 0u);
    splash.Start(); // runs already
    EXPECT_EQ(splash.GetThreadId(), thread);

    HWND window = FindWindowW(u"SplashWnd", nullptr);
    ASSERT_NE(window, nullptr);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    LONG left = work.left + (work.right - work.left - kImageWidth) / 2;
    LONG top = work.top + (work.bottom - work.top - kImageHeight) / 2;
    RECT expected{left, top, left + kImageWidth, top + kImageHeight};
    EXPECT_EQ(RectOf(window), Corners(expected));

    // The first progress message makes the bar: 1/25 of the image in from either side, 16
    // pixels high, its bottom 4 pixels above the image's.
    splash.SetProgress(40);
    HWND bar = Platform::WaitForProgressBarMoves(nullptr, 1);
    ASSERT_NE(bar, nullptr);
    RECT barRect{left + 8, top + kImageHeight - 20, left + kImageWidth - 8, top + kImageHeight - 4};
    EXPECT_EQ(RectOf(bar), Corners(barRect));
    Platform::ProgressBarState state = StateOf(bar);
    EXPECT_EQ(state.Low, 0);
    EXPECT_EQ(state.High, 100);
    EXPECT_EQ(state.Position, 40);

    // The image, 1:1, where the bar does not cover it: opaque pixels as they are, translucent
    // ones as the X server shows them without a compositing manager, blended over black.
    Image shown;
    RECT aboveBar{left, top, left + kImageWidth, top + kImageHeight - 20};
    Image want = image;
    want.Height = kImageHeight - 20;
    want.Pixels.resize(static_cast<size_t>(want.Width) * want.Height);
    want.Fill({0, 0, 20, 20}, 0xFF802010);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        shown = Screen(aboveBar);
        return shown.Pixels == want.Pixels;
    })) << "first differing pixel at "
        << (std::mismatch(shown.Pixels.begin(), shown.Pixels.end(), want.Pixels.begin()).first - shown.Pixels.begin());

    // The bar filled to 40 % of its 184 pixels.
    EXPECT_TRUE(TestSupport::Eventually([&] {
        Image drawn = Screen(barRect);
        uint32_t filled = drawn.At(0, 8), empty = drawn.At(drawn.Width - 1, 8);
        return filled != empty && drawn.At(72, 8) == filled && drawn.At(73, 8) == empty;
    }));

    splash.Stop();
    EXPECT_EQ(splash.GetThreadId(), 0u);
    EXPECT_EQ(FindWindowW(u"SplashWnd", nullptr), nullptr);
    EXPECT_FALSE(Platform::ReadProgressBar(bar, state));
    splash.SetProgress(50); // no thread: lost
    splash.Stop();
    EXPECT_EQ(Platform::TakeDebugOutput(), "");
}

TEST_F(SplashWindowTest, AnimationsStepFourTimesASecondOnTheVirtualClock)
{
    VX::LSplashWindow splash;
    splash.SetImage(LoadImage(SplashImage()));
    splash.Start();
    struct Case
    {
        uint16_t start;
        int end;
        int seconds;
        int step;
        int steps;
    };
    const Case cases[] = {
        {0, 100, 8, 3, 32}, // ends at 96
        {20, 10, 1, -2, 4},
        {0, 8, 0, 2, 4}, // a duration of 0 counts as 1 second
        {50, 50, 2, 0, 8},
    };
    HWND bar = nullptr;
    unsigned moves = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        splash.AnimateProgress(c.start, c.end, c.seconds);
        // The first message makes the bar; later ones use it.
        HWND moved = Platform::WaitForProgressBarMoves(bar, ++moves);
        ASSERT_NE(moved, nullptr);
        if (!bar)
            bar = moved;
        Platform::WaitForVirtualTimeWaiters(1); // the animation's timer runs
        EXPECT_EQ(moved, bar);
        Platform::ProgressBarState state = StateOf(bar);
        EXPECT_EQ(state.Position, c.start);
        EXPECT_EQ(state.Step, c.step);
        EXPECT_EQ(state.Moves, moves);
        for (int i = 1; i <= c.steps; ++i)
        {
            // The clock moves only once the thread waits for its timer's next time.
            Platform::WaitForVirtualTimeWaiters(1);
            Platform::AdvanceVirtualTime(250);
            ASSERT_EQ(Platform::WaitForProgressBarMoves(bar, ++moves), bar);
            EXPECT_EQ(StateOf(bar).Position, c.start + i * c.step);
        }
        // The timer has stopped: the splash thread waits without a time-out.
        Platform::WaitForVirtualTimeWaitersAtMost(0);
        Platform::AdvanceVirtualTime(1000);
    }
    splash.SetProgress(100);
    ASSERT_EQ(Platform::WaitForProgressBarMoves(bar, ++moves), bar);
    EXPECT_EQ(StateOf(bar).Position, 100);
    EXPECT_EQ(StateOf(bar).Moves, moves);
    splash.Stop();
}

TEST_F(SplashWindowTest, SettingTheProgressStopsAnAnimation)
{
    VX::LSplashWindow splash;
    splash.SetImage(LoadImage(SplashImage()));
    splash.Start();
    splash.AnimateProgress(20, 10, 1);
    HWND bar = Platform::WaitForProgressBarMoves(nullptr, 1);
    ASSERT_NE(bar, nullptr);
    Platform::WaitForVirtualTimeWaiters(1);
    Platform::AdvanceVirtualTime(250);
    ASSERT_EQ(Platform::WaitForProgressBarMoves(bar, 2), bar);
    EXPECT_EQ(StateOf(bar).Position, 18);

    splash.SetProgress(70);
    ASSERT_EQ(Platform::WaitForProgressBarMoves(bar, 3), bar);
    Platform::WaitForVirtualTimeWaitersAtMost(0);
    Platform::AdvanceVirtualTime(1000); // past the rest of the animation
    splash.SetProgress(75);
    ASSERT_EQ(Platform::WaitForProgressBarMoves(bar, 4), bar);
    Platform::ProgressBarState state = StateOf(bar);
    EXPECT_EQ(state.Position, 75);
    EXPECT_EQ(state.Moves, 4u);
    splash.Stop();
}

TEST_F(SplashWindowTest, StartWithoutImageWaitsFiveSecondsOfTheWaitClockAndReports)
{
    VX::LSplashWindow splash;
    std::thread clock([] {
        Platform::WaitForVirtualTimeWaiters(1); // Start waits for its thread
        Platform::AdvanceVirtualTime(5000);
    });
    splash.Start();
    clock.join();
    EXPECT_EQ(Platform::TakeDebugOutput(), "Error starting SplashThread\n");
    EXPECT_EQ(FindWindowW(u"SplashWnd", nullptr), nullptr);
    splash.Stop(); // joins the thread, which has ended
    EXPECT_EQ(splash.GetThreadId(), 0u);
}

TEST_F(SplashWindowTest, StopOfASplashNeverStartedOnlyEmptiesTheTitle)
{
    VX::LSplashWindow splash;
    splash.SetProgress(10);
    splash.AnimateProgress(0, 100, 8);
    splash.Stop();
    EXPECT_EQ(splash.GetThreadId(), 0u);
    EXPECT_TRUE(splash.GetTitle().IsEmpty());
    EXPECT_EQ(Platform::TakeDebugOutput(), "");
}
}
