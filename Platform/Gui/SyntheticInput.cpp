/*
 * Produces pointer and keyboard input through XTest, and close and focus requests through ordinary
 * X calls, on the calling thread's own connection. Each of these ends in a round trip to the
 * server, so the resulting events are on their way into that connection before the function
 * returns. The grab check alone opens a second connection, as it has to act as a different client.
 */
#include "Platform/Gui/SyntheticInput.h"

#include "Platform/Gui/Keyboard.h"
#include "Platform/Gui/XConnection.h"

#include <X11/extensions/XTest.h>

namespace Platform
{
namespace
{
// The out values are required by the query but not used; only the presence of the extension
// matters.
Display* TestDisplay()
{
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    if (!x)
        return nullptr;
    int event, error, major, minor;
    if (!XTestQueryExtension(x->Connection, &event, &error, &major, &minor))
        return nullptr;
    return x->Connection;
}

// Returns true so that it can close a chain of && conditions. False in XSync keeps the queued
// events, which the thread's message handling still has to see.
bool Done(Display* display)
{
    XSync(display, False);
    return true;
}
}

bool MovePointer(int screenX, int screenY)
{
    Display* display = TestDisplay();
    // Screen -1 means the screen the pointer is on.
    return display && XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime) && Done(display);
}

bool PressButton(int button, bool down)
{
    Display* display = TestDisplay();
    return display && XTestFakeButtonEvent(display, static_cast<unsigned>(button), down, CurrentTime) && Done(display);
}

bool ClickButton(int button)
{
    // A press that fails is not followed by a release.
    return PressButton(button, true) && PressButton(button, false);
}

bool PressKey(int virtualKey, bool down)
{
    Display* display = TestDisplay();
    if (!display)
        return false;
    // 0 when the server's current layout has no key for the symbol; nothing is sent then.
    KeyCode code = XKeysymToKeycode(display, Gui::KeysymOfVirtualKey(virtualKey));
    return code && XTestFakeKeyEvent(display, code, down, CurrentTime) && Done(display);
}

bool TypeKey(int virtualKey)
{
    return PressKey(virtualKey, true) && PressKey(virtualKey, false);
}

bool SendCloseRequest(HWND window)
{
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    auto record = Gui::RecordOf(window);
    if (!x || !record || !record->XWindow)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = record->XWindow;
    // The message type is WM_PROTOCOLS; the first data value says which protocol is meant.
    event.xclient.message_type = x->WmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x->WmDeleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x->Connection, record->XWindow, False, NoEventMask, &event);
    return Done(x->Connection);
}

bool MoveXFocus(HWND window)
{
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    // Null is a valid request and sends the focus to the root window, whereas a window without a
    // record or an X window is an error.
    auto record = window ? Gui::RecordOf(window) : nullptr;
    if (!x || (window && (!record || !record->XWindow)))
        return false;
    XSetInputFocus(x->Connection, record ? record->XWindow : x->Root, RevertToPointerRoot, CurrentTime);
    return Done(x->Connection);
}
}

namespace Platform
{
bool OtherClientCanGrabPointer()
{
    Display* own = TestDisplay();
    if (!own)
        return false;
    Display* other = XOpenDisplay(DisplayString(own));
    if (!other)
        return false;
    int result = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                              None, None, CurrentTime);
    // Released at once, so that the check itself leaves no grab behind.
    if (result == GrabSuccess)
        XUngrabPointer(other, CurrentTime);
    XCloseDisplay(other);
    return result == GrabSuccess;
}
}
