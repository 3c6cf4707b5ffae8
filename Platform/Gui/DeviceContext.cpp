/*
 * Keeps device contexts as small heap objects naming a window, and answers the screen's measures
 * from the thread's X connection. GetDC enters each context in a set shared by all threads, and
 * ReleaseDC takes it out and frees it. WindowFromDC and GetObjectType look the handle up in that
 * set first, so one that is not in it is never dereferenced.
 */
#include "Platform/Gui/DeviceContext.h"

#include "Platform/Gui/XConnection.h"

#include <cmath>
#include <unordered_set>

using namespace Platform::Gui;

// A device context: the window its pixels go to (null: the screen).
struct HDC__
{
    HWND Window;
};

namespace
{
std::unordered_set<HDC>& ContextsLocked()
{
    // Never destroyed, so that threads still running while the process exits find it.
    static auto* contexts = new std::unordered_set<HDC>;
    return *contexts;
}

int DotsPerInch(int pixels, int millimetres)
{
    // 1920 pixels over 508 mm are 20 inches, which gives 96. A size of 0 mm gives 0 instead of a
    // division by zero.
    return millimetres > 0 ? static_cast<int>(std::lround(pixels * 25.4 / millimetres)) : 0;
}
}

HDC GetDC(HWND window)
{
    if (window && !IsWindow(window))
        return nullptr;
    HDC context = new HDC__{window};
    std::lock_guard<std::mutex> guard(Lock());
    ContextsLocked().insert(context);
    return context;
}

int ReleaseDC(HWND, HDC context)
{
    {
        // Removal from the set decides who deletes: when two threads release the same context,
        // only one erase succeeds.
        std::lock_guard<std::mutex> guard(Lock());
        if (!ContextsLocked().erase(context))
            return 0;
    }
    delete context;
    return 1;
}

HWND WindowFromDC(HDC context)
{
    std::lock_guard<std::mutex> guard(Lock());
    return ContextsLocked().count(context) ? context->Window : nullptr;
}

DWORD GetObjectType(HDC context)
{
    std::lock_guard<std::mutex> guard(Lock());
    return ContextsLocked().count(context) ? OBJ_DC : 0;
}

int GetDeviceCaps(HDC, int index)
{
    XConnection* x = Connection(CurrentThread());
    if (!x)
        return 0;
    Display* display = x->Connection;
    int screen = x->Screen;
    switch (index)
    {
    case HORZSIZE:
        return DisplayWidthMM(display, screen);
    case VERTSIZE:
        return DisplayHeightMM(display, screen);
    case HORZRES:
        return DisplayWidth(display, screen);
    case VERTRES:
        return DisplayHeight(display, screen);
    case BITSPIXEL:
        return x->Depth;
    case PLANES:
        return 1;
    case LOGPIXELSX:
        return DotsPerInch(DisplayWidth(display, screen), DisplayWidthMM(display, screen));
    case LOGPIXELSY:
        return DotsPerInch(DisplayHeight(display, screen), DisplayHeightMM(display, screen));
    default:
        return 0;
    }
}
