#pragma once
// Named notification centers: each is a distributor with its own queue, whose notifications
// it delivers itself. The process-wide manager creates them by name and drains all their
// queues in one call, on the thread that owns them (the GUI thread in the control panel).
#include "ZIZizuzorir/Notification/NotificationQueue.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
class LNotificationCenter : public LNotificationDistributor, public LNotificationQueue
{
public:
    explicit LNotificationCenter(const StringW& name) : mName(name) {}

    const StringW& GetName() const { return mName; }
    StringW ToString() const override { return mName; }

    // Removes every client, then closes the queue: 0 when no internal reference is left and
    // only the caller's reference remains, else E_FAIL.
    HRESULT ReleaseInternalReferences() override;

private:
    const StringW mName;
};

class LNotificationCenterManager : public virtual LRefCountedObject
{
public:
    // The process's manager, made on first use. Owner thread only, as are the others below.
    static RCPtr<LNotificationCenterManager> GetInstance();
    // Lets go of the process's manager (the application does when it ends); its centers are
    // closed once nothing else holds them, and the next GetInstance makes a new manager.
    static void ReleaseInstance();

    // The center of that name (case-sensitive), made when there is none; null for an empty
    // name.
    RCPtr<LNotificationCenter> GetNotificationCenter(const StringW& name);
    // Delivers every center's queue, the newest center first, each followed by "NID_IDLE"
    // when `sendIdle`. True when any queue holds notifications afterwards.
    bool ProcessNotifications(bool sendIdle);

private:
    RCPtrArray<LNotificationCenter> mCenters; // in order of creation
};

// The center named "application", where application-wide notifications are posted; made on
// first use.
RCPtr<LNotificationCenter> GetApplicationNotificationCenter();
}
