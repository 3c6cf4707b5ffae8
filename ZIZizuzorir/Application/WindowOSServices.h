#pragma once
// What the framework asks of the native window behind a root window; nothing above it calls
// the platform's window functions. So far the services the application object, the root
// windows' modal and pointer state and the layout of top-level controls use. Points are in pixels, client or screen coordinates as
// named. GUI thread.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class IWindowOSServices
{
public:
    virtual void ScreenToClient(PointT<int32_t>& client, PointT<int32_t> screen) = 0;
    virtual void ClientToScreen(PointT<int32_t>& screen, PointT<int32_t> client) = 0;
    // Ends the window's modal loop with `result` while one runs; otherwise destroys the window
    // (and with it the window object). 0.
    virtual HRESULT Close(int32_t result) = 0;
    // Whether the window is the active one (the main window: or its parent is).
    virtual bool IsActive() = 0;
    // The pointer's position in client coordinates.
    virtual void GetCursorPos(PointT<int32_t>& point) = 0;
    // The mouse buttons held: 1 left, 2 middle, 4 right.
    virtual uint32_t GetMouseButtons() = 0;
    // The size of the client area.
    virtual PointT<int32_t> GetClientSize() = 0;
    // Moves and sizes the window so that its client area covers the rectangle (screen
    // coordinates).
    virtual void MoveClientArea(const RectT<int32_t>& screenRect) = 0;
    // The window's title. 0.
    virtual HRESULT SetWindowText(const StringW& text) = 0;

protected:
    ~IWindowOSServices() = default;
};
}
