/*
 * Moves activation, the foreground and the keyboard focus between windows and tells the windows by
 * message. The public setters check the window, find its root and hand over to Activate and
 * MoveFocus. These change the shared state under Lock() and send messages only after releasing it,
 * since a window procedure may call back in here and the mutex is not recursive. A foreground
 * window of another thread is not messaged directly: Activate flags that thread and wakes it, and
 * HandleDeactivationRequest answers the flag.
 */
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Capture.h"

#include "Platform/Gui/RemoteWindows.h"
#include "Platform/Gui/QueueParts.h"
#include "Platform/Gui/WindowParts.h"

namespace Platform::Gui
{
namespace
{
bool MinimizedLocked(HWND handle)
{
    auto window = FindWindowLocked(handle);
    return window && window->SizeState == SIZE_MINIMIZED;
}

// A copy of the handles, as window procedures may create or destroy windows while the messages go
// out.
std::vector<HWND> TopLevelWindowsLocked(ThreadState& thread)
{
    std::vector<HWND> windows;
    for (HWND handle : thread.Windows)
    {
        auto window = FindWindowLocked(handle);
        if (window && !window->Parent && !window->MessageOnly)
            windows.push_back(handle);
    }
    return windows;
}

// The window becomes the last active pop-up of the top-level window that owns it, through
// every level of owners.
void NoteActivePopupLocked(HWND handle)
{
    auto window = FindWindowLocked(handle);
    // If C is owned by B and B by A, activating C records it in both B and A.
    for (auto owner = window ? FindWindowLocked(window->Owner) : nullptr; owner; owner = FindWindowLocked(owner->Owner))
        owner->LastActivePopup = handle;
}

// A window counts as within itself. The walk follows parents, not owners, so a pop-up is not
// within its owner.
bool WithinLocked(HWND ancestor, HWND handle)
{
    for (auto window = FindWindowLocked(handle); window; window = FindWindowLocked(window->Parent))
        if (window->Handle == ancestor)
            return true;
    return false;
}
}

// A null window deactivates the thread. The old window hears WM_ACTIVATE first, then
// WM_ACTIVATEAPP goes out if the thread gained or lost activation as a whole, then the new window
// hears WM_ACTIVATE with `how`.
void Activate(ThreadState& thread, HWND window, WORD how, bool giveXFocus)
{
    HWND old;
    std::shared_ptr<ThreadState> previousForeground;
    std::vector<HWND> appWindows;
    bool oldMinimized, newMinimized;
    {
        std::lock_guard<std::mutex> guard(Lock());
        old = thread.Active;
        HWND& foreground = ForegroundLocked();
        if (window && foreground && foreground != window)
        {
            auto other = FindWindowLocked(foreground);
            if (other && other->Thread.get() != &thread)
                previousForeground = other->Thread;
        }
        // When deactivating, the foreground is cleared only if this thread's window still held it;
        // otherwise the window that took it over would be wiped out.
        if (window)
            foreground = window;
        else if (foreground == old)
            foreground = nullptr;
        // Already active: there is work left only if the foreground must come back from another
        // thread, and then no activation messages follow.
        if (old == window)
        {
            if (!previousForeground)
                return;
        }
        thread.Active = window;
        if (window)
        {
            RaiseLocked(window);
            NoteActivePopupLocked(window);
        }
        // True when exactly one of the two is null. Switching between two windows of the thread
        // needs no WM_ACTIVATEAPP.
        if (!old != !window)
            appWindows = TopLevelWindowsLocked(thread);
        oldMinimized = MinimizedLocked(old);
        newMinimized = MinimizedLocked(window);
        // Set before the wake below, so that the woken thread finds the request.
        if (previousForeground)
            previousForeground->DeactivateRequested = true;
    }
    if (previousForeground)
        WakeThread(*previousForeground);
    if (window && giveXFocus)
    {
        RaiseXWindow(thread, window);
        GiveXFocus(thread, window);
    }
    if (old == window)
        return;
    if (old)
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, oldMinimized ? 1u : 0u),
                     reinterpret_cast<LPARAM>(window));
    if (old && !window)
        for (HWND each : appWindows)
            SendMessageW(each, WM_ACTIVATEAPP, FALSE, 0);
    if (!old && window)
        for (HWND each : appWindows)
            SendMessageW(each, WM_ACTIVATEAPP, TRUE, 0);
    if (window)
        SendMessageW(window, WM_ACTIVATE, MAKEWPARAM(how, newMinimized ? 1u : 0u), reinterpret_cast<LPARAM>(old));
    // The focus stays only inside the active window.
    HWND focus;
    {
        std::lock_guard<std::mutex> guard(Lock());
        focus = thread.Focus;
        if (focus && window && WithinLocked(window, focus))
            return;
        // The messages above may have activated another window, so the focus is also kept when it
        // lies in whatever is active now.
        if (focus && thread.Active && WithinLocked(thread.Active, focus))
            return;
    }
    if (focus)
        MoveFocus(thread, nullptr);
}

void MoveFocus(ThreadState& thread, HWND window)
{
    HWND old;
    {
        std::lock_guard<std::mutex> guard(Lock());
        old = thread.Focus;
        if (old == window)
            return;
        // Recorded before the messages, so a handler of WM_KILLFOCUS that asks GetFocus already
        // sees the new window.
        thread.Focus = window;
    }
    if (old)
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window)
        SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

