/*
 * Opens, keeps and closes the X server connection of a GUI thread. Connection makes a single
 * attempt per ThreadState: it runs the process-wide Xlib setup, opens the display and fills an
 * XConnection with the screen's defaults, a graphics context and the window manager's atoms. Later
 * calls return what that attempt left, while OpenConnection merely looks and opens nothing.
 * DefaultPixels adds the colour mapping on first use, and CloseConnection frees resources through
 * the display before it closes it and drops the record.
 */
#include "Platform/Gui/XConnection.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Gui/PixelFormat.h"

#include <X11/XKBlib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Platform::Gui
{
namespace
{
// Xlib's default handler ends the process. A request that a window manager can make fail
// (the input focus on a window it has not mapped yet) is expected; anything else is logged.
int ReportXError(Display* display, XErrorEvent* error)
{
    constexpr unsigned char kSetInputFocus = 42; // the core protocol's request number
    if (error->request_code == kSetInputFocus && error->error_code == BadMatch)
        return 0;
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    char line[400];
    std::snprintf(line, sizeof line, "X error: %s (request %u.%u, resource 0x%lx)\n", text, error->request_code,
                  error->minor_code, error->resourceid);
    OutputDebugStringA(line);
    // Xlib ignores the value; returning at all is what lets the process go on.
    return 0;
}
}

void PrepareXlib()
{
    // XInitThreads has to come before other Xlib calls, and several GUI threads may arrive here
    // together: call_once holds the later ones until the first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(ReportXError);
    });
}

XConnection* Connection(ThreadState& thread)
{
    if (thread.X || thread.XOpenTried)
    {
        if (!thread.X)
            SetLastError(ERROR_NOT_READY);
        return thread.X.get();
    }
    // Set before the attempt, so that a failure is remembered too: the next call returns null with
    // ERROR_NOT_READY without trying the server again.
    thread.XOpenTried = true;
    PrepareXlib();
    const char* name = thread.DisplayName.empty() ? nullptr : thread.DisplayName.c_str();
    Display* display = XOpenDisplay(name);
    if (!display)
    {
        OutputDebugStringA("no X display: windows cannot be made\n");
        SetLastError(ERROR_NOT_READY);
        return nullptr;
    }
    auto connection = std::make_unique<XConnection>();
    connection->Connection = display;
    connection->Screen = DefaultScreen(display);
    connection->Root = RootWindow(display, connection->Screen);
    connection->DefaultVisual = DefaultVisual(display, connection->Screen);
    connection->Depth = DefaultDepth(display, connection->Screen);
    connection->Context = XCreateGC(display, connection->Root, 0, nullptr);
    connection->WmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    connection->WmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    connection->NetWmName = XInternAtom(display, "_NET_WM_NAME", False);
    connection->Utf8String = XInternAtom(display, "UTF8_STRING", False);
    connection->MotifWmHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    connection->NetWorkArea = XInternAtom(display, "_NET_WORKAREA", False);
    // A held key then repeats as presses alone, so that a repeat is told from a new press.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    thread.X = std::move(connection);
    return thread.X.get();
}

XConnection* OpenConnection(ThreadState& thread)
{
    return thread.X.get();
}

const PixelMapping& DefaultPixels(XConnection& x)
{
    // The reference points into the connection's own mapping, so callers must not keep it past
    // CloseConnection.
    if (!x.Pixels)
        x.Pixels =
            std::make_shared<PixelMapping>(x.Connection, x.DefaultVisual, DefaultColormap(x.Connection, x.Screen));
    return *x.Pixels;
}

void CloseConnection(ThreadState& thread, const std::vector<unsigned long>& windows)
{
    if (!thread.X)
        return;
    // The windows, cursors and graphics context are all freed through this display, so
    // XCloseDisplay has to come after them.
    Display* display = thread.X->Connection;
    for (unsigned long window : windows)
        XDestroyWindow(display, window);
    for (auto& cursor : thread.X->FontCursors)
        XFreeCursor(display, cursor.second);
    if (thread.X->Blank)
        XFreeCursor(display, thread.X->Blank);
    XFreeGC(display, thread.X->Context);
    XCloseDisplay(display);
    // XOpenTried stays set here, so a later Connection call finds no connection and returns null
    // rather than opening a second one.
    thread.X.reset();
}
}
