#pragma once
// What the framework asks of the native window behind a root window; nothing above it calls
// the platform's window functions. Rectangles are x, y, width, height; points in pixels, client
// or screen coordinates as named. "Without window" means the object has no native window (yet
// or any more). GUI thread.
#include "Platform/Base/WinDef.h"
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class IWindowOSServices
{
public:
    // The window's title (a child window of its frame also sets the frame's): 0; E_FAIL without
    // window.
    virtual HRESULT SetWindowText(const StringW& text) = 0;
    // The whole client area to be repainted, background erased: 0.
    virtual HRESULT InvalidateWindow() = 0;
    // The rectangle (client coordinates) to be repainted, without erasing: 0.
    virtual HRESULT InvalidateRect(const RectT<int32_t>& rect) = 0;
    // 0, 0 and the client area's size: 0.
    virtual HRESULT GetClientRect(RectT<int32_t>& rect) = 0;
    virtual void ScreenToClient(PointT<int32_t>& client, PointT<int32_t> screen) = 0;
    virtual void ClientToScreen(PointT<int32_t>& screen, PointT<int32_t> client) = 0;
    // Moves and sizes the window, its z order kept, so that its client area covers the
    // rectangle (screen coordinates): 0.
    virtual HRESULT SetClientRect(const RectT<int32_t>& screenRect) = 0;
    // True when the window was visible before.
    virtual bool ShowWindow(int32_t command) = 0;
    // Repaints at once: 0, or E_FAIL when the system refuses.
    virtual HRESULT RedrawNow() = 0;
    // To the top of the z order: 0; E_FAIL without window.
    virtual HRESULT BringToTop() = 0;
    // Above every window that is not topmost (or not any more), not moved or sized: 0; E_FAIL
    // without window.
    virtual HRESULT SetTopMost(bool topMost) = 0;
    // Ends the window's modal loop with `result` while one runs; otherwise destroys the window
    // (and with it the window object). 0.
    virtual HRESULT Close(int32_t result) = 0;
    // Runs a modal loop on the window until Close: the result given to Close, -1 when the
    // program is quitting.
    virtual int32_t RunModal() = 0;
    virtual bool IsModal() = 0;
    // Whether the window is the active one (the main window: or its parent is).
    virtual bool IsActive() = 0;
    // Whether the window has the keyboard focus.
    virtual bool HasFocus() = 0;
    // Gives the window the keyboard focus: 0; E_FAIL without window.
    virtual HRESULT SetFocus() = 0;
    // Makes the cursor the one shown over the program's windows: the one shown before.
    virtual HCURSOR SetCursor(HCURSOR cursor) = 0;
    // The pointer in client coordinates: while the window holds the capture the one its last
    // mouse message recorded.
    virtual void GetCursorPos(PointT<int32_t>& point) = 0;
    // The mouse buttons held, 1 left, 2 middle, 4 right: while the window holds the capture the
    // ones its button messages recorded.
    virtual uint32_t GetMouseButtons() = 0;
    // Null without window.
    virtual HWND GetNativeHandle() = 0;
    // A text-entry control gained (or lost) the focus; for platforms with a text-input service.
    virtual void NotifyTextInput(bool active, int32_t value) = 0;

protected:
    ~IWindowOSServices() = default;
};
}
