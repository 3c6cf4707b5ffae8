/*
 * Finds or creates centers by name through one process-wide manager, and runs their queues in one
 * pass. Each center is made the distributor of its own queue before it joins the manager's list,
 * which ProcessNotifications then walks. Neither the instance handle nor the list is locked here.
 */
#include "ZIZizuzorir/Notification/NotificationCenter.h"

namespace VX
{
namespace
{
RCPtr<LNotificationCenterManager>& Instance()
{
    // Allocated and never deleted, so no static destructor releases the manager at exit;
    // ReleaseInstance does that.
    static RCPtr<LNotificationCenterManager>* instance = new RCPtr<LNotificationCenterManager>;
    return *instance;
}
}

HRESULT LNotificationCenter::ReleaseInternalReferences()
{
    RemoveAllClients();
    return Close();
}

RCPtr<LNotificationCenterManager> LNotificationCenterManager::GetInstance()
{
    RCPtr<LNotificationCenterManager>& instance = Instance();
    if (!instance)
        instance = new LNotificationCenterManager;
    return instance;
}

void LNotificationCenterManager::ReleaseInstance()
{
    // The static handle is emptied before the manager is let go, so a GetInstance call during its
    // destruction does not get the dying object.
    RCPtr<LNotificationCenterManager> released = std::move(Instance());
}

RCPtr<LNotificationCenter> LNotificationCenterManager::GetNotificationCenter(const StringW& name)
{
    if (name.IsEmpty())
        return nullptr;
    for (uint32_t i = 0; i < mCenters.GetCount(); ++i)
        if ((*mCenters.GetAt(i))->GetName() == name)
            return *mCenters.GetAt(i);
    RCPtr<LNotificationCenter> center(new LNotificationCenter(name));
    center->SetDistributor(center);
    mCenters.Add(center);
    return center;
}

bool LNotificationCenterManager::ProcessNotifications(bool sendIdle)
{
    bool pending = false;
    // A center may be made by a receiver during the pass; it waits for the next one.
    RCPtrArray<LNotificationCenter> centers(mCenters);
    for (uint32_t i = centers.GetCount(); i-- > 0;)
        pending |= (*centers.GetAt(i))->ProcessNotifications(sendIdle);
    return pending;
}

RCPtr<LNotificationCenter> GetApplicationNotificationCenter()
{
    return LNotificationCenterManager::GetInstance()->GetNotificationCenter(StringW(u"application"));
}
}
