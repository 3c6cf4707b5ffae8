#pragma once
// Deferred delivery: a notification posted to a queue is delivered later, by the thread that
// owns the queue, through the queue's distributor, in posting order, followed by "NID_IDLE"
// when asked. Any thread may post; only the owner processes.
//
// A queue's posting receiver, registered with another distributor, turns that distributor's
// notifications into posts to this queue (a worker's results reaching the GUI thread).
#include "ZIZizuzorir/Notification/NotificationDistributor.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrQueue.h"

namespace VX
{
class LNotificationQueue : public virtual LRefCountedObject
{
public:
    class LPostingReceiver;

    LNotificationQueue();
    // Drops what is still queued, undelivered.
    ~LNotificationQueue() override;

    // 0; E_FAIL when a distributor is set already or the queue is closed. A null one changes
    // nothing. A distributor that is this object itself is held as an internal reference.
    HRESULT SetDistributor(const RCPtr<LNotificationDistributor>& distributor);
    // Queues the notification: 0; E_INVALIDARG for null or a notification already posted;
    // E_FAIL without a distributor. A failed post leaves the notification unmarked.
    HRESULT Post(const RCPtr<LNotification>& notification);
    // Delivers what was queued when the call began, then "NID_IDLE" when `sendIdle`; a call
    // from inside a delivery delivers nothing more (but still "NID_IDLE"). True when the queue
    // holds notifications afterwards (posted meanwhile).
    bool ProcessNotifications(bool sendIdle);
    // Drops every queued notification undelivered; true when some remain (posted meanwhile).
    bool Clear();
    // Clear, then lets go of the distributor and the posting receiver; posting fails from
    // then on. The base's answer on whether internal references remain.
    HRESULT Close();
    // The receiver that posts what it receives to this queue; null once closed.
    RCPtr<LPostingReceiver> GetPostingReceiver() const;
    uint32_t GetCount() const { return mQueue.GetCount(); }

    // Close: a queue keeps a reference to itself through its posting receiver.
    HRESULT ReleaseInternalReferences() override;

private:
    RCPtr<LNotificationDistributor> Distributor() const;

    bool mDelivering = false; // the owner thread's
    RCPtrQueue<LNotification, 256, Mutex> mQueue;
    RCPtr<LNotificationDistributor> mDistributor; // under the queue lock
    bool mDistributorIsSelf = false;              // under the queue lock
    bool mClosed = false;                         // under the queue lock
    RCPtr<LPostingReceiver> mPostingReceiver;     // under the queue lock
    const RCPtr<LNotification> mIdleNotification;
};

class LNotificationQueue::LPostingReceiver : public LNotificationReceiver
{
public:
    // Posts a copy (same id and parameter) to the queue while it is linked; the received
    // notification is left alone.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;
    // E_FAIL: only its queue withdraws it.
    HRESULT UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id) override;

private:
    friend class LNotificationQueue;
    RCPtr<LNotificationQueue> mQueue; // under the queue lock; the queue's reference to itself
};
}
