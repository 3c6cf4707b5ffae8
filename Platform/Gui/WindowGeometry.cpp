/*
 * Moves, sizes and stacks windows, converts between client and screen coordinates, and finds the
 * window under a point. A record stores the client rectangle and the thickness of the frame on
 * each side, and the outer rectangle is worked out from the two. SetWindowPos turns an outer
 * rectangle into a client one and passes it to ApplyClientRect, which updates the record, then X,
 * and then tells the window procedure. Records are read and changed under the global lock, which
 * is released before a procedure is called, because a procedure may call back into these
 * functions.
 */
#include "Platform/Gui/WindowGeometry.h"

#include "Platform/Gui/RemoteWindows.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SystemMetrics.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Gui/XConnection.h"

using namespace Platform::Gui;

namespace
{
// The inverse of WindowRectOf: the frame argument holds a thickness for each side, not a position.
RECT Deflated(const RECT& outer, const RECT& frame)
{
    return {outer.left + frame.left, outer.top + frame.top, outer.right - frame.right, outer.bottom - frame.bottom};
}

// The right and bottom edges are outside, so a point on the border between two adjoining
// rectangles belongs to just one, and an empty rectangle contains nothing.
bool Contains(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Descends into the first child that contains the point and repeats there. Hidden and disabled
// children are passed over along with their own children, so the point then falls to a later
// sibling or to this window.
HWND DeepestLocked(const WindowRecord& window, POINT screen)
{
    for (HWND handle : window.Children)
    {
        auto child = FindWindowLocked(handle);
        if (!child || !(child->Style & WS_VISIBLE) || (child->Style & WS_DISABLED))
            continue;
        // A child's Client is relative to its parent, so only its size is used and the position
        // comes from the screen origin.
        POINT origin = ClientOriginLocked(handle);
        RECT area{origin.x, origin.y, origin.x + child->Client.right - child->Client.left,
                  origin.y + child->Client.bottom - child->Client.top};
        if (Contains(area, screen))
            return DeepestLocked(*child, screen);
    }
    return window.Handle;
}

// Stays at 0, 0 if the work area cannot be read, which leaves placement coordinates equal to
// screen coordinates.
POINT WorkAreaOrigin()
{
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {area.left, area.top};
}

// A top-level window's size hints follow its size.
void SetXSize(ThreadState& thread, unsigned long xWindow, const RECT& client, bool resized, bool topLevel, DWORD style)
{
    XConnection* x = OpenConnection(thread);
    if (!x || !xWindow)
        return;
    // A window manager holds a window to the size its hints allow.
    if (resized && topLevel)
        SetXSizeHints(thread, xWindow, client, style);
    // X refuses a window of zero width or height, so an empty client area still becomes one pixel.
    // The record keeps the true size.
    XMoveResizeWindow(x->Connection, xWindow, client.left, client.top,
                      static_cast<unsigned>(std::max<LONG>(1, client.right - client.left)),
                      static_cast<unsigned>(std::max<LONG>(1, client.bottom - client.top)));
    // Xlib buffers requests; without the flush the change could wait until something else is sent.
    XFlush(x->Connection);
}
}

namespace Platform::Gui
{
RECT WindowRectOf(const WindowRecord& window)
{
    return {window.Client.left - window.Frame.left, window.Client.top - window.Frame.top,
            window.Client.right + window.Frame.right, window.Client.bottom + window.Frame.bottom};
}

// With fromX the server already has this geometry, so it is not sent back. With sizeChanged the
// window is treated as resized, and gets WM_SIZE, even when its width and height are the same as
// before.
void ApplyClientRect(HWND handle, const RECT& client, bool fromX, bool sizeChanged)
{
    bool moved, sized;
    WPARAM state;
    unsigned long xWindow;
    bool topLevel;
    DWORD style;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto window = FindWindowLocked(handle);
        if (!window)
            return;
        // This is a reference to the stored rectangle, so both comparisons have to be made before
        // Client is overwritten below.
        const RECT& old = window->Client;
        moved = old.left != client.left || old.top != client.top;
        sized = sizeChanged || old.right - old.left != client.right - client.left ||
                old.bottom - old.top != client.bottom - client.top;
        window->Client = client;
        // These values are copied out under the lock, since the X calls and messages below run
        // without it.
        state = window->SizeState;
        xWindow = window->XWindow;
        topLevel = !window->Parent;
        style = window->Style;
        if (sized)
        {
            RECT area{0, 0, client.right - client.left, client.bottom - client.top};
            // Cuts the area waiting to be painted down to the new size. If nothing of it remains
            // inside, no paint is pending any more.
            if (window->UpdatePending && !IntersectRect(&window->Update, &window->Update, &area))
                window->UpdatePending = false;
            // Either style bit invalidates the whole client area on any change of size, whether in
            // width or in height.
            if (window->Class->Style & (CS_HREDRAW | CS_VREDRAW))
                InvalidateLocked(*window, nullptr, true);
        }
    }
    if (!fromX && (moved || sized))
        SetXSize(CurrentThread(), xWindow, client, sized, topLevel, style);
    // Each coordinate is cut to 16 bits: a left edge of -5 travels as 0xFFFB, so the receiver must
    // sign-extend it.
    if (moved)
        CallProcedure(handle, WM_MOVE, 0,
                      MAKELPARAM(static_cast<uint32_t>(client.left), static_cast<uint32_t>(client.top)));
    // Sent after WM_MOVE, with the size state read at the time the rectangle was stored.
    if (sized)
        CallProcedure(handle, WM_SIZE, state,
                      MAKELPARAM(static_cast<uint32_t>(client.right - client.left),
                                 static_cast<uint32_t>(client.bottom - client.top)));
}
}

