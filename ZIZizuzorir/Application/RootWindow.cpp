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
