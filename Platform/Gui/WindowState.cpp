/*
 * Changes the visible, size and enabled state of windows and reads their titles, all kept in the
 * WindowRecord and touched under the global lock. The lock is let go before a message is sent,
 * because window procedures call back into functions that take the same non-recursive mutex.
 * ShowWindow ties the parts together: the size state first, then WS_VISIBLE and its notice, then
 * the X window, and the activation or focus last.
 */
#include "Platform/Gui/WindowState.h"

#include "Platform/Gui/RemoteWindows.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/SystemMetrics.h"
#include "Platform/Gui/WindowParts.h"

using namespace Platform::Gui;

namespace
{
bool Activating(int command)
{
    return command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_SHOWMAXIMIZED || command == SW_RESTORE ||
           command == SW_SHOWDEFAULT;
}

// Minimises, maximises or restores: the restored window rectangle is kept aside meanwhile.
void ChangeSizeState(HWND handle, WPARAM state)
{
    RECT client;
    RECT frame;
    WPARAM previous;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto window = FindWindowLocked(handle);
        if (!window || window->SizeState == state)
            return;
        previous = window->SizeState;
        // Only a restored window's rectangle is kept. Going from maximised to minimised leaves the
        // older one in place, so a later restore does not come back at the maximised size.
        if (previous == SIZE_RESTORED)
            window->NormalWindow = WindowRectOf(*window);
        window->SizeState = state;
        client = window->NormalWindow;
        frame = window->Frame;
    }
    // The client rectangle stays as it was; the window is told of a size of zero, and ShowWindow
    // unmaps its X window afterwards.
    if (state == SIZE_MINIMIZED)
    {
        CallProcedure(handle, WM_SIZE, SIZE_MINIMIZED, 0);
        return;
    }
    if (state == SIZE_MAXIMIZED)
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &client, 0);
    // From window rectangle to client rectangle: a work area of 0, 0 to 1920, 1080 with a frame of
    // 4 left, 24 top, 4 right and 4 bottom gives 4, 24 to 1916, 1076.
    client = {client.left + frame.left, client.top + frame.top, client.right - frame.right,
              client.bottom - frame.bottom};
    // WM_SIZE is forced, since a window restored from minimised usually has the same client
    // rectangle as before and would otherwise not hear that its state changed.
    ApplyClientRect(handle, client, false, true);
}
}

BOOL ShowWindow(HWND handle, int command)
{
    if (IsRemoteWindow(handle))
        return static_cast<BOOL>(CallRemoteWindow(handle, RemoteCall::Show, command).value_or(FALSE));
    auto window = OwnWindow(handle);
    if (!window)
        return FALSE;
    ThreadState& thread = CurrentThread();
    bool wasVisible, topLevel;
    {
        std::lock_guard<std::mutex> guard(Lock());
        wasVisible = (window->Style & WS_VISIBLE) != 0;
        topLevel = !window->Parent;
        if (window->MessageOnly)
            return wasVisible;
    }
    if (command == SW_HIDE)
    {
        if (!wasVisible)
            return FALSE;
        {
            std::lock_guard<std::mutex> guard(Lock());
            // Cleared before the notice, so a handler of WM_SHOWWINDOW that asks IsWindowVisible
            // already gets FALSE.
            window->Style &= ~WS_VISIBLE;
        }
        CallProcedure(handle, WM_SHOWWINDOW, FALSE, 0);
        MapXWindow(thread, handle, false);
        TakeAwayInputState(thread, handle, true);
        return TRUE;
    }
    switch (command)
    {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        ChangeSizeState(handle, SIZE_MINIMIZED);
        break;
    case SW_SHOWMAXIMIZED:
        ChangeSizeState(handle, SIZE_MAXIMIZED);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        ChangeSizeState(handle, SIZE_RESTORED);
        break;
    // SW_SHOW, SW_SHOWNA and SW_SHOWNOACTIVATE keep the size state: a hidden window that was
    // minimised becomes visible but stays minimised.
    default:
        break;
    }
    bool minimized;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // Read back from the record, not taken from the command, because the commands that keep
        // the size state do not tell it and a WM_SIZE handler may have changed it.
        minimized = window->SizeState == SIZE_MINIMIZED;
        if (!wasVisible)
        {
            window->Style |= WS_VISIBLE;
            InvalidateLocked(*window, nullptr, true);
        }
    }
    if (!wasVisible)
        CallProcedure(handle, WM_SHOWWINDOW, TRUE, 0);
    // A minimised window keeps WS_VISIBLE although its X window is unmapped, so IsWindowVisible
    // still answers TRUE for it.
    MapXWindow(thread, handle, !minimized);
    if (minimized)
        TakeAwayInputState(thread, handle, true);
    else if (topLevel && Activating(command) && IsWindowEnabled(handle))
        Activate(thread, handle, WA_ACTIVE, true);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    return window && VisibleLocked(*window) ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle)
{
    if (IsRemoteWindow(handle))
        return static_cast<BOOL>(CallRemoteWindow(handle, RemoteCall::IsIconic).value_or(FALSE));
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    return window && window->SizeState == SIZE_MINIMIZED ? TRUE : FALSE;
}

BOOL IsZoomed(HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    return window && window->SizeState == SIZE_MAXIMIZED ? TRUE : FALSE;
}

BOOL EnableWindow(HWND handle, BOOL enable)
{
    bool wasDisabled;
    bool own;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto window = FindWindowLocked(handle);
        if (!window)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (window->Style & WS_DISABLED) != 0;
        // Nothing to change: a disabled window with `enable` FALSE compares true with true, an
        // enabled one with TRUE compares false with false. No WM_ENABLE is sent then.
        if (wasDisabled == !enable)
            return wasDisabled ? TRUE : FALSE;
        if (enable)
            window->Style &= ~WS_DISABLED;
        else
            window->Style |= WS_DISABLED;
        // Focus and capture are part of a thread's state, so they are taken away below only when
        // the window belongs to the calling thread.
        own = window->Thread.get() == &CurrentThread();
    }
    if (!enable && own)
        TakeAwayInputState(CurrentThread(), handle, false);
    SendMessageW(handle, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    for (auto window = FindWindowLocked(handle); window; window = FindWindowLocked(window->Parent))
        if (window->Style & WS_DISABLED)
            return FALSE;
    // The loop also ends at once for an unknown handle, so a second lookup tells that case from a
    // chain of enabled windows.
    return FindWindowLocked(handle) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND handle, LPCWSTR text)
{
    if (!IsWindow(handle))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND handle, LPWSTR text, int capacity)
{
    if (!text || capacity <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
    {
        text[0] = 0;
        return 0;
    }
    // One place is kept for the terminating zero: a title of 6 characters with a capacity of 5
    // copies 4 and returns 4. A capacity of 1 writes just the zero.
    size_t count = std::min<size_t>(window->Title.size(), static_cast<size_t>(capacity - 1));
    window->Title.copy(text, count);
    text[count] = 0;
    return static_cast<int>(count);
}

int GetWindowTextLengthW(HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    return window ? static_cast<int>(window->Title.size()) : 0;
}
