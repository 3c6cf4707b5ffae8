// Icons and cursors of the program's resources (Fixtures/Icon7.png as icon 7, Fixtures/Cursor9.png
// as cursor 9): a window's icons for the window manager, and a cursor shown over a window.
#include "Platform/Core/WinError.h"
#include "Platform/Files/Resources.h"
#include "Platform/Gui/CursorReadback.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Icons.h"
#include "Platform/Gui/Messages.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace TestSupport::Gui;

namespace
{
// Checks that icon and cursor resources of the running program reach the X server with the right
// pixels. Each test loads a resource by number, applies it with a window present and reads the
// result back: the icon through WindowManagerIcon, which opens an X connection of its own, the
// cursor through ReadShownCursor. The sizes and pixels expected here must agree with the fixture
// images.
class IconResources : public GuiTest
{
protected:
    HMODULE program = GetModuleHandleW(nullptr);
    MessageRecorder recorder;
};

// The _NET_WM_ICON values of the one top-level X window that has them; empty when none has.
std::vector<uint32_t> WindowManagerIcon()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<uint32_t> values;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && values.empty(); ++i)
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        // Success also comes back for a window without the property, hence the tests of data and
        // format. The limit of 1024 values is ample for the 14 expected here.
        if (XGetWindowProperty(display, children[i], property, 0, 1024, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && format == 32)
            // Xlib hands 32-bit values over in longs.
            for (unsigned long item = 0; item < items; ++item)
                values.push_back(static_cast<uint32_t>(reinterpret_cast<unsigned long*>(data)[item]));
        // Freed outside the test above, so that data of another format is released too.
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return values;
}

TEST_F(IconResources, AnIconOfTheProgramIsSharedAndBecomesTheWindowsIcon)
{
    HICON icon = LoadIconW(program, MAKEINTRESOURCEW(7));
    ASSERT_TRUE(icon);
    EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(7)), icon) << "loaded once, as shared icons are";
    SIZE size{};
    ASSERT_TRUE(GetIconSize(icon, &size));
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 3);
    EXPECT_FALSE(LoadIconW(program, MAKEINTRESOURCEW(8)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // This name fails differently from the missing number 8: the error is about the data, not
    // about finding the resource.
    EXPECT_FALSE(LoadIconW(program, u"NOT_AN_IMAGE"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

    HWND window = recorder.Create({100, 100, 300, 200});
    ASSERT_TRUE(window);
    // WM_SETICON answers the icon it replaces: none here, and this icon when it is removed at the
    // end.
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    std::vector<uint32_t> shown = WindowManagerIcon();
    // The property holds width, height and then the ARGB pixels row by row: 2 + 4 * 3 = 14 values.
    // So shown[2] is the top left pixel and shown[5] the last of the first row.
    ASSERT_EQ(shown.size(), 2u + 12u);
    EXPECT_EQ(shown[0], 4u);
    EXPECT_EQ(shown[1], 3u);
    EXPECT_EQ(shown[2], 0xFFFF0000u) << "red, opaque";
    EXPECT_EQ(shown[3], 0xFF00FF00u);
    EXPECT_EQ(shown[4] >> 24, 0x80u) << "the alpha kept";
    EXPECT_EQ(shown[5] >> 24, 0u);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_TRUE(WindowManagerIcon().empty()) << "no icon left to show";
}

TEST_F(IconResources, ACursorOfTheProgramShowsItsDarkAndLightPixelsOverTheWindow)
{
    HCURSOR cursor = LoadCursorW(program, MAKEINTRESOURCEW(9));
    ASSERT_TRUE(cursor);
    EXPECT_FALSE(LoadCursorW(program, MAKEINTRESOURCEW(10)));
    HWND window = recorder.Create({100, 100, 300, 200});
    ASSERT_TRUE(window);
    // The point lies inside the window, which spans 100 to 300 across and 100 to 200 down.
    // Messages from the move are handled before SetCursor, since handling them later could change
    // the cursor again.
    ASSERT_TRUE(SetCursorPos(150, 150));
    PumpMessages();
    SetCursor(cursor);
    Platform::ShownCursor shown;
    ASSERT_TRUE(Platform::ReadShownCursor(shown));
    ASSERT_EQ(shown.Width, 4);
    ASSERT_EQ(shown.Height, 4);
    EXPECT_EQ(shown.HotX, 0);
    EXPECT_EQ(shown.HotY, 0);
    const uint32_t K = 0xFF000000, W = 0xFFFFFFFF, T = 0;
    // Four rows of four, top row first: opaque black, opaque white and fully transparent pixels.
    // The lone W in the last corner shows that the whole image arrived.
    EXPECT_EQ(shown.Pixels, (std::vector<uint32_t>{K, K, W, T, K, W, W, T, K, T, T, T, T, T, T, W}));
}
}
