// The busy scope on a native window under Xvfb: the cursor the X server shows over the main
// window, read back, and the status texts.
#include "ZIZizuzorir/ControlBase/BusyScope.h"

#include "Platform/Gui/CursorReadback.h"
#include "Platform/Gui/Cursors.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingStatusBar.h"

#include <stdexcept>

namespace
{
using namespace TestSupport::Gui;

class BusyScopeOnScreen : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new StatusBarApplication;
        app->bar = new RecordingStatusBar;
        ASSERT_EQ(app->CreateMainWindow(1), S_OK);
        PumpMessages();
        // The X server shows the cursor of the window under the pointer, so the pointer has to be
        // over the main window before a test reads the cursor back.
        ASSERT_TRUE(SetCursorPos(200, 200)); // over the main window
        PumpMessages();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a failed assertion in SetUp, when there may be no
        // main window to destroy.
        if (TestWindow* main = app->MainWindow())
            main->DestroyWindow();
    }

    Platform::ShownCursor Shown()
    {
        Platform::ShownCursor cursor;
        EXPECT_TRUE(Platform::ReadShownCursor(cursor));
        return cursor;
    }

    RCPtr<StatusBarApplication> app;
};

// The readback yields an image and a hot spot, not a handle, so two cursors count as the same only
// when size, hot spot and pixels all agree.
bool Same(const Platform::ShownCursor& a, const Platform::ShownCursor& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.HotX == b.HotX && a.HotY == b.HotY && a.Pixels == b.Pixels;
}

TEST_F(BusyScopeOnScreen, SwapsTheWindowsCursorForTheWaitCursorAndRestoresIt)
{
    Platform::ShownCursor before = Shown();
    // The wait cursor as the system shows it, for comparison.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    Platform::ShownCursor wait = Shown();
    SetCursor(previous);
    ASSERT_TRUE(Same(Shown(), before));
    // If both cursors looked alike, the comparisons inside and after the scope would pass without
    // any swap.
    ASSERT_FALSE(Same(wait, before));

    {
        VX::LBusyScope scope(u"Loading Skin...");
        EXPECT_TRUE(Same(Shown(), wait));
        // No idle entry is expected here: StatusBarApplication itself writes none down.
        EXPECT_EQ(app->bar->calls, (std::vector<std::string>{"set Loading Skin..."}));
    }
    EXPECT_TRUE(Same(Shown(), before));
    EXPECT_EQ(app->bar->calls, (std::vector<std::string>{"set Loading Skin...", "post Ready"}));

    EXPECT_THROW(
        {
            VX::LBusyScope scope(u"Loading Look...");
            EXPECT_TRUE(Same(Shown(), wait));
            throw std::runtime_error("failed");
        },
        std::runtime_error);
    EXPECT_TRUE(Same(Shown(), before));
}
}
