/*
 * Lets tests look at windows from the X server's side and choose the display a thread talks to.
 * The work goes through the calling thread's own X connection, so what a call sees depends on that
 * thread's display. Pixel reads fetch an XImage, turn it into ARGB values through a pixel mapping
 * and free it. Title searches walk the root window's direct children and compare their UTF-8 name
 * property. Out parameters hold a result only when the call returns true.
 */
#include "Platform/Gui/GuiTestHooks.h"

#include "Platform/Gui/PixelFormat.h"
#include "Platform/Gui/XConnection.h"

#include <optional>

namespace Platform
{
void UseDisplayOnThisThread(const std::string& displayName)
{
    Gui::ThreadState& thread = Gui::CurrentThread();
    // The same name with no open connection still goes on, so the state below is reset for a new
    // attempt.
    if (thread.DisplayName == displayName && thread.X)
        return;
    // A connection the thread holds to the display it used before is of no use on this one:
    // the thread's next need opens the named display.
    Gui::CloseConnection(thread, {});
    // Back to its initial value, as for a thread that has not tried to open a connection yet.
    thread.XOpenTried = false;
    thread.DisplayName = displayName;
}

void SynchronizeDisplay()
{
    // The False argument keeps events that have arrived in the queue; True would throw them away
    // unread.
    if (Gui::XConnection* x = Gui::OpenConnection(Gui::CurrentThread()))
        XSync(x->Connection, False);
}

bool ReadWindowPixels(HWND handle, std::vector<uint32_t>& pixels, int& width, int& height)
{
    // Only the calling thread's windows qualify, since an X connection is used only by the thread
    // that owns it.
    auto window = Gui::OwnWindow(handle);
    Gui::XConnection* x = window ? Gui::OpenConnection(Gui::CurrentThread()) : nullptr;
    if (!x || !window->XWindow)
        return false;
    Display* display = x->Connection;
    XWindowAttributes attributes;
    // XGetImage on a window that is not viewable is a protocol error, not a null result, so the
    // state is asked first.
    if (!XGetWindowAttributes(display, window->XWindow, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window->XWindow, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    width = attributes.width;
    height = attributes.height;
    // A layered window has a visual of its own, of channel masks.
    std::optional<Gui::PixelMapping> own;
    if (attributes.visual != x->DefaultVisual)
        own.emplace(display, attributes.visual, attributes.colormap);
    // The optional owns a mapping made for this call and has to outlive the loop that reads
    // through this reference.
    const Gui::PixelMapping& mapping = own ? *own : Gui::DefaultPixels(*x);
    // Widened before multiplying so that the product is not formed in int. At width 4 the pixel at
    // column 1, row 2 lands at 2 * 4 + 1 = 9.
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x0 = 0; x0 < width; ++x0)
            pixels[static_cast<size_t>(y) * width + x0] = Gui::GetArgb(image, mapping, x0, y);
    XDestroyImage(image);
    return true;
}

bool ReadScreenPixels(const RECT& area, std::vector<uint32_t>& pixels)
{
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    // Right and bottom are exclusive: on a screen 800 wide, right = 800 is still accepted and 801
    // is not.
    if (!x || area.right <= area.left || area.bottom <= area.top || area.left < 0 || area.top < 0 ||
        area.right > DisplayWidth(x->Connection, x->Screen) || area.bottom > DisplayHeight(x->Connection, x->Screen))
        return false;
    int width = area.right - area.left, height = area.bottom - area.top;
    XSync(x->Connection, False);
    XImage* image = XGetImage(x->Connection, x->Root, area.left, area.top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    pixels.resize(static_cast<size_t>(width) * height);
    const Gui::PixelMapping& mapping = Gui::DefaultPixels(*x);
    for (int y = 0; y < height; ++y)
        for (int column = 0; column < width; ++column)
            pixels[static_cast<size_t>(y) * width + column] = Gui::GetArgb(image, mapping, column, y);
    XDestroyImage(image);
    return true;
}

namespace
{
// Reads at most 1024 units of 32 bits, so a title is cut after 4096 bytes. A window without the
// property gives an empty string.
std::string WindowTitle(Gui::XConnection* x, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* bytes = nullptr;
    std::string title;
    // The call also reports Success when the property is missing or of another type; bytes and
    // format tell whether there is text. With format 8, items counts bytes.
    if (XGetWindowProperty(x->Connection, window, x->NetWmName, 0, 1024, False, x->Utf8String, &type, &format, &items,
                           &after, &bytes) == Success &&
        bytes && format == 8)
        title.assign(reinterpret_cast<const char*>(bytes), items);
    // Xlib may hand out a buffer even when the title was not taken from it, so it is freed on its
    // own condition.
    if (bytes)
        XFree(bytes);
    return title;
}

// The topmost viewable top-level window titled `title`; 0 when none.
Window TopmostTitled(Gui::XConnection* x, const std::string& title, XWindowAttributes& attributes)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A null connection is accepted here, which lets callers pass on what Connection returned
    // without a check.
    if (!x || !XQueryTree(x->Connection, x->Root, &root, &parent, &children, &count))
        return 0;
    // The loop stops at the first match, so attributes then describe the window found. Without a
    // match they hold whatever was looked at last.
    Window found = 0;
    // Children come bottom first.
    for (unsigned i = count; i-- > 0 && !found;)
        if (XGetWindowAttributes(x->Connection, children[i], &attributes) && attributes.map_state == IsViewable &&
            WindowTitle(x, children[i]) == title)
            found = children[i];
    if (children)
        XFree(children);
    return found;
}
}

std::vector<std::string> ListScreenWindows()
{
    std::vector<std::string> titles;
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!x || !XQueryTree(x->Connection, x->Root, &root, &parent, &children, &count))
        return titles;
    // Counting upwards keeps the server's bottom-first order. A viewable window without a title
    // adds an empty string.
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x->Connection, children[i], &attributes) && attributes.map_state == IsViewable)
            titles.push_back(WindowTitle(x, children[i]));
    }
    if (children)
        XFree(children);
    return titles;
}

bool RaiseScreenWindow(const std::string& title)
{
    Gui::XConnection* x = Gui::Connection(Gui::CurrentThread());
    XWindowAttributes attributes;
    Window window = TopmostTitled(x, title, attributes);
    // A window other than 0 also proves that x is not null, which the calls below rely on.
    if (!window)
        return false;
    XRaiseWindow(x->Connection, window);
    XSync(x->Connection, False);
    return true;
}

bool FindScreenWindow(const std::string& title, RECT& area)
{
    XWindowAttributes attributes;
    if (!TopmostTitled(Gui::Connection(Gui::CurrentThread()), title, attributes))
        return false;
    // The position is relative to the parent, here the root, and so already in screen coordinates:
    // x 10 and width 200 give left 10 and right 210.
    area = {attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
    return true;
}
}
