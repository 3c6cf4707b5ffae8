/*
 * Makes a native window with its renderer and keeps a test control's link to its root window in
 * step with the window's life.
 */
#include "tests/support/Gui/TestWindow.h"

#include "tests/support/Gui/TestControls.h"

namespace TestSupport::Gui
{
TestWindow* TestWindow::Create(const RECT& at, const VX::StringW& title, DWORD style, HWND owner, LPCWSTR className)
{
    auto* window = new TestWindow;
    if (!window->CreateEx(0, className, title.GetString(), style, at.left, at.top, at.right - at.left,
                          at.bottom - at.top, owner, nullptr))
    {
        delete window;
        return nullptr;
    }
    VX::RectT<int32_t> client;
    window->GetClientRect(client);
    // The renderer is made last because it takes the handle and client rectangle of a window that
    // exists.
    window->AttachRenderContext(VX::LRenderer::Create(1, client, window->m_hWnd));
    return window;
}

TestWindow::~TestWindow()
{
    if (!mRootWindow)
        return;
    // A control may outlive the window, so its link must not keep pointing to the root window.
    if (auto* link = dynamic_cast<RootWindowLink*>(mRootWindow->GetRootControl().Get()))
        link->rootWindow = nullptr;
}

void TestWindow::SetRootControl(const VX::RCPtr<VX::LControl>& control)
{
    mRootWindow->SetRootControl(control);
    if (auto* link = dynamic_cast<RootWindowLink*>(control.Get()))
        link->rootWindow = mRootWindow.Get();
}
}
