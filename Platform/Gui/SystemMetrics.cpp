/*
 * Answers questions about the screen and desktop, from constants where possible and otherwise from
 * the X connection of the calling thread. Sizes come from the X screen, the work area from a root
 * window property, and the icon-title font from fontconfig through IconTitleFont.
 */
#include "Platform/Gui/SystemMetrics.h"

#include "Platform/Gui/DeviceContext.h"
#include "Platform/Gui/SystemFont.h"
#include "Platform/Gui/XConnection.h"

#include <X11/Xatom.h>

#include <cstring>

using namespace Platform::Gui;

namespace
{
// The window manager's work area of the first desktop; the whole screen without one.
RECT WorkArea(XConnection& x)
{
    // Stays the answer when the property is absent or malformed.
    RECT area{0, 0, DisplayWidth(x.Connection, x.Screen), DisplayHeight(x.Connection, x.Screen)};
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.Connection, x.Root, x.NetWorkArea, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data)
    {
        // Four values describe one desktop; the request reads no more than the first four.
        if (format == 32 && count >= 4)
        {
            // Xlib delivers 32-bit items as C longs, which take 8 bytes each on 64-bit Linux.
            auto* values = reinterpret_cast<long*>(data);
            // The property holds position and size, a RECT holds edges: 0, 30, 1920, 1050 becomes
            // 0, 30, 1920, 1080.
            area = {static_cast<LONG>(values[0]), static_cast<LONG>(values[1]),
                    static_cast<LONG>(values[0] + values[2]), static_cast<LONG>(values[1] + values[3])};
        }
        XFree(data);
    }
    return area;
}
}

int GetSystemMetrics(int index)
{
    // These need no display and are answered even without one.
    switch (index)
    {
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS:
        return 1;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    default:
        break;
    }
    XConnection* x = Connection(CurrentThread());
    if (!x)
        return 0;
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return DisplayWidth(x->Connection, x->Screen);
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return DisplayHeight(x->Connection, x->Screen);
    // Includes the virtual screen's origin, which is 0 because the one X screen is all of it.
    default:
        return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT parameter, PVOID value, UINT)
{
    if (!value)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (action)
    {
    case SPI_GETWORKAREA:
    {
        XConnection* x = Connection(CurrentThread());
        if (!x)
            return FALSE;
        *static_cast<RECT*>(value) = WorkArea(*x);
        return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
        // A size of 0 is accepted as unspecified; a wrong one ends in the error below, before
        // anything is written.
        if (parameter != 0 && parameter != sizeof(LOGFONTW))
            break;
        return IconTitleFont(*static_cast<LOGFONTW*>(value), GetDeviceCaps(nullptr, LOGPIXELSY)) ? TRUE : FALSE;
    case SPI_GETWHEELSCROLLLINES:
        *static_cast<UINT*>(value) = 3;
        return TRUE;
    default:
        break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
