#pragma once
// A receiver that remembers the distributors it is registered with, so that it can withdraw
// from all of them when it goes. Each registration is a reference that a distributor holds on
// the client, counted as one of the client's internal references: when the last outside
// handle goes, the client withdraws everywhere and is destroyed.
//
// A client is used by its owner's thread, and is held by a handle before it registers.
#include "ZIZizuzorir/Notification/NotificationDistributor.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"

namespace VX
{
class LNotificationClient : public LNotificationReceiver
{
public:
    // Registers with `distributor` for `name`: the id, or null for a null distributor or an
    // empty name.
    NotificationID Register(const RCPtr<LNotificationDistributor>& distributor, const WCHAR* name, int32_t flags);
    // Withdraws the registration for `id` (or a name): the distributor's result (0 removed, 1
    // not registered); 1 when the client has no registration at all; E_INVALIDARG for null
    // arguments.
    HRESULT Unregister(const RCPtr<LNotificationDistributor>& distributor, NotificationID id);
    // Withdraws every registration, the distributors registered with last first: the number
    // of registrations removed.
    int32_t UnregisterAll();

    // A distributor removing its clients asks for this: Unregister.
    HRESULT UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id) override;
    // UnregisterAll, then the base's answer.
    HRESULT ReleaseInternalReferences() override;

    int32_t GetRegistrationCount() const { return mRegistrationCount; }

private:
    Array<LNotificationDistributor*> mDistributors; // each at most once; they outlive our registrations
    int32_t mRegistrationCount = 0;
};
}
