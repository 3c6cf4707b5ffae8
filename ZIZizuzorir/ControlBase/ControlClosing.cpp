// Taking a control out of use (Close), binding a top-level control to its window, and breaking
// the links that point back at a control when its last outside handle goes.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
HRESULT LControl::Close()
{
    RCPtr<LControl> self(this); // leaving the parent may drop the last other handle
    if (!mParent)
        NotifyClosing();
    SetVisible(false);
    SetClipToParent(true);
    if (mCaptured)
        ReleaseCapture();
    for (int32_t axis = 0; axis < 2; ++axis)
        StopSmoothScroll(axis);
    while (mIdleRequests > 0)
        DisableIdleNotification();
    if (mParent)
        return SetParent(nullptr);
    mControlWindow = nullptr;
    return S_OK;
}

void LControl::NotifyClosing()
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        RCPtr<LControl>(mChildren.GetAt(i))->NotifyClosing();
}

HRESULT LControl::SetControlWindow(const RCPtr<IControlWindow>& window)
{
    if (mParent)
        return E_FAIL;
    mControlWindow = window;
    if (!window)
        return S_OK;
    if (RCPtr<LControl> root = window->GetRootControl())
        root->SetText(mText);
    window->SetWindowText(mText);
    RegisterNotifications();
    return S_OK;
}

HRESULT LControl::ReleaseInternalReferences()
{
    RemoveAllClients();
    if (mMenuItemUpdater)
    {
        DropInternalReference();
        mMenuItemUpdater->mControl = nullptr;
        mMenuItemUpdater = nullptr;
    }
    mChildren.RemoveAll();
    // A dragged control and the controls it scrolls or drops on may hold each other.
    for (SmoothScroll& scroll : mSmoothScroll)
        scroll.tracking = nullptr;
    mDropTarget = nullptr;
    UnregisterAll();
    mIdleSource = nullptr;
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}
}
