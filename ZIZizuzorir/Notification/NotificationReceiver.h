#pragma once
// What a distributor delivers to.
#include "ZIZizuzorir/Notification/Notification.h"

namespace VX
{
class LNotificationDistributor;

class LNotificationReceiver : public virtual LRefCountedObject
{
public:
    // Called by `sender` with no lock held, on the thread that distributes; `sender` is null
    // for a notification handed over directly.
    virtual void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                     const RCPtr<LNotification>& notification) = 0;
    // Asked by a distributor that removes all its clients: withdraw the registration for `id`.
    virtual HRESULT UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id) = 0;
};
}