BOOL GetClientRect(HWND handle, LPRECT rect)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window || !rect)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {0, 0, window->Client.right - window->Client.left, window->Client.bottom - window->Client.top};
    return TRUE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window || !rect)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // WindowRectOf would not do here: for a child it gives coordinates relative to the parent,
    // while this function answers in screen coordinates.
    POINT origin = ClientOriginLocked(handle);
    RECT client{origin.x, origin.y, origin.x + window->Client.right - window->Client.left,
                origin.y + window->Client.bottom - window->Client.top};
    *rect = {client.left - window->Frame.left, client.top - window->Frame.top, client.right + window->Frame.right,
             client.bottom + window->Frame.bottom};
    return TRUE;
}

BOOL ClientToScreen(HWND handle, LPPOINT point)
{
    if (!IsWindow(handle) || !point)
        return FALSE;
    POINT origin = ClientOrigin(handle);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND handle, LPPOINT point)
{
    if (!IsWindow(handle) || !point)
        return FALSE;
    POINT origin = ClientOrigin(handle);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    auto window = OwnWindow(handle);
    if (!window)
        return FALSE;
    ThreadState& thread = CurrentThread();
    RECT client;
    bool topLevel;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // Position and size describe the outer rectangle. With a frame of 4 left, 30 top, 4 right
        // and 4 bottom, placing a window at 100, 50 with size 400 by 300 gives the outer rectangle
        // 100, 50, 500, 350 and the client rectangle 104, 80, 496, 346.
        RECT outer = WindowRectOf(*window);
        if (!(flags & SWP_NOMOVE))
            OffsetRect(&outer, x - outer.left, y - outer.top);
        if (!(flags & SWP_NOSIZE))
        {
            // Sized after the move, so the new edges are measured from the new corner. Negative
            // sizes count as zero.
            outer.right = outer.left + std::max(width, 0);
            outer.bottom = outer.top + std::max(height, 0);
        }
        client = Deflated(outer, window->Frame);
        topLevel = !window->Parent;
        // Only top-level windows are restacked; for a child the insertAfter argument has no
        // effect.
        if (!(flags & SWP_NOZORDER) && topLevel)
        {
            if (insertAfter == HWND_TOPMOST)
                window->ExStyle |= WS_EX_TOPMOST;
            else if (insertAfter == HWND_NOTOPMOST)
                window->ExStyle &= ~WS_EX_TOPMOST;
            if (insertAfter == HWND_BOTTOM)
            {
                // The order runs from front to back, so the bottom is the end of the list. The
                // handle is removed first so that it is listed only once.
                auto& order = ZOrderLocked();
                std::erase(order, handle);
                order.push_back(handle);
            }
            else
                RaiseLocked(handle);
        }
    }
    // Called after the lock is released, as it takes the same lock itself and then sends messages.
    ApplyClientRect(handle, client, false);
    if (!(flags & SWP_NOZORDER) && topLevel)
    {
        // The list above serves this process's own lookups; the X server keeps its own stacking
        // and has to be told separately.
        if (XConnection* connection = OpenConnection(thread); connection && window->XWindow)
        {
            if (insertAfter == HWND_BOTTOM)
                XLowerWindow(connection->Connection, window->XWindow);
            else
                XRaiseWindow(connection->Connection, window->XWindow);
            XFlush(connection->Connection);
        }
    }
    // Hiding wins when both flags are given. With neither, a visible and enabled top-level window
    // is activated unless SWP_NOACTIVATE is set, even if the call only moved it.
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(handle, SW_HIDE);
    else if (flags & SWP_SHOWWINDOW)
        ShowWindow(handle, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (!(flags & SWP_NOACTIVATE) && topLevel && IsWindowVisible(handle) && IsWindowEnabled(handle))
        Activate(thread, handle, WA_ACTIVE, true);
    return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint)
{
    if (!SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE))
        return FALSE;
    if (repaint)
    {
        std::lock_guard<std::mutex> guard(Lock());
        // Looked up again because the messages sent during the move may have led the program to
        // destroy the window.
        if (auto window = FindWindowLocked(handle))
            InvalidateLocked(*window, nullptr, true);
    }
    return TRUE;
}

