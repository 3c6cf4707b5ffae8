#pragma once
// A distributor keeps, per notification id, the receivers registered for it and delivers a
// notification to each of them synchronously, on the calling thread, newest registration
// first. Receivers may register, unregister (themselves or others), distribute and post from
// inside their ReceiveNotification: no lock is held while one runs, and a delivery neither
// skips nor repeats anybody when registrations go during it; registrations made during a
// delivery are not served by it.
//
// Each registration holds a counted and an internal reference on its distributor, which
// therefore lives until its clients withdraw or it removes them (RemoveAllClients).
//
// Locks: the distributor's lock, then a pool's lock, never the reverse. One id is delivered
// through one distributor by one thread at a time (its owner's).
#include "ZIZizuzorir/Notification/NotificationReceiver.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

#include <unordered_set>

namespace VX
{
// Registration flag: the receiver gets a posted notification only if it is the latest one of
// its id posted since the receiver's last delivery.
constexpr int32_t kNotifyLatestOnly = 1;

class LNotificationDistributor : public virtual LRefCountedObject
{
public:
    class LNotificationRegisteredClientInfo;
    class LNotificationClientPool;

    LNotificationDistributor();
    ~LNotificationDistributor() override;

    // 0 when newly registered; 1 when already registered (its flags are then updated) or for
    // an empty name; E_INVALIDARG without a receiver.
    HRESULT RegisterClient(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name, int32_t flags);
    // `name` may be the id itself. 0 when removed, 1 when not registered; E_INVALIDARG without
    // a receiver or with an empty name.
    HRESULT UnregisterClient(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name);
    // The number of ids the receiver was removed from.
    int32_t UnregisterClientAll(const RCPtr<LNotificationReceiver>& receiver);
    // 0 when delivered, 1 when nobody is registered for its id, E_INVALIDARG for null.
    HRESULT Distribute(const RCPtr<LNotification>& notification);
    // 0 with the receiver's flags for that id; E_FAIL when it is not registered for it.
    HRESULT GetClientFlags(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name, int32_t& flags);
    // The pool of `id`, or null.
    RCPtr<LNotificationClientPool> FindClientPool(NotificationID id);
    // Registered for any id.
    bool IsClientRegistered(const RCPtr<LNotificationReceiver>& receiver);
    // Asks every registered receiver, newest first, to withdraw (UnregisterNotification).
    // The caller holds a reference of its own. 0.
    HRESULT RemoveAllClients();

private:
    // Takes back a registration's references on this object. Last thing a call does: it may
    // destroy the distributor.
    void DropRegistrationReferences(int32_t count);

    mutable Mutex mLock;
    RCPtrArray<LNotificationClientPool> mPools VX_GUARDED_BY(mLock); // at most one per id
    int32_t mRegistrationCount VX_GUARDED_BY(mLock) = 0;
};

class LNotificationDistributor::LNotificationRegisteredClientInfo : public virtual LRefCountedObject
{
public:
    LNotificationRegisteredClientInfo(const RCPtr<LNotificationReceiver>& receiver, int32_t flags)
        : receiver(receiver), flags(flags)
    {
    }

    const RCPtr<LNotificationReceiver> receiver;
    RCPtr<LNotification> latestPosted; // with kNotifyLatestOnly; under the pool's lock
    int32_t flags;                     // under the pool's lock
};

class LNotificationDistributor::LNotificationClientPool : public virtual LRefCountedObject
{
public:
    explicit LNotificationClientPool(NotificationID id) : mID(id) {}

    NotificationID GetID() const { return mID; }
    int32_t GetFlags() const;
    uint32_t GetCount() const;

    // Delivers to every registration, newest first: 0, or 1 without registrations.
    HRESULT Dispatch(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification);
    // Delivers to registration `index` by the same rules; the index to go on from afterwards
    // (lower when registrations below it went during the call).
    int32_t DispatchToClient(const RCPtr<LNotificationDistributor>& sender, int32_t index,
                             const RCPtr<LNotification>& notification);
    // 0 when added, 1 when the receiver was registered already (its flags are then `flags`).
    HRESULT AddClient(const RCPtr<LNotificationReceiver>& receiver, int32_t flags);
    // Removes the receiver's registration into `removed`, for the caller to let go of once it
    // holds no lock: 0, or 1 when it had none.
    HRESULT RemoveClient(const LNotificationReceiver* receiver, RCPtr<LNotificationRegisteredClientInfo>& removed);
    // The index of the receiver's registration, or -1.
    int32_t IndexOf(const LNotificationReceiver* receiver) const;
    // The receiver's flags: 0, or E_FAIL when it has no registration.
    HRESULT GetClientFlags(const LNotificationReceiver* receiver, int32_t& flags) const;
    // A notification of this id was posted: it becomes the latest of every latest-only
    // registration.
    void MarkLatestPosted(const RCPtr<LNotification>& notification);
    // Hands out the registrations' receivers, newest first.
    void CopyReceivers(RCPtrArray<LNotificationReceiver>& receivers) const;

private:
    // The index of a registration being delivered to, one per delivery in progress (a
    // receiver may deliver the same id again from inside its call); kept up to date when
    // registrations below it go.
    struct DeliveryCursor
    {
        int32_t index;
        DeliveryCursor* next;
    };

    int32_t IndexOfLocked(const LNotificationReceiver* receiver) const VX_REQUIRES(mLock);
    // Counts a registration's flags in (`change` 1) or out (-1), and sets mFlags from the counts,
    // so that a registration leaving a pool that many joined takes no walk of it.
    void CountFlagsLocked(int32_t flags, int32_t change) VX_REQUIRES(mLock);

    const NotificationID mID;
    mutable Mutex mLock;
    int32_t mFlags VX_GUARDED_BY(mLock) = 0;                                     // OR of the registrations' flags
    int32_t mFlagUsers[32] VX_GUARDED_BY(mLock) = {};                            // registrations with each bit
    RCPtrArray<LNotificationRegisteredClientInfo> mClients VX_GUARDED_BY(mLock); // oldest first
    // The registered receivers, so that asking for one that is not registered (every new
    // registration does) takes no walk of a pool that many controls joined.
    std::unordered_set<const LNotificationReceiver*> mReceivers VX_GUARDED_BY(mLock);
    DeliveryCursor* mCursors VX_GUARDED_BY(mLock) = nullptr;
};
}
