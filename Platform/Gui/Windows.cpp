// Creating and destroying windows, the default window procedure, and the family relations.
#include "Platform/Gui/IconParts.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Capture.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/RemoteWindows.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowHooks.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Gui/XConnection.h"
#include "Platform/Gui/XDnd.h"
#include "Platform/Text/WideChar.h"

#include <unistd.h>

using namespace Platform::Gui;

namespace
{
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Calls the thread's creation hooks, the latest first (each passes on with CallNextHookEx);
// true when one refuses the window.
bool CreationRefused(ThreadState& thread, HWND window, CREATESTRUCTW& create)
{
    if (thread.CbtHooks.empty())
        return false;
    // The notice and the creation record it points to live on the stack, so a hook may use them
    // only during the call.
    CBT_CREATEWNDW notice{&create, nullptr};
    return thread.CbtHooks.back().second(HCBT_CREATEWND, reinterpret_cast<WPARAM>(window),
                                         reinterpret_cast<LPARAM>(&notice)) != 0;
}

// Sends WM_DESTROY to the parent before its children, the reverse of SendFinalDestroy. The child
// list is read after the window's own handler has run, and copied so that the lock is free while
// the children's procedures run.
void SendDestroy(HWND window)
{
    CallProcedure(window, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (auto record = FindWindowLocked(window))
            children = record->Children;
    }
    for (HWND child : children)
        SendDestroy(child);
}

// WM_NCDESTROY, children first; collects what is to be removed.
void SendFinalDestroy(HWND window, std::vector<HWND>& removed)
{
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (auto record = FindWindowLocked(window))
            children = record->Children;
    }
    for (HWND child : children)
        SendFinalDestroy(child, removed);
    CallProcedure(window, WM_NCDESTROY, 0, 0);
    // Children land before their parent: a window P with children A and B gives A, B, P. The
    // records stay in the table until DestroyWindow removes them, so the procedures can still look
    // their windows up.
    removed.push_back(window);
}

bool SameTextIgnoringCase(const std::u16string& a, LPCWSTR b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (towlower(a[i]) != towlower(b[i]))
            return false;
    // Equal only when both texts end together: "abc" against "ABCD" leaves the loop at 3 with a D
    // still to come, and fails.
    return i == a.size() && !b[i];
}
}

namespace Platform::Gui
{
bool VisibleLocked(const WindowRecord& window)
{
    for (const WindowRecord* each = &window; each;)
    {
        if (!(each->Style & WS_VISIBLE))
            return false;
        // `each` outlives this shared pointer, which ends with the loop's turn; the lock held by
        // the caller keeps the parent's record in the table meanwhile.
        auto parent = FindWindowLocked(each->Parent);
        each = parent.get();
    }
    return true;
}

bool ReceivesInputLocked(const WindowRecord& window)
{
    // A message-only window has no X window, so no input can be meant for it, whatever its style
    // says.
    if (window.MessageOnly)
        return false;
    for (const WindowRecord* each = &window; each;)
    {
        if (!(each->Style & WS_VISIBLE) || (each->Style & WS_DISABLED))
            return false;
        auto parent = FindWindowLocked(each->Parent);
        each = parent.get();
    }
    return true;
}

HWND FindOwnWindow(LPCWSTR className, LPCWSTR windowName)
{
    std::lock_guard<std::mutex> guard(Lock());
    std::shared_ptr<WindowClass> wanted = className ? FindClassLocked(className) : nullptr;
    // A null class name matches every class, but a name that is not registered matches no window
    // at all.
    if (className && !wanted)
        return nullptr;
    for (HWND handle : ZOrderLocked())
    {
        auto window = FindWindowLocked(handle);
        // A window whose destruction has begun is still in the table but is no longer offered to
        // callers.
        if (!window || window->Destroying || (wanted && window->Class != wanted))
            continue;
        if (windowName && !SameTextIgnoringCase(window->Title, windowName))
            continue;
        return handle;
    }
    return nullptr;
}
}