BOOL BringWindowToTop(HWND handle)
{
    // A window of another process is raised by that process; if no answer comes back the result is
    // FALSE.
    if (IsRemoteWindow(handle))
        return static_cast<BOOL>(CallRemoteWindow(handle, RemoteCall::BringToTop).value_or(FALSE));
    // SWP_NOACTIVATE is left out on purpose of the call's effect: a visible, enabled top-level
    // window is activated as well as raised.
    return SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement)
{
    // The caller must fill in length beforehand; any other size is refused before a member is
    // written.
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    POINT origin = WorkAreaOrigin();
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    placement->flags = 0;
    placement->showCmd = window->SizeState == SIZE_MINIMIZED   ? SW_SHOWMINIMIZED
                         : window->SizeState == SIZE_MAXIMIZED ? SW_SHOWMAXIMIZED
                                                               : SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    // A minimized or maximized window reports the rectangle saved for its return to normal, not
    // the one it occupies now.
    placement->rcNormalPosition = window->SizeState == SIZE_RESTORED ? WindowRectOf(*window) : window->NormalWindow;
    // Top-level positions are relative to the work area: with a 30 pixel panel at the top, a
    // window at screen row 130 is reported at 100. SetWindowPlacement adds the 30 back.
    if (!window->Parent)
        OffsetRect(&placement->rcNormalPosition, -origin.x, -origin.y);
    return TRUE;
}

BOOL SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement)
{
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto window = OwnWindow(handle);
    if (!window)
        return FALSE;
    POINT origin = WorkAreaOrigin();
    RECT normal = placement->rcNormalPosition;
    bool restored;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (!window->Parent)
            OffsetRect(&normal, origin.x, origin.y);
        // A minimized or maximized window only has its normal rectangle stored for later; a
        // restored one is moved at once, below.
        restored = window->SizeState == SIZE_RESTORED;
        if (!restored)
            window->NormalWindow = normal;
    }
    // Done outside the lock, which SetWindowPos takes itself, and before ShowWindow so that the
    // new state starts from the new rectangle.
    if (restored)
        SetWindowPos(handle, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(handle, static_cast<int>(placement->showCmd));
    return TRUE;
}

HWND WindowFromPoint(POINT point)
{
    std::lock_guard<std::mutex> guard(Lock());
    // Goes from front to back, so the first window that contains the point is the one on top. The
    // frame counts as part of the window: a point on it that meets no child gives the top-level
    // window itself.
    for (HWND handle : ZOrderLocked())
    {
        auto window = FindWindowLocked(handle);
        if (window && !window->Destroying && VisibleLocked(*window) && window->SizeState != SIZE_MINIMIZED &&
            Contains(WindowRectOf(*window), point))
            return DeepestLocked(*window, point);
    }
    return nullptr;
}

namespace Platform
{
void SetWindowFrameExtents(HWND handle, const RECT& extents)
{
    // Only the thicknesses are stored. The client rectangle stays put, so the outer rectangle
    // changes around it, and no message is sent.
    std::lock_guard<std::mutex> guard(Lock());
    if (auto window = Gui::FindWindowLocked(handle))
        window->Frame = extents;
}
}
