// A control's notification handlers and its counted requests for the window's "NID_IDLE".
#include "ZIZizuzorir/ControlBase/Control.h"

#include <utility>

namespace VX
{
namespace
{
const WCHAR kIdle[] = u"NID_IDLE";

// Where the tree's "NID_IDLE" comes from: its window; null without one.
RCPtr<LNotificationDistributor> IdleSource(const LControl& control)
{
    RCPtr<IControlWindow> window = control.GetControlWindow();
    return window ? window->GetDistributor() : nullptr;
}
}

HRESULT LControl::UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id)
{
    if (sender.Get() == mIdleSource && id == InternNotificationID(kIdle))
        mIdleSource = nullptr;
    mHandlers->UnregisterHandler(sender.Get(), id);
    return LNotificationClient::UnregisterNotification(sender, id);
}

void LControl::SendNotificationTo(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name,
                                  const RCPtr<LRefCountedObject>& payload)
{
    RCPtr<LNotification> notification = LNotification::Create(name, payload);
    if (notification && receiver)
        receiver->ReceiveNotification(nullptr, notification);
}

HRESULT LControl::EnableIdleNotification()
{
    if (mIdleRequests++ != 0)
        return S_OK;
    RCPtr<LNotificationDistributor> source = IdleSource(*this);
    if (!source)
        return S_OK; // registered once the tree has a window (RegisterNotifications)
    HRESULT result = mHandlers->RegisterHandler(&LControl::IdleStep, 0, source, kIdle, 0);
    if (result < 0)
        mIdleRequests = 0;
    else
        mIdleSource = source.Get();
    return result;
}

HRESULT LControl::DisableIdleNotification()
{
    // An unbalanced release changes nothing: a count below 0 would keep the next request
    // from subscribing, and scrolling and animations would silently stop.
    if (mIdleRequests <= 0)
        return S_OK;
    if (--mIdleRequests != 0)
        return S_OK;
    // Where the requests were registered, even when the control has left that window since.
    RCPtr<LNotificationDistributor> source(std::exchange(mIdleSource, nullptr));
    if (!source)
        return S_OK;
    HRESULT result = Unregister(source, InternNotificationID(kIdle));
    return mHandlers->UnregisterHandler(source.Get(), kIdle) ? result : E_FAIL;
}

void LControl::RegisterNotifications()
{
    if (mIdleRequests > 0)
    {
        RCPtr<LNotificationDistributor> source = IdleSource(*this);
        LNotificationHandler<LControl>::Entry entry;
        if (source && (mHandlers->FindHandler(source.Get(), InternNotificationID(kIdle), entry) ||
                       mHandlers->RegisterHandler(&LControl::IdleStep, 0, source, kIdle, 0) >= 0))
            mIdleSource = source.Get();
        else
            mIdleRequests = 0;
    }
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
        RCPtr<LControl>(mChildren.GetAt(i))->RegisterNotifications();
}
}