// Builds the record and its X window first, and only then enters the window in the table and lets
// the hooks and the window procedure see it. Failures up to that point just drop the record; later
// ones go through DestroyWindow. Showing comes last, after WM_SIZE and WM_MOVE.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID parameter)
{
    ThreadState& thread = CurrentThread();
    auto window = std::make_shared<WindowRecord>();
    window->MessageOnly = parent == HWND_MESSAGE;
    bool child = (style & WS_CHILD) && !window->MessageOnly;
    {
        std::lock_guard<std::mutex> guard(Lock());
        window->Class = FindClassLocked(className);
        if (!window->Class)
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent && !window->MessageOnly)
        {
            auto parentRecord = FindWindowLocked(parent);
            // A child must be made on its parent's thread; an owner may belong to another one. An
            // unknown parent and a foreign thread give different errors.
            if (!parentRecord || (child && parentRecord->Thread.get() != &thread))
            {
                SetLastError(parentRecord ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (child)
                window->Parent = parent;
            else
            {
                // A top-level window's owner is itself a top-level window.
                while (parentRecord->Parent)
                    parentRecord = FindWindowLocked(parentRecord->Parent);
                window->Owner = parentRecord->Handle;
            }
        }
        // Reached when WS_CHILD is asked for with a null parent.
        if (child && !window->Parent)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    // The default in `x` also replaces `y`, and the default in `width` also replaces `height`,
    // whatever was passed for them.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT)
    {
        width = child ? 0 : kDefaultWidth;
        height = child ? 0 : kDefaultHeight;
    }
    window->Thread = CurrentThreadShared();
    window->Procedure = window->Class->Procedure;
    // These three are held back for the ShowWindow call at the end. With WS_VISIBLE already set,
    // it would take the window as shown before and skip WM_SHOWWINDOW and the first invalidation.
    window->Style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    window->ExStyle = exStyle;
    window->Instance = instance;
    // For a child the menu argument carries its identifier; other windows get 0.
    window->Id = child ? reinterpret_cast<LONG_PTR>(menuOrId) : 0;
    // The position and size asked for are those of the client area. Negative sizes count as zero:
    // x 10 with width -5 gives left 10 and right 10.
    window->Client = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->NormalWindow = window->Client;
    if (windowName)
        window->Title = windowName;
    if (!window->MessageOnly)
    {
        unsigned long xWindow = CreateXWindow(thread, *window);
        if (!xWindow)
        {
            SetLastError(ERROR_NOT_READY);
            return nullptr;
        }
        window->XWindow = xWindow;
    }
    HWND handle;
    {
        std::lock_guard<std::mutex> guard(Lock());
        handle = NewWindowHandleLocked();
        window->Handle = handle;
        AddWindowLocked(window);
    }
    if (!window->Parent && !window->MessageOnly)
        WindowOfClassMade(window->Class->Name);
    ApplyCursor(thread);
    // The fields follow the order of CREATESTRUCTW, with height before width and y before x. The
    // style is the one asked for, so the procedure sees WS_VISIBLE here although the record does
    // not have it yet.
    CREATESTRUCTW create{parameter,  instance,  menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    // The order matters: a hook may replace the window procedure before WM_NCCREATE, the first
    // message, reaches it. A refusal by the hook, a zero from WM_NCCREATE or -1 from WM_CREATE
    // stops the rest.
    if (CreationRefused(thread, handle, create) ||
        !CallProcedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) ||
        CallProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    SetXTitle(thread, handle);
    RECT client;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // Read anew, because the procedure may have moved or sized the window during WM_CREATE.
        client = window->Client;
    }
    // Width in the low word, height in the high one: 640 by 480 is packed as 0x01E00280.
    CallProcedure(handle, WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(static_cast<uint32_t>(client.right - client.left),
                             static_cast<uint32_t>(client.bottom - client.top)));
    CallProcedure(handle, WM_MOVE, 0,
                  MAKELPARAM(static_cast<uint32_t>(client.left), static_cast<uint32_t>(client.top)));
    if (style & WS_VISIBLE)
    {
        // WS_MAXIMIZE wins over WS_MINIMIZE, and both win over the choice made for
        // WS_EX_NOACTIVATE. Without WS_VISIBLE neither has an effect.
        int command = (exStyle & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW;
        if (style & WS_MAXIMIZE)
            command = SW_SHOWMAXIMIZED;
        else if (style & WS_MINIMIZE)
            command = SW_SHOWMINNOACTIVE;
        ShowWindow(handle, command);
    }
    // A handler may have destroyed the window during the messages above; the caller then gets null
    // instead of a dead handle.
    return IsWindow(handle) ? handle : nullptr;
}

// Takes a window down in a fixed order: owned windows, X window hidden, input state, WM_DESTROY
// through the tree, WM_NCDESTROY through the tree, the records, and the X window last.
BOOL DestroyWindow(HWND handle)
{
    auto window = OwnWindow(handle);
    if (!window)
        return FALSE;
    ThreadState& thread = CurrentThread();
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> guard(Lock());
        // A handler that calls DestroyWindow again for the same window ends up here, so the
        // messages are not sent twice.
        if (window->Destroying)
            return TRUE;
        window->Destroying = true;
        // Gathered first and destroyed after the lock is released, since each DestroyWindow call
        // takes the lock itself and changes the thread's windows. Only windows of this thread are
        // found.
        for (HWND other : thread.Windows)
        {
            auto record = FindWindowLocked(other);
            if (record && record->Owner == handle)
                owned.push_back(other);
        }
    }
    for (HWND each : owned)
        DestroyWindow(each);
    {
        std::lock_guard<std::mutex> guard(Lock());
        // With the flag gone, ReceivesInputLocked turns down this window and its children before
        // the focus is moved away. No WM_SHOWWINDOW is sent on this path.
        window->Style &= ~WS_VISIBLE;
    }
    MapXWindow(thread, handle, false);
    ForgetDropTarget(handle);
    TakeAwayInputState(thread, handle, true);
    SendDestroy(handle);
    std::vector<HWND> removed;
    SendFinalDestroy(handle, removed);
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (HWND each : removed)
            RemoveWindowLocked(each);
    }
    // The shared pointer keeps the record alive after its removal from the table, so the X
    // window's number can still be read. It is 0 for a message-only window, which has nothing to
    // destroy here.
    if (XConnection* x = OpenConnection(thread); x && window->XWindow)
    {
        XDestroyWindow(x->Connection, window->XWindow);
        // Xlib buffers requests; without the flush the window could stay on the server until the
        // next one goes out.
        XFlush(x->Connection);
    }
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    // A remote call that brings no answer counts as a window that does not exist.
    if (IsRemoteWindow(window))
        return static_cast<BOOL>(CallRemoteWindow(window, RemoteCall::Exists).value_or(FALSE));
    return RecordOf(window) ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits do not belong to the command: 0xF023 is handled as 0xF020.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            SendMessageW(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(window, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 pressed in a child closes its top-level window. The request passes through
        // WM_SYSCOMMAND and WM_CLOSE, so the window procedure can step in at either message.
        if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT))
            SendMessageW(RootOf(window), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_ACTIVATE:
        // The high word is nonzero for a minimised window, which does not take the focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(window);
        return 0;
    case WM_MOUSEACTIVATE:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    {
        // Only a child passes the message up. GetParent gives the owner for a top-level window,
        // and the style test keeps the message from going there. When a parent also leaves it to
        // this procedure, it climbs on to the top-level window.
        HWND parent = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr;
        LRESULT answer = parent ? SendMessageW(parent, message, wParam, lParam) : 0;
        // No answer from above means the click activates the window.
        if (message == WM_MOUSEACTIVATE && !answer)
            return MA_ACTIVATE;
        return answer;
    }
    case WM_SETTEXT:
    {
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        {
            std::lock_guard<std::mutex> guard(Lock());
            auto record = FindWindowLocked(window);
            if (!record)
                return FALSE;
            record->Title = text ? text : u"";
        }
        // Called after the lock is released, and with the title already stored in the record.
        SetXTitle(CurrentThread(), window);
        return TRUE;
    }
    case WM_SETICON:
        return reinterpret_cast<LRESULT>(SetWindowIcon(window, wParam, reinterpret_cast<HICON>(lParam)));
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(GetWindowIcon(window, wParam));
    case WM_GETTEXT:
        return GetWindowTextW(window, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return GetWindowTextLengthW(window);
    case WM_PAINT:
    {
        PAINTSTRUCT paint;
        // The empty pair clears the update region; without it WM_PAINT would keep coming for a
        // window that does not paint.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CANCELMODE:
        if (GetCapture() == window)
            ReleaseCapture();
        return 0;
    default:
        return 0;
    }
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index)
    {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->Procedure);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->Instance);
    case GWLP_HWNDPARENT:
        // One index serves both relations: the parent for a child, the owner for a top-level
        // window.
        return reinterpret_cast<LONG_PTR>(window->Parent ? window->Parent : window->Owner);
    case GWLP_ID:
        return window->Id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(window->Style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(window->ExStyle);
    case GWLP_USERDATA:
        return window->UserData;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Each index that can be set returns the value it replaces. GWLP_HINSTANCE and GWLP_HWNDPARENT can
// be read with GetWindowLongPtrW but not set here: they end in ERROR_INVALID_PARAMETER.
LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR previous;
    switch (index)
    {
    case GWLP_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(window->Procedure);
        // Messages sent from now on reach the new procedure; the caller keeps the old one to pass
        // on what it does not handle.
        window->Procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWLP_ID:
        previous = window->Id;
        window->Id = value;
        return previous;
    case GWL_STYLE:
        // Visibility and the enabled state change only through their own calls.
        previous = static_cast<LONG_PTR>(window->Style);
        // Writing 0 to a visible, enabled window therefore leaves exactly WS_VISIBLE.
        window->Style =
            (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED)) | (window->Style & (WS_VISIBLE | WS_DISABLED));
        return previous;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(window->ExStyle);
        window->ExStyle = static_cast<DWORD>(value);
        return previous;
    case GWLP_USERDATA:
        previous = window->UserData;
        window->UserData = value;
        return previous;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Falls back to the owner when there is no parent, unlike GetAncestor with GA_PARENT, which gives
// null for a top-level window.
HWND GetParent(HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    return window ? (window->Parent ? window->Parent : window->Owner) : nullptr;
}

HWND GetWindow(HWND handle, UINT relation)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    // GW_OWNER is the one relation answered; any other gives null.
    return window && relation == GW_OWNER ? window->Owner : nullptr;
}

HWND GetAncestor(HWND handle, UINT relation)
{
    if (relation == GA_ROOT)
        return RootOf(handle);
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    return window && relation == GA_PARENT ? window->Parent : nullptr;
}

BOOL IsChild(HWND parent, HWND handle)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    // Climbs parent links only, so an owned window is not a child of its owner, and a window is
    // not its own child.
    while (window && window->Parent)
    {
        if (window->Parent == parent)
            return TRUE;
        window = FindWindowLocked(window->Parent);
    }
    return FALSE;
}

DWORD GetWindowThreadProcessId(HWND handle, DWORD* processId)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
        return 0;
    // Written only when the window is found; for an unknown handle the caller's variable keeps its
    // old value.
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return window->Thread->ThreadId;
}

// Windows of this process come first. With a title given, the search ends there, and a miss
// returns null.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    HWND found = FindOwnWindow(className, windowName);
    // Another process's window is found by its class alone, as a second start looks for it.
    return found || windowName ? found : FindRemoteWindow(className);
}
