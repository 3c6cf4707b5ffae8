#include "Platform/Gui/Cursors.h"

#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/XConnection.h"

#include <X11/cursorfont.h>

using namespace Platform::Gui;

// A system cursor: the shape of the X cursor font that shows it.
struct HICON__
{
    WORD Id;
    unsigned Shape;
};

namespace
{
// clang-format off
HICON__ systemCursors[] = {
    {32512, XC_left_ptr}, {32513, XC_xterm}, {32514, XC_watch}, {32515, XC_crosshair},
    {32516, XC_center_ptr}, {32642, XC_bottom_right_corner}, {32643, XC_bottom_left_corner},
    {32644, XC_sb_h_double_arrow}, {32645, XC_sb_v_double_arrow}, {32646, XC_fleur}, {32648, XC_X_cursor},
    {32649, XC_hand2}, {32650, XC_watch}, {32651, XC_question_arrow},
};
// clang-format on

int displayCount = 0; // guarded by the lock

Cursor XCursorOf(XConnection& x, HCURSOR cursor)
{
    if (!cursor)
        return None;
    auto found = x.FontCursors.find(cursor->Shape);
    if (found != x.FontCursors.end())
        return found->second;
    Cursor made = XCreateFontCursor(x.Connection, cursor->Shape);
    x.FontCursors[cursor->Shape] = made;
    return made;
}

Cursor BlankCursor(XConnection& x)
{
    if (!x.Blank)
    {
        char empty = 0;
        Pixmap pixmap = XCreateBitmapFromData(x.Connection, x.Root, &empty, 1, 1);
        XColor black{};
        x.Blank = XCreatePixmapCursor(x.Connection, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(x.Connection, pixmap);
    }
    return x.Blank;
}
}

namespace Platform::Gui
{
void ApplyCursor(ThreadState& thread)
{
    XConnection* x = OpenConnection(thread);
    if (!x)
        return;
    std::vector<std::pair<unsigned long, HCURSOR>> windows;
    bool hidden;
    {
        std::lock_guard<std::mutex> guard(Lock());
        hidden = displayCount < 0;
        for (HWND handle : thread.Windows)
        {
            auto window = FindWindowLocked(handle);
            if (window && window->XWindow)
                windows.emplace_back(window->XWindow, thread.Cursor ? thread.Cursor : window->Class->Cursor);
        }
    }
    for (auto& [xWindow, cursor] : windows)
    {
        Cursor shown = hidden ? BlankCursor(*x) : XCursorOf(*x, cursor);
        if (shown == None)
            XUndefineCursor(x->Connection, xWindow);
        else
            XDefineCursor(x->Connection, xWindow, shown);
    }
    XFlush(x->Connection);
}
}

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name)
{
    if (!module && IS_INTRESOURCE(name))
        for (HICON__& cursor : systemCursors)
            if (cursor.Id == static_cast<WORD>(reinterpret_cast<uintptr_t>(name)))
                return &cursor;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    ThreadState& thread = CurrentThread();
    HCURSOR previous = thread.Cursor;
    thread.Cursor = cursor;
    if (previous != cursor)
        ApplyCursor(thread);
    return previous;
}

HCURSOR GetCursor()
{
    return CurrentThread().Cursor;
}

int ShowCursor(BOOL show)
{
    int count;
    {
        std::lock_guard<std::mutex> guard(Lock());
        count = displayCount += show ? 1 : -1;
    }
    ApplyCursor(CurrentThread());
    return count;
}

BOOL GetCursorPos(LPPOINT point)
{
    XConnection* x = Connection(CurrentThread());
    if (!x || !point)
        return FALSE;
    ::Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned mask;
    if (!XQueryPointer(x->Connection, x->Root, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return FALSE;
    *point = {rootX, rootY};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    XConnection* connection = Connection(CurrentThread());
    if (!connection)
        return FALSE;
    XWarpPointer(connection->Connection, None, connection->Root, 0, 0, 0, 0, x, y);
    XFlush(connection->Connection);
    return TRUE;
}

UINT GetDoubleClickTime()
{
    return 500;
}
