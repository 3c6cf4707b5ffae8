// The busy scope, the named cursors and the shell's open, on root windows whose native windows are scripted: no
// display needed.
#include "ZIZizuzorir/ControlBase/BusyScope.h"

#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Shell.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Application/OpenWithShell.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "tests/support/Gui/RecordingStatusBar.h"
#include "tests/support/Gui/ScriptedWindow.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using TestSupport::Gui::ScriptedWindow;
using TestSupport::Gui::StatusBarApplication;
using VX::RCPtr;
using Strings = std::vector<std::string>;

// With a null instance LoadCursorW returns the shared system cursor, whose handle is the same on
// each call. The tests can therefore compare handles with ==.
HCURSOR System(LPCWSTR id)
{
    return LoadCursorW(nullptr, id);
}

// Writes down each idle pass and the cursor of the window it watches at that moment.
class IdleRecordingApplication : public StatusBarApplication
{
public:
    // The entry is pushed before the base class runs its pass, so it stands ahead of anything that
    // pass adds. With no watched window, or one showing another cursor, " waiting" is left out.
    bool ProcessIdle(bool sendIdle) override
    {
        bar->calls.push_back(std::string("idle ") + (sendIdle ? "true" : "false") +
                             (watched && watched->shownCursor == System(IDC_WAIT) ? " waiting" : ""));
        return StatusBarApplication::ProcessIdle(sendIdle);
    }
    ScriptedWindow* watched = nullptr;
};

// Three root windows in one application, none active until a test sets the flag. VX::LBusyScope is
// given only a text, so it finds these windows through the application object alive at that
// moment.
class BusyScopeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        app = new IdleRecordingApplication;
        app->bar = new TestSupport::Gui::RecordingStatusBar;
        for (ScriptedWindow& native : natives)
        {
            RCPtr<VX::LRootWindow> window(new VX::LRootWindow(nullptr, &native));
            window->SetDistributor(window);
            app->AddRootWindow(window);
            // The hand is neither the wait cursor nor the arrow, so a scope that ended by setting
            // a default cursor would fail the tests.
            native.shownCursor = System(IDC_HAND);
        }
    }

    // Declared before app and so destroyed after it: the root windows are built on the addresses
    // of these elements.
    ScriptedWindow natives[3];
    RCPtr<IdleRecordingApplication> app;
};

TEST_F(BusyScopeTest, ShowsTheWaitCursorAndTheTextOnTheActiveWindowUntilItEnds)
{
    natives[1].active = true;
    natives[2].active = true; // the last active window of the list is the one
    app->watched = &natives[2];
    {
        VX::LBusyScope scope(u"Loading Skin...");
        EXPECT_EQ(natives[2].shownCursor, System(IDC_WAIT));
        EXPECT_EQ(natives[0].shownCursor, System(IDC_HAND));
        EXPECT_EQ(natives[1].shownCursor, System(IDC_HAND));
        // Cursor and text first, then one idle pass so that they are seen before the work.
        EXPECT_EQ(app->bar->calls, (Strings{"set Loading Skin...", "idle true waiting"}));
    }
    EXPECT_EQ(natives[2].shownCursor, System(IDC_HAND));
    // Only "post Ready" is new since the check inside the scope: its end runs no idle pass, and
    // the text is posted for later instead of set at once.
    EXPECT_EQ(app->bar->calls, (Strings{"set Loading Skin...", "idle true waiting", "post Ready"}));
}

// No native window is active here, so the scope falls back on index 0, the window AddRootWindow
// received first.
TEST_F(BusyScopeTest, WithoutAnActiveWindowUsesTheFirstRootWindow)
{
    {
        VX::LBusyScope scope(u"Loading Look...");
        EXPECT_EQ(natives[0].shownCursor, System(IDC_WAIT));
        EXPECT_EQ(natives[1].shownCursor, System(IDC_HAND));
    }
    EXPECT_EQ(natives[0].shownCursor, System(IDC_HAND));
}

TEST_F(BusyScopeTest, RestoresCursorAndTextWhenTheWorkEndsByAnException)
{
    // Unwinding destroys the scope before EXPECT_THROW catches the exception, so the checks below
    // already see the state after its destructor.
    EXPECT_THROW(
        {
            VX::LBusyScope scope(u"Loading App Edit Dialog...");
            EXPECT_EQ(natives[0].shownCursor, System(IDC_WAIT));
            throw std::runtime_error("lengthy work failed");
        },
        std::runtime_error);
    EXPECT_EQ(natives[0].shownCursor, System(IDC_HAND));
    EXPECT_EQ(app->bar->calls.back(), "post Ready");
}

TEST_F(BusyScopeTest, NestedScopesEachRestoreTheCursorTheyFound)
{
    {
        VX::LBusyScope outer(u"Loading Control Edit Dialog...");
        {
            VX::LBusyScope inner(u"Loading Look...");
            EXPECT_EQ(natives[0].shownCursor, System(IDC_WAIT));
        }
        // The inner scope found the outer one's wait cursor and put that back; the hand returns
        // only when the outer scope ends.
        EXPECT_EQ(natives[0].shownCursor, System(IDC_WAIT));
    }
    EXPECT_EQ(natives[0].shownCursor, System(IDC_HAND));
}

