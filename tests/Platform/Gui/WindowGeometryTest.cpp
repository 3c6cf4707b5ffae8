// Rectangles, coordinates, placement records, children and finding windows.
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiErrors.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace TestSupport::Gui;

namespace
{
// Checks that a window's placement, rectangles, coordinates, stacking and names agree between the
// Win32-style calls and the X server. The tests create windows through the shared recorder, change
// them with one call and read the result back through another. Where the X server must agree too,
// they inject a real click, pump, and look at which window received it and at what client point. A
// test that inspects messages first pumps and empties the recorder, since creation leaves messages
// of its own there. The class hints are read back over a separate X connection.
class WindowGeometryTest : public GuiTest
{
protected:
    MessageRecorder recorder;
};

TEST_F(WindowGeometryTest, ThePlacementRecordHas44BytesAndKeepsTheRestoredRectangle)
{
    // The last field starts at byte 28 and is a RECT of four 4-byte numbers, so 28 + 16 gives the
    // 44 bytes.
    static_assert(offsetof(WINDOWPLACEMENT, showCmd) == 8 && offsetof(WINDOWPLACEMENT, ptMinPosition) == 12 &&
                  offsetof(WINDOWPLACEMENT, ptMaxPosition) == 20 && offsetof(WINDOWPLACEMENT, rcNormalPosition) == 28);
    HWND window = recorder.Create({100, 120, 500, 420});
    WINDOWPLACEMENT placement{};
    // The record is zeroed, so its length is 0, and the call refuses it until length holds the
    // structure's size.
    EXPECT_FALSE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    RECT normal{100, 120, 500, 420};
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_TRUE(EqualRect(&placement.rcNormalPosition, &normal));

    ShowWindow(window, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(window));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1280);
    // While maximized, showCmd changes but rcNormalPosition still holds the rectangle from before,
    // which is what a later restore goes back to.
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(EqualRect(&placement.rcNormalPosition, &normal));

    // The record read while maximized is edited and written back, so one call has to leave the
    // maximized state and also move the window: 100,120 to 500,420 shifted by 10 each way gives
    // 110,130 to 510,430.
    placement.showCmd = SW_SHOWNORMAL;
    OffsetRect(&placement.rcNormalPosition, 10, 10);
    ASSERT_TRUE(SetWindowPlacement(window, &placement));
    RECT now;
    GetWindowRect(window, &now);
    RECT moved{110, 130, 510, 430};
    EXPECT_TRUE(EqualRect(&now, &moved));
    // 40 is four bytes short of the structure, so writing refuses a wrong length just as reading
    // does.
    placement.length = 40;
    EXPECT_FALSE(SetWindowPlacement(window, &placement));
}

TEST_F(WindowGeometryTest, MovingAndSizingSendMoveAndSizeAndMoveTheXWindow)
{
    HWND window = recorder.Create({100, 100, 300, 200}, WS_POPUP | WS_VISIBLE);
    PumpMessages();
    recorder.Take();
    ASSERT_TRUE(SetWindowPos(window, nullptr, 150, 160, 320, 240, SWP_NOZORDER | SWP_NOACTIVATE));
    // Taken before any pumping: both messages must already have been sent by the time SetWindowPos
    // returns, the move before the size.
    auto got = recorder.Take({WM_MOVE, WM_SIZE});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].LParam, MAKELPARAM(150, 160));
    EXPECT_EQ(got[1].WParam, SIZE_RESTORED);
    EXPECT_EQ(got[1].LParam, MAKELPARAM(320, 240));
    PumpMessages();
    Image shot = CaptureWindow(window);
    EXPECT_EQ(shot.Width, 320);
    EXPECT_EQ(shot.Height, 240);
    // The X server agrees on where it is: a click there reaches it.
    Platform::MovePointer(155, 165);
    Platform::ClickButton(1);
    PumpMessages();
    auto clicks = recorder.Take({WM_LBUTTONDOWN});
    ASSERT_EQ(clicks.size(), 1u);
    // Client coordinates: 155 - 150 and 165 - 160 give 5,5. A window still at 100,100 on the
    // server would not give this point.
    EXPECT_EQ(clicks[0].LParam, MAKELPARAM(5, 5));
}

TEST_F(WindowGeometryTest, FrameExtentsGrowTheWindowRectangleOnly)
{
    HWND window = recorder.Create({100, 100, 300, 200});
    // The extents run left, top, right, bottom. The outer rectangle becomes 100 - 4, 100 - 24, 300
    // + 4, 200 + 4, while the client area stays 200 wide with its origin at 100,100.
    Platform::SetWindowFrameExtents(window, {4, 24, 4, 4});
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    RECT expectedOuter{96, 76, 304, 204};
    EXPECT_TRUE(EqualRect(&outer, &expectedOuter));
    EXPECT_EQ(client.right, 200);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 100);
    EXPECT_EQ(WindowFromPoint({98, 80}), window); // on the frame
    EXPECT_EQ(WindowFromPoint({10, 10}), nullptr);
}

