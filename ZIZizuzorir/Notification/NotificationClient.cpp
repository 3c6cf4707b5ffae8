#include "ZIZizuzorir/Notification/NotificationClient.h"

namespace VX
{
namespace
{
int32_t Find(const Array<LNotificationDistributor*>& list, const LNotificationDistributor* distributor)
{
    for (uint32_t i = list.GetCount(); i-- > 0;)
        if (*list.GetAt(i) == distributor)
            return static_cast<int32_t>(i);
    return -1;
}
}

NotificationID LNotificationClient::Register(const RCPtr<LNotificationDistributor>& distributor, const WCHAR* name,
                                             int32_t flags)
{
    NotificationID id = InternNotificationID(name);
    if (!distributor || !id)
        return nullptr;
    // The distributor's reference is counted as internal while our own handle still holds
    // the object, so that no release in between looks like the last outside one.
    RCPtr<LNotificationReceiver> self(this);
    HRESULT result = distributor->RegisterClient(self, id, flags);
    if (result == S_OK)
    {
        AddInternalReference();
        ++mRegistrationCount;
    }
    if (result < 0)
        return nullptr;
    if (Find(mDistributors, distributor.Get()) < 0)
        mDistributors.Add(distributor.Get());
    return id;
}

HRESULT LNotificationClient::Unregister(const RCPtr<LNotificationDistributor>& distributor, NotificationID id)
{
    if (mRegistrationCount == 0)
        return S_FALSE;
    if (!distributor || !id || !*id)
        return E_INVALIDARG;
    // Uncounted before the distributor lets go of its reference, so that letting go never
    // looks like the last outside release.
    DropInternalReference();
    HRESULT result = distributor->UnregisterClient(RCPtr<LNotificationReceiver>(this), id);
    if (result != S_OK)
    {
        AddInternalReference();
        return result;
    }
    --mRegistrationCount;
    if (!distributor->IsClientRegistered(RCPtr<LNotificationReceiver>(this)))
    {
        int32_t index = Find(mDistributors, distributor.Get());
        if (index >= 0)
            mDistributors.RemoveItems(static_cast<uint32_t>(index), 1);
    }
    return result;
}

int32_t LNotificationClient::UnregisterAll()
{
    if (mRegistrationCount == 0)
        return 0;
    int32_t internal = mRegistrationCount;
    mRegistrationCount = 0;
    for (int32_t i = 0; i < internal; ++i)
        DropInternalReference();
    // Our own handle keeps this object alive while the distributors let go of theirs.
    RCPtr<LNotificationReceiver> self(this);
    int32_t removed = 0;
    while (mDistributors.GetCount() > 0)
    {
        LNotificationDistributor* distributor = nullptr;
        mDistributors.RemoveLast(distributor);
        removed += distributor->UnregisterClientAll(self);
    }
    return removed;
}

HRESULT LNotificationClient::UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id)
{
    return Unregister(sender, id);
}

HRESULT LNotificationClient::ReleaseInternalReferences()
{
    UnregisterAll();
    return LNotificationReceiver::ReleaseInternalReferences();
}
}