TEST(BusyScope, WithoutRootWindowLeavesCursorAndTextAlone)
{
    RCPtr<StatusBarApplication> app(new StatusBarApplication);
    app->bar = new TestSupport::Gui::RecordingStatusBar;
    {
        VX::LBusyScope scope(u"Loading Skin...");
    }
    EXPECT_TRUE(app->bar->calls.empty());
}

// Nothing is checked: the test passes when the scope can be made and destroyed while no
// application object exists.
TEST(BusyScope, WithoutApplicationDoesNothing)
{
    VX::LBusyScope scope(u"Loading Skin...");
}

TEST(NamedCursors, SystemCursorsByName)
{
    struct Case
    {
        const WCHAR* name;
        LPCWSTR cursor;
    };
    const Case cases[] = {
        {VX::UI_CURSOR_ARROW, IDC_ARROW},
        {VX::UI_CURSOR_IBEAM, IDC_IBEAM},
        {VX::UI_CURSOR_WAIT, IDC_WAIT},
        {VX::UI_CURSOR_CROSS, IDC_CROSS},
        {VX::UI_CURSOR_UP_ARROW, IDC_UPARROW},
        {VX::UI_CURSOR_SIZE_ALL, IDC_SIZEALL},
        {VX::UI_CURSOR_SIZE_NWSE, IDC_SIZENWSE},
        {VX::UI_CURSOR_SIZE_NESW, IDC_SIZENESW},
        {VX::UI_CURSOR_SIZE_WE, IDC_SIZEWE},
        {VX::UI_CURSOR_SIZE_NS, IDC_SIZENS},
        {VX::UI_CURSOR_NO_DROP, IDC_NO},
        {VX::UI_CURSOR_HAND, IDC_HAND},
        {VX::UI_CURSOR_APP_STARTING, IDC_APPSTARTING},
        {VX::UI_CURSOR_HELP, IDC_HELP},
        // Names the system has no cursor for, and any other text: the arrow.
        {VX::UI_CURSOR_DROP_MOVE, IDC_ARROW},
        {VX::UI_CURSOR_DROP_COPY, IDC_ARROW},
        {VX::UI_CURSOR_SPLIT_V, IDC_ARROW},
        {VX::UI_CURSOR_SPLIT_H, IDC_ARROW},
        {VX::UI_CURSOR_ROTATE, IDC_ARROW},
        {VX::UI_CURSOR_MAG, IDC_ARROW},
        {VX::UI_CURSOR_MAG_PLUS, IDC_ARROW},
        {VX::UI_CURSOR_MAG_MINUS, IDC_ARROW},
        {u"UI_CURSOR_wait", IDC_ARROW},
        {u"", IDC_ARROW},
        {nullptr, IDC_ARROW},
    };
    for (const Case& c : cases)
    {
        HCURSOR cursor = VX::LoadSystemNamedCursor(c.name);
        // Checked on its own because two failed loads would both be null and pass the comparison
        // below.
        EXPECT_NE(cursor, nullptr);
        EXPECT_EQ(cursor, System(c.cursor)) << (c.name ? VX::StringW(c.name).ToNarrow().GetString() : "null");
    }
    // The default is the arrow's name under a second constant, compared by text, so it has no row
    // of its own above.
    EXPECT_EQ(VX::UI_CURSOR_DEFAULT, std::u16string_view(u"UI_CURSOR_ARROW"));
}

TEST(NamedCursors, AreTheApplicationsCursors)
{
    EXPECT_EQ(VX::GetControlEnvironment().GetNamedCursor(VX::UI_CURSOR_WAIT), nullptr); // no application object
    class MagnifyingApplication : public TestSupport::Gui::TestApplication
    {
    public:
        HCURSOR GetNamedCursor(const WCHAR* name) override
        {
            // Null for this one name differs from the arrow the table above expects for it, which
            // shows that the environment asks the application's override. The view needs a name
            // that is not null.
            return std::u16string_view(name) == VX::UI_CURSOR_MAG ? nullptr : TestApplication::GetNamedCursor(name);
        }
    };
    RCPtr<MagnifyingApplication> app(new MagnifyingApplication);
    EXPECT_EQ(VX::GetControlEnvironment().GetNamedCursor(VX::UI_CURSOR_MAG), nullptr);
    EXPECT_EQ(VX::GetControlEnvironment().GetNamedCursor(VX::UI_CURSOR_WAIT), System(IDC_WAIT));
}

TEST(OpenWithShell, OpensThePathWithTheDesktopsOpener)
{
    std::vector<std::vector<std::string>> started;
    bool opens = true;
    // The replacement stays in force after this call and refers to locals of the test, so the null
    // at the end must take it out before they go.
    Platform::ReplaceShellOpener([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return opens;
    });
    EXPECT_EQ(VX::OpenWithShell(u"https://example.org/manual"), S_OK);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/manual"}}));
    opens = false;
    EXPECT_EQ(VX::OpenWithShell(u"/tmp/skins"), E_FAIL);
    EXPECT_EQ(VX::OpenWithShell(u""), E_FAIL);
    Platform::ReplaceShellOpener(nullptr);
}
}
