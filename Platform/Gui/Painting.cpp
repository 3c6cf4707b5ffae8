/*
 * Keeps the area each window still has to paint and turns it into WM_PAINT. Invalidation grows one
 * rectangle in the window's record and wakes its thread, TakePaint builds the message from that
 * state, and BeginPaint takes the rectangle and clears it. The records' paint state is used under
 * the mutex from Lock(), which InvalidateLocked and ValidateLocked expect the caller to hold.
 * Window procedures are called after it is released, since they may come back into these
 * functions.
 */
#include "Platform/Gui/Painting.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Gui/DeviceContext.h"
#include "Platform/Gui/QueueParts.h"
#include "Platform/Gui/WindowParts.h"

using namespace Platform::Gui;

namespace
{
// What stays of `region` without `taken`, where that is still one rectangle.
void Subtract(RECT& region, const RECT& taken)
{
    // From region 0,0,100,50, taking 0,0,100,20 leaves 0,20,100,50. Taking the corner 0,0,50,20
    // would leave an L shape, so the region stays whole. Taking more than everything moves one
    // edge past the opposite one, which counts as empty.
    bool fullWidth = taken.left <= region.left && taken.right >= region.right;
    bool fullHeight = taken.top <= region.top && taken.bottom >= region.bottom;
    if (fullWidth && taken.top <= region.top && taken.bottom > region.top)
        region.top = taken.bottom;
    else if (fullWidth && taken.bottom >= region.bottom && taken.top < region.bottom)
        region.bottom = taken.top;
    else if (fullHeight && taken.left <= region.left && taken.right > region.left)
        region.left = taken.right;
    else if (fullHeight && taken.right >= region.right && taken.left < region.right)
        region.right = taken.left;
}

void ValidateLocked(WindowRecord& window, const RECT* rect)
{
    if (rect && window.UpdatePending)
        Subtract(window.Update, *rect);
    // Once nothing is left to paint, the pending erase goes too.
    if (!rect || IsRectEmpty(&window.Update))
    {
        window.UpdatePending = false;
        window.ErasePending = false;
        window.Update = {};
    }
}

std::vector<HWND> ThreadWindows()
{
    ThreadState& thread = CurrentThread();
    std::lock_guard<std::mutex> guard(Lock());
    // Returns a copy, so the caller can go through the windows while InvalidateRect takes the lock
    // for each.
    return thread.Windows;
}
}

namespace Platform::Gui
{
void InvalidateLocked(WindowRecord& window, const RECT* rect, bool erase)
{
    // The client area moved to its own origin: 10,30,210,130 becomes 0,0,200,100.
    RECT area{0, 0, window.Client.right - window.Client.left, window.Client.bottom - window.Client.top};
    RECT added = area;
    if (rect && !IntersectRect(&added, rect, &area))
        return;
    if (IsRectEmpty(&added))
        return;
    // The union is a bounding box: 0,0,10,10 with 90,90,100,100 gives 0,0,100,100, including the
    // untouched middle.
    if (window.UpdatePending)
        UnionRect(&window.Update, &window.Update, &added);
    else
        window.Update = added;
    window.UpdatePending = true;
    // One request to erase is enough; a later one without it does not cancel it.
    window.ErasePending = window.ErasePending || erase;
    WakeThread(*window.Thread);
}

bool TakePaint(ThreadState& thread, const MessageFilter& filter, MSG* message)
{
    if (!filter.TakesNumber(WM_PAINT))
        return false;
    std::lock_guard<std::mutex> guard(Lock());
    for (HWND handle : thread.Windows)
    {
        auto window = FindWindowLocked(handle);
        // The update state is left as it is, so the same window yields WM_PAINT again until it is
        // validated.
        if (!window || !window->UpdatePending || !VisibleLocked(*window) || window->SizeState == SIZE_MINIMIZED ||
            !TakesWindowLocked(filter, handle))
            continue;
        *message = {};
        message->hwnd = handle;
        message->message = WM_PAINT;
        message->time = timeGetTime();
        message->pt = thread.Queue->LastPointer;
        return true;
    }
    return false;
}
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase)
{
    // No handle stands for every window of the calling thread.
    if (!handle)
    {
        for (HWND each : ThreadWindows())
            InvalidateRect(each, rect, erase);
        return TRUE;
    }
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    InvalidateLocked(*window, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT* rect)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ValidateLocked(*window, rect);
    return TRUE;
}

BOOL GetUpdateRect(HWND handle, LPRECT rect, BOOL)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window || !window->UpdatePending)
    {
        if (rect)
            *rect = {0, 0, 0, 0};
        return FALSE;
    }
    if (rect)
        *rect = window->Update;
    return TRUE;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint)
{
    auto window = OwnWindow(handle);
    if (!window || !paint)
        return nullptr;
    bool erase;
    *paint = {};
    {
        std::lock_guard<std::mutex> guard(Lock());
        // The state is read and cleared in one locked step, before the erase message is sent.
        // Whatever is invalidated during erasing or painting then counts as a new update and is
        // not lost.
        erase = window->ErasePending;
        if (window->UpdatePending)
            paint->rcPaint = window->Update;
        ValidateLocked(*window, nullptr);
    }
    paint->hdc = GetDC(handle);
    paint->fErase = erase ? (SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0) : FALSE;
    return paint->hdc;
}

BOOL EndPaint(HWND handle, const PAINTSTRUCT* paint)
{
    if (paint && paint->hdc)
        ReleaseDC(handle, paint->hdc);
    return TRUE;
}

BOOL UpdateWindow(HWND handle)
{
    auto window = OwnWindow(handle);
    if (!window)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // Nothing to paint is still a success.
        if (!window->UpdatePending || !VisibleLocked(*window))
            return TRUE;
    }
    // Calls the window's procedure directly, ahead of messages waiting in the queue.
    CallProcedure(handle, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL RedrawWindow(HWND handle, const RECT* rect, void*, UINT flags)
{
    if (!IsWindow(handle))
        return FALSE;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(handle, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    // Runs after the invalidation, so with both flags the rectangle is added and then removed
    // again.
    if (flags & RDW_VALIDATE)
        ValidateRect(handle, rect);
    if (flags & RDW_ALLCHILDREN)
    {
        // The list is copied under the lock and walked without it, because the recursive calls
        // lock again.
        std::vector<HWND> children;
        {
            std::lock_guard<std::mutex> guard(Lock());
            if (auto window = FindWindowLocked(handle))
                children = window->Children;
        }
        // Children get a null rectangle, so each is handled whole, whatever part of the parent was
        // named.
        for (HWND child : children)
            RedrawWindow(child, nullptr, nullptr, flags);
    }
    // With RDW_ALLCHILDREN the children have already been updated by the recursion, so the parent
    // paints last.
    if (flags & RDW_UPDATENOW)
        UpdateWindow(handle);
    return TRUE;
}