TEST_F(WindowGeometryTest, ChildrenHaveTheirOwnCoordinatesAndTakeTheirClicks)
{
    HWND parent = recorder.Create({100, 100, 400, 300}, WS_POPUP | WS_VISIBLE);
    // The child's rectangle is relative to the parent's client area, so its corner is on the
    // screen at 100 + 10, 100 + 20, and it covers 110,120 to 210,180. The point 300,250 used below
    // is therefore inside the parent but outside the child.
    HWND child = recorder.CreateChild(parent, {10, 20, 110, 80});
    ASSERT_NE(child, nullptr);
    POINT point{0, 0};
    ClientToScreen(child, &point);
    EXPECT_EQ(point.x, 110);
    EXPECT_EQ(point.y, 120);
    EXPECT_EQ(WindowFromPoint({115, 125}), child);
    EXPECT_EQ(WindowFromPoint({300, 250}), parent);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), parent);
    PumpMessages();
    recorder.Take();
    Platform::MovePointer(115, 125);
    Platform::ClickButton(1);
    PumpMessages();
    auto got = recorder.Take({WM_LBUTTONDOWN});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Window, child);
    EXPECT_EQ(got[0].LParam, MAKELPARAM(5, 5));
}

// Another client (a window manager, a test driver) restacks the windows: the window found at a
// point is the one the screen shows there, or the window below would keep a pointer capture it
// no longer lies under.
TEST_F(WindowGeometryTest, WindowFromPointFollowsARestackByAnotherClient)
{
    HWND lower = recorder.Create({100, 100, 400, 300}, WS_POPUP | WS_VISIBLE);
    HWND upper = recorder.Create({200, 150, 500, 350}, WS_POPUP | WS_VISIBLE);
    SetWindowTextW(lower, u"Lower");
    SetWindowTextW(upper, u"Upper");
    // Lower starts on top so that raising Upper first, then Lower, changes the order at each step
    // of the loop. Otherwise a step could pass without any restack being noticed.
    ASSERT_TRUE(SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    PumpMessages();
    // Inside both windows: Lower covers 100 to 400 by 100 to 300, Upper 200 to 500 by 150 to 350.
    const POINT overlap{250, 200};
    ASSERT_EQ(WindowFromPoint(overlap), lower);
    for (const auto& [title, expected] : {std::pair{"Upper", upper}, std::pair{"Lower", lower}})
    {
        // The window is named by its title rather than its handle, which is why both were given
        // distinct titles above.
        ASSERT_TRUE(Platform::RaiseScreenWindow(title));
        PumpMessages();
        EXPECT_EQ(WindowFromPoint(overlap), expected) << title << " raised";
        // Empties the recorder so that the single click expected below cannot be one from the
        // previous step.
        recorder.Take();
        Platform::MovePointer(overlap.x, overlap.y);
        Platform::ClickButton(1);
        PumpMessages();
        auto clicks = recorder.Take({WM_LBUTTONDOWN});
        ASSERT_EQ(clicks.size(), 1u) << title;
        EXPECT_EQ(clicks[0].Window, expected) << title << ": the screen's choice";
    }
}

TEST_F(WindowGeometryTest, WindowsAreFoundByClassAndTitleInsideTheProcess)
{
    HWND window = recorder.Create({100, 100, 300, 200});
    SetWindowTextW(window, u"Control Panel");
    WCHAR name[64];
    ASSERT_GT(GetClassNameW(window, name, 64), 0);
    EXPECT_EQ(FindWindowW(name, nullptr), window);
    // The title is compared without regard to case; the window's own title has capitals.
    EXPECT_EQ(FindWindowW(name, u"control panel"), window);
    EXPECT_EQ(FindWindowW(name, u"Other"), nullptr);
    EXPECT_EQ(FindWindowW(u"NoSuchClass", nullptr), nullptr);
    WCHAR title[64];
    // The returned length leaves out the terminating zero: 7 + 1 + 5 characters.
    EXPECT_EQ(GetWindowTextW(window, title, 64), 13);
    EXPECT_EQ(std::u16string(title), u"Control Panel");
}

// The class hints (program, class) of the top-level X windows mapped or not, as a window
// manager reads them.
std::vector<std::pair<std::string, std::string>> WindowClassHints()
{
    // Stays empty when no display can be opened, which makes the search in the test below fail
    // rather than crash.
    std::vector<std::pair<std::string, std::string>> hints;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return hints;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i)
    {
        XClassHint hint{};
        // A window without the class property has no hint to give and is skipped; nothing was
        // allocated for it.
        if (!XGetClassHint(display, children[i], &hint))
            continue;
        // The pair holds its own copies of both strings, so Xlib's can be freed straight
        // afterwards.
        hints.emplace_back(hint.res_name, hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    // Xlib leaves the pointer null when the root has no children.
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return hints;
}

TEST_F(WindowGeometryTest, TopLevelWindowsNameTheirProgramAndClassToTheWindowManager)
{
    HWND window = recorder.Create({100, 100, 300, 200});
    ASSERT_TRUE(window);
    WCHAR name[64];
    ASSERT_GT(GetClassNameW(window, name, 64), 0);
    // Each 16-bit unit is narrowed to one char, which keeps the name intact only while it is plain
    // ASCII.
    const std::string className(name, name + std::char_traits<char16_t>::length(name));
    const std::pair<std::string, std::string> expected{program_invocation_short_name, className};
    std::vector<std::pair<std::string, std::string>> hints = WindowClassHints();
    // The root may hold other windows as well, so the pair is searched for instead of comparing
    // the whole list.
    EXPECT_NE(std::find(hints.begin(), hints.end(), expected), hints.end()) << className;
}
}
