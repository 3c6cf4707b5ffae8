// The X windows behind our windows: made, mapped, titled, focused and raised by the thread
// that owns them.
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/XConnection.h"
#include "Platform/Text/TextConversion.h"

#include <cerrno>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace Platform::Gui
{
namespace
{
// What a window manager reads to decorate a window: the Motif hints of its caption, frame and
// boxes.
struct MotifHints
{
    // Xlib takes format 32 property data as an array of longs, also where a long has 64 bits, so
    // every field is one and CreateXWindow passes the struct as five elements. Flags names the
    // fields that count: HintsOf sets the bits of Functions and Decorations alone.
    unsigned long Flags;
    unsigned long Functions;
    unsigned long Decorations;
    long InputMode;
    unsigned long State;
};
constexpr unsigned long kMotifFunctions = 1, kMotifDecorations = 2;
constexpr unsigned long kFunctionResize = 2, kFunctionMove = 4, kFunctionMinimize = 8, kFunctionMaximize = 16,
                        kFunctionClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorResizeh = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
                        kDecorMaximize = 64;

// Starts from a window that can only be moved and adds what each style bit grants. WS_CAPTION |
// WS_SYSMENU, for example, gives Functions 4 | 32 = 36 and Decorations 8 | 2 | 16 = 26.
MotifHints HintsOf(DWORD style)
{
    MotifHints hints{kMotifFunctions | kMotifDecorations, kFunctionMove, 0, 0, 0};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; a plain & test would take a window with
    // just a border for a captioned one.
    if ((style & WS_CAPTION) == WS_CAPTION)
        hints.Decorations |= kDecorTitle | kDecorBorder;
    if (style & WS_SYSMENU)
    {
        hints.Decorations |= kDecorMenu;
        hints.Functions |= kFunctionClose;
    }
    if (style & WS_THICKFRAME)
    {
        hints.Decorations |= kDecorResizeh | kDecorBorder;
        hints.Functions |= kFunctionResize;
    }
    if (style & WS_MINIMIZEBOX)
    {
        hints.Decorations |= kDecorMinimize;
        hints.Functions |= kFunctionMinimize;
    }
    if (style & WS_MAXIMIZEBOX)
    {
        hints.Decorations |= kDecorMaximize;
        hints.Functions |= kFunctionMaximize;
    }
    return hints;
}

// Falls back to the root window when the parent is not found or has no X window yet. Takes Lock(),
// a plain mutex, so the caller must not hold it.
unsigned long ParentXWindow(const XConnection& x, const WindowRecord& window)
{
    if (!window.Parent)
        return x.Root;
    std::lock_guard<std::mutex> guard(Lock());
    auto parent = FindWindowLocked(window.Parent);
    return parent && parent->XWindow ? parent->XWindow : x.Root;
}

// Answers 0 for an unknown handle and then leaves topLevel and visible untouched, so callers set
// them to false beforehand. The lock ends with the call, and callers must not hold it already.
unsigned long XWindowOf(HWND handle, bool* topLevel = nullptr, bool* visible = nullptr)
{
    std::lock_guard<std::mutex> guard(Lock());
    auto window = FindWindowLocked(handle);
    if (!window)
        return 0;
    if (topLevel)
        *topLevel = !window->Parent;
    if (visible)
        *visible = VisibleLocked(*window);
    return window->XWindow;
}
}

void SetXSizeHints(ThreadState& thread, unsigned long xWindow, const RECT& client, DWORD style)
{
    XConnection* x = OpenConnection(thread);
    if (!x || !xWindow)
        return;
    Display* display = x->Connection;
    // X refuses a window of zero width or height, so an empty side becomes 1: a client area from
    // (10, 20) to (10, 50) gives 1 by 30.
    int width = std::max<LONG>(1, client.right - client.left);
    int height = std::max<LONG>(1, client.bottom - client.top);
    XSizeHints* size = XAllocSizeHints();
    // The position is the client area's own: a window manager leaves it there and puts its frame
    // around it, so that the place a window is closed at is the place it comes back to.
    size->flags = USPosition | USSize | PPosition | PSize | PWinGravity;
    size->win_gravity = StaticGravity;
    size->x = client.left;
    size->y = client.top;
    size->width = width;
    size->height = height;
    // A window without a sizing border keeps the size it is given, by us alone.
    if (!(style & WS_THICKFRAME))
    {
        // Equal limits tell the window manager that the user may not resize the window. They
        // follow the rectangle passed in, so a new size needs new hints.
        size->flags |= PMinSize | PMaxSize;
        size->min_width = size->max_width = width;
        size->min_height = size->max_height = height;
    }
    XSetWMNormalHints(display, xWindow, size);
    XFree(size);
}

// Answers the new window's id, or 0. The window is not mapped here and the id is not stored in the
// record: both are left to the caller. Must be called without Lock() held, since ParentXWindow and
// XWindowOf take it.
unsigned long CreateXWindow(ThreadState& thread, const WindowRecord& window)
{
    XConnection* x = Connection(thread);
    if (!x)
        return 0;
    Display* display = x->Connection;
    XSetWindowAttributes attributes{};
    // Without a background the server does not clear exposed areas before we paint them, which
    // would flicker.
    attributes.background_pixmap = None;
    // On a resize the old picture stays at the top left; by default the server would discard it.
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask | LeaveWindowMask;
    // Pop-ups without a caption (menus, lists, tips, splash screens) are placed by us alone.
    attributes.override_redirect =
        !window.Parent && (window.Style & WS_POPUP) && (window.Style & WS_CAPTION) != WS_CAPTION;
    // The server reads just the attributes whose bits are in the mask, so a field set above or
    // below needs its bit here.
    unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect;
    // A layered window's picture keeps its alpha where the server has a visual for it.
    int depth = CopyFromParent;
    Visual* visual = CopyFromParent;
    if (!window.Parent && (window.ExStyle & WS_EX_LAYERED) && FindArgbVisual(*x))
    {
        depth = 32;
        visual = x->ArgbVisual;
        // A window of another depth than its parent's needs its own colormap and border pixel: the
        // defaults are taken from the parent, and the server would refuse the window with
        // BadMatch.
        attributes.colormap = x->ArgbColormap;
        attributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    int width = std::max<LONG>(1, window.Client.right - window.Client.left);
    int height = std::max<LONG>(1, window.Client.bottom - window.Client.top);
    ::Window created = XCreateWindow(display, ParentXWindow(*x, window), window.Client.left, window.Client.top,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 0, depth, InputOutput,
                                     visual, mask, &attributes);
    if (!created)
        return 0;
    // These properties are for the window manager, which looks after top-level windows and reads
    // them when the window is mapped, so they are set before that.
    if (!window.Parent)
    {
        // With this protocol listed, the close button sends us a message; without it, the window
        // manager may cut the whole connection.
        XSetWMProtocols(display, created, &x->WmDeleteWindow, 1);
        SetXSizeHints(thread, created, window.Client, window.Style);
        MotifHints hints = HintsOf(window.Style);
        XChangeProperty(display, created, x->MotifWmHints, x->MotifWmHints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&hints), 5);
        XWMHints* wmHints = XAllocWMHints();
        wmHints->flags = InputHint;
        wmHints->input = True;
        XSetWMHints(display, created, wmHints);
        XFree(wmHints);
        // Window managers and task bars group and name windows by their program and class.
        std::string className = Utf16ToUtf8(window.Class->Name.data(), window.Class->Name.size());
        // The hint only points at the strings; XSetClassHint copies them into the property, so
        // className must live until that call.
        XClassHint classHint{program_invocation_short_name, className.data()};
        XSetClassHint(display, created, &classHint);
        if (window.Owner)
        {
            if (unsigned long owner = XWindowOf(window.Owner))
                XSetTransientForHint(display, created, owner);
        }
    }
    return created;
}

void MapXWindow(ThreadState& thread, HWND handle, bool map)
{
    XConnection* x = OpenConnection(thread);
    unsigned long xWindow = XWindowOf(handle);
    if (!x || !xWindow)
        return;
    if (map)
        XMapWindow(x->Connection, xWindow);
    else
        XUnmapWindow(x->Connection, xWindow);
    // Requests wait in Xlib's buffer; without the flush the change could stay unseen until a later
    // call sends it.
    XFlush(x->Connection);
}

void SetXTitle(ThreadState& thread, HWND handle)
{
    XConnection* x = OpenConnection(thread);
    std::string title;
    bool topLevel = false;
    unsigned long xWindow = XWindowOf(handle, &topLevel);
    {
        // XWindowOf has released the lock by now; taking it twice at once would deadlock. The
        // title is converted into a string of our own, so the X calls below run without the lock.
        std::lock_guard<std::mutex> guard(Lock());
        auto window = FindWindowLocked(handle);
        if (!window)
            return;
        title = Utf16ToUtf8(window->Title.data(), window->Title.size());
    }
    if (!x || !xWindow || !topLevel)
        return;
    auto bytes = reinterpret_cast<const unsigned char*>(title.c_str());
    XChangeProperty(x->Connection, xWindow, x->NetWmName, x->Utf8String, 8, PropModeReplace, bytes,
                    static_cast<int>(title.size()));
    // The older property serves window managers that do not read the first one. Both lengths count
    // UTF-8 bytes, not characters: "é" counts 2.
    XChangeProperty(x->Connection, xWindow, XA_WM_NAME, x->Utf8String, 8, PropModeReplace, bytes,
                    static_cast<int>(title.size()));
    XFlush(x->Connection);
}

void GiveXFocus(ThreadState& thread, HWND handle)
{
    XConnection* x = OpenConnection(thread);
    bool visible = false;
    unsigned long xWindow = XWindowOf(handle, nullptr, &visible);
    // Focusing a window that is not viewable is an X error (BadMatch), so hidden windows are left
    // out.
    if (!x || !xWindow || !visible)
        return;
    // This is the number the next request will get, so no other X call may come between this line
    // and XSetInputFocus.
    thread.OwnFocusSerial = NextRequest(x->Connection);
    XSetInputFocus(x->Connection, xWindow, RevertToParent, CurrentTime);
    XFlush(x->Connection);
}

void RaiseXWindow(ThreadState& thread, HWND handle)
{
    XConnection* x = OpenConnection(thread);
    unsigned long xWindow = XWindowOf(handle);
    if (!x || !xWindow)
        return;
    XRaiseWindow(x->Connection, xWindow);
    XFlush(x->Connection);
}

// Searches the thread's own windows one by one, skipping handles without a record; a window of
// another thread gives null.
HWND WindowOfX(ThreadState& thread, unsigned long xWindow)
{
    std::lock_guard<std::mutex> guard(Lock());
    for (HWND handle : thread.Windows)
    {
        auto window = FindWindowLocked(handle);
        if (window && window->XWindow == xWindow)
            return handle;
    }
    return nullptr;
}
}
