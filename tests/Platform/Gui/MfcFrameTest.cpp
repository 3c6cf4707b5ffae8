// The MFC subset: the application's idle protocol, modal loops and window objects, on
// message-only windows (no X server needed).
#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Mfc/WinApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Two recording classes drive the tests: a window object that logs the messages reaching its
// procedure, and an application object that logs its idle counts and posts the next message from
// inside the idle call. Each test therefore feeds its own queue and runs to a known end: a quit
// message, an ended modal loop or an explicit destroy. The recorded counts are compared as whole
// sequences, so one idle call too many or too few fails.
class MessageWindow : public CWnd
{
public:
    BOOL Create() { return CreateEx(0, nullptr, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr); }

    std::vector<UINT> Messages;
    std::vector<LPARAM> KickCounts;
    bool PostedOnce = false;
    bool FinalDestroyed = false;
    int EndAt = -1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        Messages.push_back(message);
        if (message == WM_KICKIDLE)
        {
            KickCounts.push_back(lParam);
            // Only the first kick with count 1 posts. Without the flag each return to 1 would
            // restart the count, and it would never reach an EndAt of 2.
            if (lParam == 1 && !PostedOnce)
            {
                PostedOnce = true;
                PostMessage(WM_USER);
            }
            if (lParam == EndAt)
                EndModalLoop(7);
            // A nonzero answer asks the modal loop for another kick with the next count.
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The last call on the object. The tests keep theirs on the stack, so it must not delete
    // itself here.
    void PostNcDestroy() override { FinalDestroyed = true; }
};

class IdleApp : public CWinApp
{
public:
    HWND Window = nullptr;
    std::vector<LONG> Counts;

    BOOL OnIdle(LONG count) override
    {
        Counts.push_back(count);
        // The count was pushed just above, so the first call is case 1. The script goes by calls
        // made because `count` itself restarts.
        switch (Counts.size())
        {
        case 1:
            PostMessageW(Window, WM_PAINT, 0, 0); // does not restart the count
            return TRUE;
        case 2:
            PostMessageW(Window, WM_SYSTIMER, 0, 0); // nor does this
            return TRUE;
        case 3:
            PostMessageW(Window, WM_MOUSEMOVE, 0, 0); // a move to a new place does
            return TRUE;
        case 4:
            PostMessageW(Window, WM_MOUSEMOVE, 0, 0); // a move to the same place does not
            return TRUE;
        case 5:
            PostMessageW(Window, WM_USER, 0, 0); // any other message does
            return TRUE;
        case 6:
            return TRUE;
        default:
            // No more idle calls once it answers 0, until a message restarts them.
            PostMessageW(Window, WM_PAINT, 0, 0);
            PostQuitMessage(3);
            return FALSE;
        }
    }
};

class MfcFrameTest : public testing::Test
{
protected:
    void SetUp() override { Platform::UseVirtualTime(); }
};

TEST_F(MfcFrameTest, RunFollowsTheIdleProtocol)
{
    IdleApp app;
    MessageWindow window;
    ASSERT_TRUE(window.Create());
    app.Window = window.m_hWnd;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(app.Run(), 3);
    // Calls 1 to 3 count 0, 1, 2; the first mouse move restarts the count for call 4, the second
    // leaves it running for call 5, and WM_USER restarts it for call 6. Call 7 answers FALSE.
    EXPECT_EQ(app.Counts, (std::vector<LONG>{0, 1, 2, 0, 1, 0, 1}));
}

TEST_F(MfcFrameTest, AModalLoopKicksIdleAndReturnsTheEndingResult)
{
    MessageWindow window;
    ASSERT_TRUE(window.Create());
    window.EndAt = 2;
    EXPECT_EQ(window.RunModalLoop(), 7);
    // The posted message restarted the count.
    EXPECT_EQ(window.KickCounts, (std::vector<LPARAM>{0, 1, 0, 1, 2}));
    EXPECT_FALSE(window.ContinueModal());
}

TEST_F(MfcFrameTest, AModalLoopEndsAtQuitAndPostsItAgain)
{
    MessageWindow window;
    ASSERT_TRUE(window.Create());
    PostQuitMessage(4);
    // The loop takes WM_QUIT off the queue, so it has to post it again, exit code included, or an
    // outer loop would never end.
    EXPECT_EQ(window.RunModalLoop(MLF_NOKICKIDLE), -1);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 4u);
}

TEST_F(MfcFrameTest, AWindowObjectSeesItsWindowFromTheFirstMessageToTheLast)
{
    MessageWindow window;
    ASSERT_TRUE(window.Create());
    ASSERT_FALSE(window.Messages.empty());
    EXPECT_EQ(window.Messages.front(), WM_NCCREATE);
    EXPECT_EQ(CWnd::FromHandlePermanent(window.m_hWnd), &window);
    // Kept because the member is null once the window is destroyed, and the last check needs the
    // old handle.
    HWND handle = window.m_hWnd;
    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.Messages.back(), WM_NCDESTROY);
    EXPECT_TRUE(window.FinalDestroyed);
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), nullptr);
}
}
