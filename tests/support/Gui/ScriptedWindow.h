/*
 * Answers window services from public fields and logs requests, with no native window behind it. A
 * test sets fields such as size, origin and buttons beforehand, and afterwards reads counters and
 * lists such as invalidated and closes. Requests to change the window, such as SetClientRect,
 * report success but leave the fields alone.
 */
#pragma once
// Window services whose answers a test sets and which write down what they were asked: a native
// window for root windows without a display.
#include "ZIZizuzorir/Application/WindowOSServices.h"

#include <utility>
#include <vector>

namespace TestSupport::Gui
{
class ScriptedWindow : public VX::IWindowOSServices
{
public:
    using Point = VX::PointT<int32_t>;
    using Rect = VX::RectT<int32_t>;

    HRESULT SetWindowText(const VX::StringW&) override { return S_OK; }
    HRESULT InvalidateWindow() override
    {
        ++wholeInvalidations;
        return S_OK;
    }
    HRESULT InvalidateRect(const Rect& rect) override
    {
        invalidated.push_back(rect);
        return S_OK;
    }
    HRESULT GetClientRect(Rect& rect) override
    {
        // The client area starts at 0, 0 wherever origin lies; the default size gives {0, 0, 200,
        // 100}.
        rect = {0, 0, size.x, size.y};
        return S_OK;
    }
    // With origin {10, 20} the screen point {15, 50} becomes {5, 30}, and ClientToScreen adds the
    // origin back.
    void ScreenToClient(Point& client, Point screen) override { client = {screen.x - origin.x, screen.y - origin.y}; }
    void ClientToScreen(Point& screen, Point client) override { screen = {client.x + origin.x, client.y + origin.y}; }
    HRESULT SetClientRect(const Rect&) override { return S_OK; }
    bool ShowWindow(int32_t) override { return true; }
    HRESULT RedrawNow() override { return S_OK; }
    HRESULT BringToTop() override { return S_OK; }
    HRESULT SetTopMost(bool) override { return S_OK; }
    HRESULT Close(int32_t result) override
    {
        // Only the result is noted; no state changes, and RunModal has no loop that this could
        // end.
        closes.push_back(result);
        return S_OK;
    }
    int32_t RunModal() override { return 0; }
    bool IsModal() override { return modal; }
    bool IsActive() override { return active; }
    bool HasFocus() override { return focused; }
    HRESULT SetFocus() override
    {
        // The request is counted but focused stays as the test set it, so HasFocus does not turn
        // true by itself.
        ++focusRequests;
        return S_OK;
    }
    HCURSOR SetCursor(HCURSOR cursor) override
    {
        // Hands back the cursor set before, as the Win32 call does; null the first time unless the
        // test set shownCursor.
        HCURSOR previous = shownCursor;
        shownCursor = cursor;
        return previous;
    }
    void GetCursorPos(Point& point) override { point = cursor; }
    uint32_t GetMouseButtons() override { return buttons; }
    HWND GetNativeHandle() override { return nullptr; }
    void NotifyTextInput(bool active, int32_t value) override { textInputNotices.push_back({active, value}); }

    bool active = false;
    bool modal = false;
    bool focused = false;
    uint32_t buttons = 0;
    Point cursor;
    HCURSOR shownCursor = nullptr;
    Point origin; // of the client area on the screen
    Point size{200, 100};
    std::vector<int32_t> closes;
    std::vector<Rect> invalidated;
    int wholeInvalidations = 0;
    int focusRequests = 0;
    std::vector<std::pair<bool, int32_t>> textInputNotices; // {active, value}
};
}
