// The common controls' progress bar on an Xvfb of its own.
#include "Platform/Gui/ProgressBar.h"

#include "Platform/Gui/WindowCreation.h"
#include "tests/support/Gui/GuiTest.h"

using namespace TestSupport::Gui;

namespace
{
// A progress bar 200 pixels wide and 16 high is made for each fixture test and driven by messages.
// Its position, range, step and count of moves are read back through a state record, and its look
// through a capture of the window. The table of messages runs against one bar, so each row starts
// from the state the row before it left, and their order matters.
class ProgressBarTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS};
        ASSERT_TRUE(InitCommonControlsEx(&classes));
        ASSERT_TRUE(InitCommonControlsEx(&classes)); // again: nothing
        bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_POPUP | WS_VISIBLE, 100, 100, 200, 16, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(bar, nullptr);
    }

    Platform::ProgressBarState State()
    {
        Platform::ProgressBarState state;
        EXPECT_TRUE(Platform::ReadProgressBar(bar, state));
        return state;
    }

    HWND bar = nullptr;
};

TEST(ProgressBar, RegistrationNeedsTheRecordsSize)
{
    // One byte more than the true size, which is refused just as a null record is.
    INITCOMMONCONTROLSEX classes{sizeof classes + 1, ICC_PROGRESS_CLASS};
    EXPECT_FALSE(InitCommonControlsEx(&classes));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

TEST_F(ProgressBarTest, MovesWithinItsRangeAndStepsAround)
{
    Platform::ProgressBarState state = State();
    EXPECT_EQ(state.Low, 0);
    EXPECT_EQ(state.High, 100);
    EXPECT_EQ(state.Position, 0);
    EXPECT_EQ(state.Step, 10);
    struct Case
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result; // the previous value, or the value asked for
        int position;
        // A running total. A position cut to the range still counts as a move, but a range change
        // that pulls the position from 100 to 50 does not.
        unsigned moves;
    };
    // With the range 10 to 50 and step 15, the position goes 10, 25, 40; 55 would be too high, so
    // it restarts at 10. With step -4, 6 would be too low, so it goes to 50, then 46.
    const Case cases[] = {
        {PBM_SETPOS, 40, 0, 0, 40, 1},
        {PBM_SETPOS, 140, 0, 40, 100, 2}, // kept within the range
        {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELRESULT(0, 100), 50, 2},
        {PBM_GETRANGE, TRUE, 0, 10, 50, 2},
        {PBM_GETRANGE, FALSE, 0, 50, 50, 2},
        {PBM_SETPOS, 5, 0, 50, 10, 3},
        {PBM_SETSTEP, 15, 0, 10, 10, 3},
        {PBM_GETSTEP, 0, 0, 15, 10, 3},
        {PBM_STEPIT, 0, 0, 10, 25, 4},
        {PBM_STEPIT, 0, 0, 25, 40, 5},
        {PBM_STEPIT, 0, 0, 40, 10, 6}, // past the high end: from the low end
        {PBM_SETSTEP, static_cast<WPARAM>(-4), 0, 15, 10, 6},
        {PBM_STEPIT, 0, 0, 10, 50, 7}, // below the low end: from the high end
        {PBM_STEPIT, 0, 0, 50, 46, 8},
        {PBM_GETPOS, 0, 0, 46, 46, 8},
    };
    for (const Case& c : cases)
    {
        // These messages are numbered up from WM_USER, so a failure shows a small offset, such as
        // 2 for PBM_SETPOS.
        SCOPED_TRACE(c.message - WM_USER);
        EXPECT_EQ(SendMessageW(bar, c.message, c.wParam, c.lParam), c.result);
        state = State();
        EXPECT_EQ(state.Position, c.position);
        EXPECT_EQ(state.Moves, c.moves);
    }
    // The table left the count at 8, so both waits are already met; the null handle finds this bar
    // too.
    EXPECT_EQ(Platform::WaitForProgressBarMoves(bar, 8), bar);
    EXPECT_EQ(Platform::WaitForProgressBarMoves(nullptr, 8), bar);
}

TEST_F(ProgressBarTest, ShowsTheFilledPartAndIsGoneWithItsWindow)
{
    SendMessageW(bar, PBM_SETPOS, 25, 0);
    // The new position is drawn by a paint message, which must be handled before the capture.
    PumpMessages();
    Image shown = CaptureWindow(bar);
    ASSERT_EQ(shown.Width, 200);
    // The colours are sampled from the two ends, so the test depends on no particular ones.
    uint32_t filled = shown.At(0, 8), empty = shown.At(199, 8);
    EXPECT_NE(filled, empty);
    // A position of 25 in 0 to 100 fills 50 of the 200 columns, 0 to 49, over the full height.
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 16; ++y)
            ASSERT_EQ(shown.At(x, y), x < 50 ? filled : empty) << x << ", " << y;

    DestroyWindow(bar);
    Platform::ProgressBarState state;
    EXPECT_FALSE(Platform::ReadProgressBar(bar, state));
    EXPECT_EQ(Platform::WaitForProgressBarMoves(bar, 1), nullptr);
}
}
