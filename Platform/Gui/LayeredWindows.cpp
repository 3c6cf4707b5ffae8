/*
 * Gives a layered window its content by turning the caller's pixels into the background pixmap of
 * its X window. UpdateLayeredWindowPixels checks the window, moves and sizes it, has ImageOf
 * convert the pixels to the visual the window really has, and then uploads and installs the
 * picture. FindArgbVisual finds the 32-bit visual and keeps it in the connection, while
 * LayeredWindowKeepsAlpha asks the server what depth a window ended up with.
 */
#include "Platform/Gui/LayeredWindows.h"

#include "Platform/Gui/PixelFormat.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/XConnection.h"

#include <X11/Xutil.h>

#include <cstdlib>

using namespace Platform::Gui;

namespace Platform::Gui
{
bool FindArgbVisual(XConnection& x)
{
    if (!x.ArgbLookedUp)
    {
        // Set before the search, so that a server without such a visual is asked only once per
        // connection.
        x.ArgbLookedUp = true;
        XVisualInfo info{};
        if (XMatchVisualInfo(x.Connection, x.Screen, 32, TrueColor, &info))
        {
            x.ArgbVisual = info.visual;
            // X requires a colormap of the same visual for a window whose visual differs from its
            // parent's.
            x.ArgbColormap = XCreateColormap(x.Connection, x.Root, info.visual, AllocNone);
        }
    }
    return x.ArgbVisual != nullptr;
}
}

namespace
{
// An image of the pixels for a drawable of that visual and depth: a 32-bit one takes the
// premultiplied values as they are, alpha included; any other shows them over black.
XImage* ImageOf(XConnection& connection, Visual* visual, int depth, const SIZE& size, const uint32_t* pixels)
{
    Display* display = connection.Connection;
    // Created without data so that Xlib works out the padded row length, from which the buffer is
    // then sized.
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(size.cx), static_cast<unsigned>(size.cy), 32, 0);
    if (!image)
        return nullptr;
    // The buffer must come from malloc, because XDestroyImage releases it with free.
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * size.cy));
    if (!image->data)
    {
        XDestroyImage(image);
        return nullptr;
    }
    // Depth 32 alone is not enough: the masks must also match 0xAARRGGBB for the values to be
    // stored unchanged.
    bool withAlpha =
        depth == 32 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    // Without the ARGB visual the window has the default one.
    const PixelMapping* mapping = withAlpha ? nullptr : &DefaultPixels(connection);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
        {
            uint32_t argb = pixels[static_cast<size_t>(y) * size.cx + x];
            if (withAlpha)
                XPutPixel(image, x, y, argb);
            else
                PutArgb(image, *mapping, x, y, argb);
        }
    return image;
}
}

BOOL UpdateLayeredWindowPixels(HWND handle, const POINT* position, const SIZE& size, const uint32_t* pixels)
{
    auto window = OwnWindow(handle);
    if (!window || window->Parent || !(window->ExStyle & WS_EX_LAYERED) || size.cx <= 0 || size.cy <= 0 || !pixels)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    XConnection* x = OpenConnection(CurrentThread());
    if (!x || !window->XWindow)
    {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    RECT client;
    {
        // The rectangle is copied under the lock, which is released again before SetWindowPos
        // runs.
        std::lock_guard<std::mutex> guard(Lock());
        client = window->Client;
    }
    POINT at = position ? *position : POINT{client.left, client.top};
    // Window and picture get the same size, as X tiles a background pixmap over a larger window.
    SetWindowPos(handle, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);

    // The picture becomes the X window's background, which the server shows on every exposure
    // without asking us.
    Display* display = x->Connection;
    // The server's own visual and depth are used because a background pixmap must have its
    // window's depth.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window->XWindow, &attributes))
        return FALSE;
    XImage* image = ImageOf(*x, attributes.visual, attributes.depth, size, pixels);
    if (!image)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    Pixmap picture = XCreatePixmap(display, window->XWindow, static_cast<unsigned>(size.cx),
                                   static_cast<unsigned>(size.cy), static_cast<unsigned>(attributes.depth));
    GC context = XCreateGC(display, picture, 0, nullptr);
    XPutImage(display, picture, context, image, 0, 0, 0, 0, static_cast<unsigned>(size.cx),
              static_cast<unsigned>(size.cy));
    XSetWindowBackgroundPixmap(display, window->XWindow, picture);
    // Setting a background changes nothing on the screen by itself; clearing the window draws it
    // now.
    XClearWindow(display, window->XWindow);
    XFreeGC(display, context);
    XFreePixmap(display, picture); // the window keeps it
    // Frees the pixel buffer along with the image.
    XDestroyImage(image);
    XFlush(display);
    return TRUE;
}

namespace Platform
{
bool LayeredWindowKeepsAlpha(HWND handle)
{
    auto window = OwnWindow(handle);
    // A window that is not this thread's leaves the connection null, so the test below stops
    // before touching the window.
    XConnection* x = window ? OpenConnection(CurrentThread()) : nullptr;
    XWindowAttributes attributes;
    return x && window->XWindow && XGetWindowAttributes(x->Connection, window->XWindow, &attributes) &&
           attributes.depth == 32;
}
}
