#pragma once
// The notification plumbing of a control class with a handler table of its own: once the
// control is created, what it receives goes to the class's handlers first and what they leave
// to the base class; an unregistration drops the class's entry, then the base's.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/Notification/NotificationHandler.h"

namespace VX
{
// Self is the control class that derives from it, Base the control class it extends.
template <class Self, class Base>
class LHandlingControl : public Base
{
public:
    using Base::Base;

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override
    {
        if (mNotificationHandler && this->IsCreated() && mNotificationHandler->HandleNotification(sender, notification))
            return;
        Base::ReceiveNotification(sender, notification);
    }

    HRESULT UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id) override
    {
        if (mNotificationHandler)
            mNotificationHandler->UnregisterHandler(sender.Get(), id);
        return Base::UnregisterNotification(sender, id);
    }

protected:
    // Made by the class when it binds its handlers; null until then.
    RCPtr<LNotificationHandler<Self>> mNotificationHandler;
};
}
