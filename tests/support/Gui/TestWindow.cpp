#include "tests/support/Gui/TestWindow.h"

#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/Mfc/AfxMessages.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "tests/support/Gui/TestControls.h"

namespace TestSupport::Gui
{
TestWindow* TestWindow::Create(const RECT& at, const VX::StringW& title, DWORD style, HWND owner)
{
    auto* window = new TestWindow;
    if (!window->CreateEx(0, nullptr, title.GetString(), style, at.left, at.top, at.right - at.left, at.bottom - at.top,
                          owner, nullptr))
    {
        delete window;
        return nullptr;
    }
    window->mRootWindow = new VX::LRootWindow(window);
    window->mRootWindow->SetDistributor(window->mRootWindow);
    if (VX::LFrameworkApp* app = VX::LFrameworkApp::GetInstance())
        app->AddRootWindow(window->mRootWindow);
    return window;
}

TestWindow::~TestWindow()
{
    if (!mRootWindow)
        return;
    if (auto* link = dynamic_cast<RootWindowLink*>(mRootWindow->GetRootControl().Get()))
        link->rootWindow = nullptr;
    if (VX::LFrameworkApp* app = VX::LFrameworkApp::GetInstance())
        app->RemoveRootWindow(mRootWindow.Get());
    mRootWindow->ReleaseInternalReferences();
}

void TestWindow::SetRootControl(const VX::RCPtr<VX::LControl>& control)
{
    mRootWindow->SetRootControl(control);
    if (auto* link = dynamic_cast<RootWindowLink*>(control.Get()))
        link->rootWindow = mRootWindow.Get();
}

int TestWindow::RunModal()
{
    HWND owner = ::GetParent(m_hWnd);
    bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
    if (ownerWasEnabled)
        ::EnableWindow(owner, FALSE);
    EnableWindow(TRUE);
    mModal = true;
    int result = RunModalLoop();
    mModal = false;
    if (ownerWasEnabled)
        ::EnableWindow(owner, TRUE);
    if (owner && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(owner);
    DestroyWindow();
    return result;
}

void TestWindow::ScreenToClient(VX::PointT<int32_t>& client, VX::PointT<int32_t> screen)
{
    POINT point{screen.x, screen.y};
    ::ScreenToClient(m_hWnd, &point);
    client = {point.x, point.y};
}

void TestWindow::ClientToScreen(VX::PointT<int32_t>& screen, VX::PointT<int32_t> client)
{
    POINT point{client.x, client.y};
    ::ClientToScreen(m_hWnd, &point);
    screen = {point.x, point.y};
}

VX::PointT<int32_t> TestWindow::GetClientSize()
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    return {client.right - client.left, client.bottom - client.top};
}

void TestWindow::MoveClientArea(const VX::RectT<int32_t>& screenRect)
{
    // The frame around the client area keeps its thickness.
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    VX::PointT<int32_t> origin;
    ClientToScreen(origin, {0, 0});
    VX::PointT<int32_t> size = GetClientSize();
    int32_t left = origin.x - window.left;
    int32_t top = origin.y - window.top;
    int32_t right = window.right - origin.x - size.x;
    int32_t bottom = window.bottom - origin.y - size.y;
    ::MoveWindow(m_hWnd, screenRect.x - left, screenRect.y - top, screenRect.width + left + right,
                 screenRect.height + top + bottom, TRUE);
}

HRESULT TestWindow::SetWindowText(const VX::StringW& text)
{
    ::SetWindowTextW(m_hWnd, text.GetString());
    return S_OK;
}

HRESULT TestWindow::Close(int32_t result)
{
    if (mModal)
    {
        mModal = false;
        EndModalLoop(result);
        return S_OK;
    }
    DestroyWindow();
    return S_OK;
}

bool TestWindow::IsActive()
{
    // The test windows have no parent: neither has the main window.
    return ::GetActiveWindow() == m_hWnd;
}

void TestWindow::GetCursorPos(VX::PointT<int32_t>& point)
{
    POINT screen{};
    ::GetCursorPos(&screen);
    ScreenToClient(point, {screen.x, screen.y});
}

uint32_t TestWindow::GetMouseButtons()
{
    uint32_t buttons = 0;
    if (::GetKeyState(VK_LBUTTON) < 0)
        buttons |= 1;
    if (::GetKeyState(VK_MBUTTON) < 0)
        buttons |= 2;
    if (::GetKeyState(VK_RBUTTON) < 0)
        buttons |= 4;
    return buttons;
}

LRESULT TestWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KICKIDLE)
    {
        // Every idle call of a modal loop is an idle pass of the application: with true on the
        // first after a message, and more of them while work is left, twice at the most.
        VX::LFrameworkApp* app = VX::LFrameworkApp::GetInstance();
        bool more = app && app->ProcessIdle(lParam == 0);
        return more && lParam < 2;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
}
