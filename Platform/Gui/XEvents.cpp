// X events as the window substitute takes them in: input is queued raw (the messages it
// becomes are decided when it is taken out), exposures go into update regions, the window
// manager's moves, sizes, restacking and focus changes reach the windows at once.
#include "Platform/Core/TimeApi.h"
#include "Platform/Gui/Keyboard.h"
#include "Platform/Gui/QueueParts.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/XConnection.h"
#include "Platform/Gui/XDnd.h"

#include <X11/Xutil.h>

#include <vector>

namespace Platform::Gui
{
namespace
{
void QueueInput(ThreadState& thread, InputEvent&& input)
{
    std::lock_guard<std::mutex> guard(Lock());
    if (input.Type == InputEvent::Motion && !thread.Input.empty() && thread.Input.back().Type == InputEvent::Motion &&
        thread.Input.back().Window == input.Window)
        thread.Input.back() = std::move(input); // only the latest position of a move matters
    else
        thread.Input.push_back(std::move(input));
}

// Pointer input, which also moves the queue's last pointer position.
void QueuePointer(ThreadState& thread, InputEvent&& input)
{
    POINT screen = input.Screen;
    QueueInput(thread, std::move(input));
    std::lock_guard<std::mutex> guard(Lock());
    thread.Queue->LastPointer = screen;
}

void OnPointer(ThreadState& thread, HWND window, const XEvent& event)
{
    InputEvent input;
    input.Window = window;
    input.Time = timeGetTime();
    if (event.type == MotionNotify)
    {
        input.Type = InputEvent::Motion;
        input.Client = {event.xmotion.x, event.xmotion.y};
        input.Screen = {event.xmotion.x_root, event.xmotion.y_root};
    }
    else
    {
        input.Type = InputEvent::Button;
        input.XButton = static_cast<int>(event.xbutton.button);
        input.Press = event.type == ButtonPress;
        input.Client = {event.xbutton.x, event.xbutton.y};
        input.Screen = {event.xbutton.x_root, event.xbutton.y_root};
    }
    QueuePointer(thread, std::move(input));
}

// The pointer crossing a window's border with no button held is a move at the crossing point:
// a window that follows the pointer sees it leave (X sends no move outside the window then) and
// come back. While a button is held X's own grab delivers the moves.
void OnCrossing(ThreadState& thread, HWND window, const XCrossingEvent& event)
{
    constexpr unsigned kButtons = Button1Mask | Button2Mask | Button3Mask;
    if (event.mode != NotifyNormal || (event.state & kButtons) || event.detail == NotifyInferior)
        return;
    InputEvent input;
    input.Window = window;
    input.Time = timeGetTime();
    input.Type = InputEvent::Motion;
    input.Client = {event.x, event.y};
    input.Screen = {event.x_root, event.y_root};
    QueuePointer(thread, std::move(input));
}

void OnKey(ThreadState& thread, HWND window, XEvent& event)
{
    KeySym unshifted = XLookupKeysym(&event.xkey, 0);
    KeyIdentity key = IdentifyKey(event.xkey.keycode, unshifted);
    if (!key.VirtualKey)
        return;
    InputEvent input;
    input.Type = InputEvent::Key;
    input.Window = window;
    input.Press = event.type == KeyPress;
    input.VirtualKey = key.VirtualKey;
    input.ScanCode = key.ScanCode;
    input.Extended = key.Extended;
    input.Time = timeGetTime();
    if (input.Press)
    {
        char text[16];
        KeySym shifted = NoSymbol;
        int length = XLookupString(&event.xkey, text, sizeof text, &shifted, nullptr);
        input.Characters = CharactersOfKeysym(shifted, text, length);
    }
    QueueInput(thread, std::move(input));
}

// The X window of ours, or the window manager's frame around it, that is a child of the root.
::Window TopOfStack(XConnection& x, ::Window window, bool reparented)
{
    while (reparented && window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x.Connection, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == x.Root)
            break;
        window = parent;
    }
    return window;
}

// The order of our top-level windows follows the server's stacking, which other clients (a
// window manager, a program raising a window) change too: WindowFromPoint must find the window
// the screen shows at a point, or a window would keep a pointer capture it no longer lies under.
void FollowStacking(XConnection& x)
{
    struct Stacked
    {
        HWND handle;
        ::Window xWindow;
        bool reparented;
    };
    std::vector<Stacked> ours;
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (HWND handle : ZOrderLocked())
            if (auto window = FindWindowLocked(handle); window && window->XWindow)
                ours.push_back({handle, window->XWindow, window->XReparented});
    }
    for (Stacked& window : ours)
        window.xWindow = TopOfStack(x, window.xWindow, window.reparented);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x.Connection, x.Root, &root, &parent, &children, &count))
        return;
    std::vector<HWND> bottomToTop;
    for (unsigned int i = 0; i < count; ++i)
        for (const Stacked& window : ours)
            if (window.xWindow && window.xWindow == children[i])
                bottomToTop.push_back(window.handle);
    if (children)
        XFree(children);
    std::lock_guard<std::mutex> guard(Lock());
    for (HWND handle : bottomToTop)
        RaiseLocked(handle); // one destroyed meanwhile is no longer in the order: nothing happens
}

