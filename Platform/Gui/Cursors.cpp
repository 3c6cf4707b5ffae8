/*
 * Turns cursor handles into X cursors and defines them on the calling thread's windows. SetCursor
 * changes the thread's cursor and ShowCursor the process's display count; both then go through
 * ApplyCursor, which chooses for each window the thread's cursor, else its class's cursor, or a
 * blank one while the count is negative. X cursors are made on first use and kept in the
 * connection's caches. The count is shared by all threads under the lock, but a change is applied
 * at once only to the caller's windows.
 */
#include "Platform/Gui/Cursors.h"

#include "Platform/Gui/IconParts.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/XConnection.h"

#include <X11/cursorfont.h>

using namespace Platform::Gui;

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

// An image cursor in two colours, as the core protocol has them: opaque pixels darker than
// middle grey black, the other opaque ones white, the rest not shown.
Cursor ImageCursor(XConnection& x, HCURSOR cursor)
{
    // The handle is the key, so a cursor's pixels are read only when it is first used on this
    // connection.
    auto found = x.ImageCursors.find(cursor);
    if (found != x.ImageCursors.end())
        return found->second;
    // Bitmap rows are padded to whole bytes, with the leftmost pixel in the lowest bit. A width of
    // 10 gives a stride of 2, and the pixel at x = 9 becomes bit 1 of the row's second byte.
    int stride = (cursor->Width + 7) / 8;
    std::vector<char> ink(static_cast<size_t>(stride) * cursor->Height);
    std::vector<char> shown(ink.size());
    for (int y = 0; y < cursor->Height; ++y)
        for (int x = 0; x < cursor->Width; ++x)
        {
            uint32_t pixel = cursor->Pixels[static_cast<size_t>(y) * cursor->Width + x];
            unsigned red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            char bit = static_cast<char>(1 << (x % 8));
            size_t at = static_cast<size_t>(y) * stride + x / 8;
            if ((pixel >> 24) >= 0x80)
                shown[at] |= bit;
            // The weights add up to 1000, so the limit is a brightness of 128. Pure red gives
            // 76245 and turns black; pure green gives 149685 and stays white.
            if (red * 299 + green * 587 + blue * 114 < 128000)
                ink[at] |= bit;
        }
    auto width = static_cast<unsigned>(cursor->Width);
    auto height = static_cast<unsigned>(cursor->Height);
    Pixmap source = XCreateBitmapFromData(x.Connection, x.Root, ink.data(), width, height);
    Pixmap mask = XCreateBitmapFromData(x.Connection, x.Root, shown.data(), width, height);
    XColor black{};
    XColor white{};
    white.red = white.green = white.blue = 0xFFFF;
    // A set source bit takes the first colour and a clear one the second, so ink is drawn black.
    // The mask decides which pixels are drawn at all.
    Cursor made = XCreatePixmapCursor(x.Connection, source, mask, &black, &white, 0, 0);
    XFreePixmap(x.Connection, source);
    XFreePixmap(x.Connection, mask);
    return x.ImageCursors[cursor] = made;
}

Cursor XCursorOf(XConnection& x, HCURSOR cursor)
{
    if (!cursor)
        return None;
    if (!cursor->Pixels.empty())
        return ImageCursor(x, cursor);
    // Keyed by shape rather than by handle: system cursors 32514 and 32650 both use XC_watch and
    // share one X cursor.
    auto found = x.FontCursors.find(cursor->Shape);
    if (found != x.FontCursors.end())
        return found->second;
    Cursor made = XCreateFontCursor(x.Connection, cursor->Shape);
    x.FontCursors[cursor->Shape] = made;
    return made;
}

Cursor BlankCursor(XConnection& x)
{
    // One bitmap without a set bit serves as both source and mask; with an empty mask the server
    // draws nothing.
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
    // The X window ids and cursors are gathered under the lock and the X calls made after its
    // release, so that other threads need not wait for them.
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
    // Defining a cursor only queues a request; without the flush the change could wait until the
    // thread's next exchange with the server.
    XFlush(x->Connection);
}
}

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name)
{
    if (module)
        return LoadImageResource(module, name, u"CURSOR");
    // The handle is the address of the table entry, so the same id gives the same handle on every
    // call and nothing has to be freed.
    if (IS_INTRESOURCE(name))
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
    // Setting the cursor that is already set sends nothing to the server.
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
    // The lock is held only for the count: ApplyCursor takes it again, and a std::mutex cannot be
    // locked twice by one thread. Hiding twice gives -2, so two calls that show are needed before
    // the cursor is back.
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
    // This also fails when the pointer is on another screen than the root window's.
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
    // Without a source window the pointer moves wherever it is now; with the root as destination,
    // x and y are screen coordinates.
    XWarpPointer(connection->Connection, None, connection->Root, 0, 0, 0, 0, x, y);
    XFlush(connection->Connection);
    return TRUE;
}

UINT GetDoubleClickTime()
{
    return 500;
}
