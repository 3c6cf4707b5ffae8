#include "ZIZizuzorir/Application/RootWindow.h"

#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Controls/Dialog.h"

namespace VX
{
HRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control)
{
    mRootControl = control;
    return S_OK;
}

HRESULT LRootWindow::EndModal(int32_t result)
{
    if (!mWindowServices)
        return E_FAIL;
    mModalResult = result;
    mEndModalPending = true;
    return S_OK;
}

void LRootWindow::CancelModal()
{
    if (auto dialog = RCPtr<LDialog>::Downcast(mRootControl))
        dialog->Close(2);
    else
        EndModal(0);
}

RectT<int32_t> LRootWindow::GetScreenRect()
{
    if (mWindowServices)
    {
        PointT<int32_t> origin;
        mWindowServices->ClientToScreen(origin, {0, 0});
        PointT<int32_t> size = mWindowServices->GetClientSize();
        mScreenRect = {origin.x, origin.y, size.x, size.y};
    }
    return mScreenRect;
}

HRESULT LRootWindow::SetWindowRect(const RectT<int32_t>& screenRect)
{
    if (GetScreenRect() == screenRect)
        return S_OK;
    mScreenRect = screenRect;
    if (mWindowServices)
        mWindowServices->MoveClientArea(screenRect);
    return S_OK;
}

HRESULT LRootWindow::SetWindowText(const StringW& text)
{
    return mWindowServices ? mWindowServices->SetWindowText(text) : E_FAIL;
}

uint32_t LRootWindow::GetMouseButtons()
{
    if (!mWindowServices)
        return 0;
    if (mWindowServices->IsActive())
        return mWindowServices->GetMouseButtons();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app ? app->GetMouseButtons() : 0;
}

PointT<int32_t> LRootWindow::GetCursorPosition()
{
    PointT<int32_t> point;
    if (!mWindowServices)
        return point;
    if (mWindowServices->IsActive())
    {
        mWindowServices->GetCursorPos(point);
        return point;
    }
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
    {
        PointT<int32_t> screen;
        app->GetCursorPos(screen);
        mWindowServices->ScreenToClient(point, screen);
    }
    return point;
}

bool LRootWindow::OnIdle(bool sendIdle)
{
    bool pending = ProcessNotifications(sendIdle);
    // Closing may end the native window, and with it the services: they are not used after.
    if (mEndModalPending && mWindowServices)
    {
        mEndModalPending = false;
        mWindowServices->Close(mModalResult);
    }
    return pending;
}

HRESULT LRootWindow::ReleaseInternalReferences()
{
    RemoveAllClients();
    mWindowServices = nullptr;
    SetRootControl(nullptr);
    return Close();
}
}