void OnConfigure(ThreadState& thread, XConnection& x, HWND handle, const XConfigureEvent& event)
{
    RECT client;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto window = FindWindowLocked(handle);
        if (!window || window->Parent)
            return;
        client = window->Client;
        if (window->XReparented && !event.send_event)
        {
            // In a window manager's frame the position is the frame's; ask for the screen's.
            client.left = client.right = client.top = client.bottom = INT32_MIN;
        }
    }
    int left = event.x, top = event.y;
    if (client.left == INT32_MIN)
    {
        ::Window child;
        XTranslateCoordinates(x.Connection, event.window, x.Root, 0, 0, &left, &top, &child);
    }
    RECT now{left, top, left + event.width, top + event.height};
    ApplyClientRect(handle, now, true);
    FollowStacking(x);
}

void OnFocusIn(ThreadState& thread, HWND handle, const XFocusChangeEvent& event)
{
    if (event.mode != NotifyNormal && event.mode != NotifyWhileGrabbed)
        return;
    if (event.detail == NotifyInferior || event.detail == NotifyPointer)
        return;
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto window = FindWindowLocked(handle);
        if (!window || window->Parent || thread.Active == handle || !ReceivesInputLocked(*window))
            return;
    }
    Activate(thread, handle, WA_ACTIVE, false);
}

void OnFocusOut(ThreadState& thread, XConnection& x, HWND handle, const XFocusChangeEvent& event)
{
    if (event.mode != NotifyNormal || event.detail == NotifyInferior || event.detail == NotifyPointer)
        return;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (thread.Active != handle)
            return;
    }
    ::Window focus;
    int revert;
    XGetInputFocus(x.Connection, &focus, &revert);
    {
        std::lock_guard<std::mutex> guard(Lock());
        for (auto& entry : WindowsLocked())
            if (entry.second->XWindow == focus)
                return; // moved to another window of ours: its FocusIn or our own call decides
    }
    Activate(thread, nullptr, WA_INACTIVE, false);
}

void Dispatch(ThreadState& thread, XConnection& x, XEvent& event)
{
    HWND window = WindowOfX(thread, event.xany.window);
    if (event.type == MappingNotify)
    {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (!window)
        return;
    switch (event.type)
    {
    case Expose:
    {
        RECT exposed{event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                     event.xexpose.y + event.xexpose.height};
        std::lock_guard<std::mutex> guard(Lock());
        if (auto record = FindWindowLocked(window))
            InvalidateLocked(*record, &exposed, true);
        break;
    }
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
        OnPointer(thread, window, event);
        break;
    case EnterNotify:
    case LeaveNotify:
        OnCrossing(thread, window, event.xcrossing);
        break;
    case KeyPress:
    case KeyRelease:
        OnKey(thread, window, event);
        break;
    case ConfigureNotify:
        OnConfigure(thread, x, window, event.xconfigure);
        break;
    case ReparentNotify:
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (auto record = FindWindowLocked(window))
            record->XReparented = event.xreparent.parent != x.Root;
        break;
    }
    // Focus changes that our own activation caused, or that it has overtaken, are ours already.
    case FocusIn:
        if (event.xfocus.serial > thread.OwnFocusSerial)
            OnFocusIn(thread, window, event.xfocus);
        break;
    case FocusOut:
        if (event.xfocus.serial > thread.OwnFocusSerial)
            OnFocusOut(thread, x, window, event.xfocus);
        break;
    case ClientMessage:
        if (HandleXdndMessage(thread, x, window, event.xclient))
            break;
        if (event.xclient.message_type == x.WmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == x.WmDeleteWindow)
        {
            InputEvent input;
            input.Type = InputEvent::CloseRequest;
            input.Window = RootOf(window);
            input.Time = timeGetTime();
            std::lock_guard<std::mutex> guard(Lock());
            input.Screen = thread.Queue->LastPointer;
            thread.Input.push_back(std::move(input));
        }
        break;
    default:
        break;
    }
}
}

void ReadXEvents(ThreadState& thread)
{
    XConnection* x = OpenConnection(thread);
    if (!x)
        return;
    while (XPending(x->Connection))
    {
        XEvent event;
        XNextEvent(x->Connection, &event);
        Dispatch(thread, *x, event);
    }
}

bool XEventsWaiting(ThreadState& thread)
{
    XConnection* x = OpenConnection(thread);
    return x && XEventsQueued(x->Connection, QueuedAfterFlush) > 0;
}

int XDescriptor(ThreadState& thread)
{
    XConnection* x = OpenConnection(thread);
    return x ? ConnectionNumber(x->Connection) : -1;
}
}
