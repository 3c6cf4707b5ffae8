#pragma once
// A native window for the framework's root windows in GUI tests, standing in for the frame's
// own until it exists: an MFC window object whose root window the application lists, with the
// window services the framework uses, the idle processing of modal loops (WM_KICKIDLE) and a
// modal loop of its own. The object deletes itself when its window is destroyed.
#include "Platform/Gui/Mfc/Wnd.h"
#include "ZIZizuzorir/Application/RootWindow.h"

namespace TestSupport::Gui
{
class TestWindow : public CWnd, public VX::IWindowOSServices
{
public:
    // A window at the rectangle (screen coordinates) owned by `owner`; it makes its root window
    // (the distributor of the root window's own queue) and lists it with the application. Null
    // when no window could be made.
    static TestWindow* Create(const RECT& at, const VX::StringW& title, DWORD style, HWND owner);

    const VX::RCPtr<VX::LRootWindow>& GetRootWindow() const { return mRootWindow; }
    // Makes the control the root window's root control.
    void SetRootControl(const VX::RCPtr<VX::LControl>& control);
    // Disables the owner and runs the window's modal loop until Close; then enables the owner
    // again and destroys the window (and this object). The loop's result; -1 when WM_QUIT
    // ended it.
    int RunModal();

    void ScreenToClient(VX::PointT<int32_t>& client, VX::PointT<int32_t> screen) override;
    void ClientToScreen(VX::PointT<int32_t>& screen, VX::PointT<int32_t> client) override;
    HRESULT Close(int32_t result) override;
    bool IsActive() override;
    void GetCursorPos(VX::PointT<int32_t>& point) override;
    uint32_t GetMouseButtons() override;
    VX::PointT<int32_t> GetClientSize() override;
    void MoveClientArea(const VX::RectT<int32_t>& screenRect) override;
    HRESULT SetWindowText(const VX::StringW& text) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }

private:
    TestWindow() = default;
    // Takes the root window off the application's list and releases it.
    ~TestWindow() override;

    VX::RCPtr<VX::LRootWindow> mRootWindow;
    bool mModal = false;
};
}
