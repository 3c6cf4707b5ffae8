#pragma once
// Inside the window substitute: a GUI thread's connection to the X server, opened on the
// thread's first need of it, to DISPLAY or the display the thread was given.
#include "Platform/Gui/GuiState.h"

#include <X11/Xlib.h>

#include <memory>
#include <unordered_map>

namespace Platform::Gui
{
struct XdndAtoms;
class PixelMapping;

struct XConnection
{
    Display* Connection = nullptr;
    int Screen = 0;
    ::Window Root = 0;
    Visual* DefaultVisual = nullptr;
    int Depth = 0;
    GC Context = nullptr;
    Atom WmProtocols = 0;
    Atom WmDeleteWindow = 0;
    Atom NetWmName = 0;
    Atom Utf8String = 0;
    Atom MotifWmHints = 0;
    Atom NetWorkArea = 0;
    std::unordered_map<unsigned, Cursor> FontCursors;
    std::unordered_map<const void*, Cursor> ImageCursors; // by cursor handle
    Cursor Blank = 0;
    // The 32-bit ARGB visual of layered windows and its colour map, looked up on first need;
    // null when the server has none.
    bool ArgbLookedUp = false;
    Visual* ArgbVisual = nullptr;
    Colormap ArgbColormap = 0;
    // How colours become pixels of the default visual, made on first need (DefaultPixels).
    std::shared_ptr<const PixelMapping> Pixels;
    // The drag and drop protocol's atoms, looked up on the first drag that reaches the thread
    // (XDnd.cpp); they belong to the server, so they go with the connection.
    std::shared_ptr<const XdndAtoms> DndAtoms;
};

// Xlib made safe for threads and its error handler set (errors are logged, never fatal);
// before any connection is opened.
void PrepareXlib();
// The calling thread's connection; null (last error ERROR_NOT_READY) when no display can be
// opened. Each thread tries once.
XConnection* Connection(ThreadState& thread);
// Only when already open.
XConnection* OpenConnection(ThreadState& thread);
// The mapping of colours to pixels of windows of the default visual and its colour map.
const PixelMapping& DefaultPixels(XConnection& x);
// The server's 32-bit ARGB visual (and a colour map of it); false when it has none.
bool FindArgbVisual(XConnection& x);
// Destroys the given top-level X windows and closes the connection.
void CloseConnection(ThreadState& thread, const std::vector<unsigned long>& windows);
}