// Takes focus, capture and, if `deactivate` is set, activation away from the window and its
// descendants; state held by other windows stays.
void TakeAwayInputState(ThreadState& thread, HWND handle, bool deactivate)
{
    bool hadFocus, hadCapture, wasActive;
    HWND successor = nullptr;
    {
        std::lock_guard<std::mutex> guard(Lock());
        hadFocus = thread.Focus && WithinLocked(handle, thread.Focus);
        hadCapture = thread.Capture && WithinLocked(handle, thread.Capture);
        wasActive = deactivate && thread.Active && WithinLocked(handle, thread.Active);
        if (wasActive)
        {
            auto window = FindWindowLocked(thread.Active);
            auto owner = window ? FindWindowLocked(window->Owner) : nullptr;
            // Activation passes to the active window's owner if that can take input and is not the
            // window losing its state; otherwise nothing becomes active.
            if (owner && owner->Handle != handle && ReceivesInputLocked(*owner))
                successor = owner->Handle;
        }
    }
    if (hadCapture)
        ReleaseCapture();
    // Activate also drops a focus left outside the new active window, so the focus needs its own
    // step only when activation stays.
    if (wasActive)
        Activate(thread, successor, WA_ACTIVE, true);
    else if (hadFocus)
        MoveFocus(thread, nullptr);
}

void HandleDeactivationRequest(ThreadState& thread)
{
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (!thread.DeactivateRequested)
            return;
        thread.DeactivateRequested = false;
        // The thread may have won the foreground back since the request was made; deactivating it
        // now would be out of date.
        if (thread.Active && ForegroundLocked() == thread.Active)
            return;
    }
    Activate(thread, nullptr, WA_INACTIVE, false);
}
}

using namespace Platform::Gui;

HWND SetActiveWindow(HWND window)
{
    ThreadState& thread = CurrentThread();
    HWND previous;
    {
        std::lock_guard<std::mutex> guard(Lock());
        previous = thread.Active;
    }
    if (!window)
    {
        Activate(thread, nullptr, WA_INACTIVE, false);
        return previous;
    }
    if (!OwnWindow(window))
        return nullptr;
    HWND root = RootOf(window);
    {
        std::lock_guard<std::mutex> guard(Lock());
        // The lock was free since the checks above, so the window is looked up anew and may be
        // gone.
        auto record = FindWindowLocked(root);
        if (!record || record->MessageOnly || !ReceivesInputLocked(*record))
            return nullptr;
    }
    Activate(thread, root, WA_ACTIVE, true);
    return previous;
}

HWND GetActiveWindow()
{
    ThreadState& thread = CurrentThread();
    std::lock_guard<std::mutex> guard(Lock());
    return thread.Active;
}

HWND GetLastActivePopup(HWND window)
{
    if (IsRemoteWindow(window))
        return RemotePopupOf(window);
    std::lock_guard<std::mutex> guard(Lock());
    auto record = FindWindowLocked(window);
    if (!record)
        return nullptr;
    auto popup = FindWindowLocked(record->LastActivePopup);
    // A pop-up that is gone, hidden or being destroyed does not count; the window then answers
    // with itself.
    if (!popup || !VisibleLocked(*popup) || popup->Destroying)
        return window;
    // Still owned by the window: an owner is never changed, but its handle may have been reused.
    for (auto owner = FindWindowLocked(popup->Owner); owner; owner = FindWindowLocked(owner->Owner))
        if (owner->Handle == window)
            return popup->Handle;
    return window;
}

BOOL SetForegroundWindow(HWND window)
{
    if (IsRemoteWindow(window))
        return static_cast<BOOL>(CallRemoteWindow(window, RemoteCall::SetForeground).value_or(FALSE));
    // The same conditions as in SetActiveWindow, but success is told as TRUE instead of the
    // previous window.
    if (!OwnWindow(window))
        return FALSE;
    HWND root = RootOf(window);
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto record = FindWindowLocked(root);
        if (!record || record->MessageOnly || !ReceivesInputLocked(*record))
            return FALSE;
    }
    Activate(CurrentThread(), root, WA_ACTIVE, true);
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::mutex> guard(Lock());
    return ForegroundLocked();
}

HWND SetFocus(HWND window)
{
    ThreadState& thread = CurrentThread();
    HWND previous;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // Read before Activate, which may itself clear the focus, so the caller gets the focus as
        // it was before the call.
        previous = thread.Focus;
    }
    if (window)
    {
        if (!OwnWindow(window))
            return nullptr;
        HWND root = RootOf(window);
        bool activate;
        {
            std::lock_guard<std::mutex> guard(Lock());
            auto record = FindWindowLocked(window);
            if (!record || record->MessageOnly || !ReceivesInputLocked(*record))
                return nullptr;
            // An active root is activated again when the foreground lies elsewhere, so that it
            // takes the foreground back.
            activate = thread.Active != root || ForegroundLocked() != root;
        }
        if (activate)
            Activate(thread, root, WA_ACTIVE, true);
    }
    // Comes after activation, so the window's top-level window is active before WM_SETFOCUS
    // arrives. A null window skips to here: the focus goes, the activation stays.
    MoveFocus(thread, window);
    return previous;
}

HWND GetFocus()
{
    ThreadState& thread = CurrentThread();
    std::lock_guard<std::mutex> guard(Lock());
    return thread.Focus;
}
