/*
 * Accepts notifications from any thread and delivers them later on the owner's thread. Post marks
 * a notification and enqueues it; ProcessNotifications takes it out, hands it to the distributor
 * and removes the mark. A posting receiver feeds the same path from another distributor by posting
 * copies. Its link back makes the queue hold itself, so Close has to break that cycle; the last
 * outside release gets there through ReleaseInternalReferences.
 */
#include "ZIZizuzorir/Notification/NotificationQueue.h"

namespace VX
{
namespace
{
// One lock for every notification queue of the process: posting, taking and the queues'
// links. Taken before a distributor's or pool's lock, never after. Never destroyed.
Mutex& QueueLock()
{
    static Mutex* lock = new Mutex;
    return *lock;
}
}

LNotificationQueue::LNotificationQueue()
    : mQueue(&QueueLock()), mIdleNotification(LNotification::Create(u"NID_IDLE", nullptr))
{
    RCPtr<LPostingReceiver> receiver(new LPostingReceiver);
    receiver->mQueue = this;
    // The receiver's link now holds one reference to this object. Counting it as internal keeps
    // Release from taking it for an outside holder.
    AddInternalReference();
    mPostingReceiver = receiver;
}

LNotificationQueue::~LNotificationQueue()
{
    // Clearing also takes off the posted marks, so a notification still held elsewhere can be
    // posted again.
    Clear();
}

RCPtr<LNotificationDistributor> LNotificationQueue::Distributor() const
{
    CAutoLock guard(&QueueLock());
    return mDistributor;
}

RCPtr<LNotificationQueue::LPostingReceiver> LNotificationQueue::GetPostingReceiver() const
{
    CAutoLock guard(&QueueLock());
    return mPostingReceiver;
}

HRESULT LNotificationQueue::SetDistributor(const RCPtr<LNotificationDistributor>& distributor)
{
    if (!distributor)
        return S_OK;
    CAutoLock guard(&QueueLock());
    if (mDistributor || mClosed)
        return E_FAIL;
    mDistributor = distributor;
    // Both sides are cast to the shared virtual base, whose address is the same whichever class
    // the object is seen through. A handle to itself is one more cycle, hence the internal
    // reference.
    mDistributorIsSelf = static_cast<LRefCountedObject*>(distributor.Get()) == static_cast<LRefCountedObject*>(this);
    if (mDistributorIsSelf)
        AddInternalReference();
    return S_OK;
}

HRESULT LNotificationQueue::Post(const RCPtr<LNotification>& notification)
{
    if (!notification || notification->IsPosted())
        return E_INVALIDARG;
    CAutoLock guard(&QueueLock());
    if (!mDistributor)
        return E_FAIL;
    // The first check ran without the lock, so another thread may have posted the same
    // notification since. Marking comes after the distributor check because nothing would clear
    // the mark of a notification that was never enqueued.
    if (!notification->MarkPosted())
        return E_INVALIDARG;
    RCPtr<LNotificationDistributor::LNotificationClientPool> pool = mDistributor->FindClientPool(notification->GetID());
    if (pool)
        pool->MarkLatestPosted(notification);
    mQueue.Enqueue(notification);
    return S_OK;
}

bool LNotificationQueue::ProcessNotifications(bool sendIdle)
{
    // This handle keeps the distributor alive for the whole call, even if a receiver closes the
    // queue during a delivery.
    RCPtr<LNotificationDistributor> distributor = Distributor();
    if (!mDelivering)
    {
        // Cleared however the deliveries end.
        struct Delivering
        {
            bool& flag;
            explicit Delivering(bool& flag) : flag(flag) { flag = true; }
            ~Delivering() { flag = false; }
        } delivering(mDelivering);
        // Only the owner thread takes items out, so what is counted here is there to take,
        // unless a receiver cleared the queue meanwhile; what is posted meanwhile waits for
        // the next call.
        for (uint32_t n = mQueue.GetCount(); n > 0 && mQueue.GetCount() > 0; --n)
        {
            RCPtr<LNotification> notification = mQueue.Dequeue();
            // The mark goes when Distribute returns or throws, so the notification cannot be
            // posted again while it is still being delivered.
            struct Unmark
            {
                LNotification& notification;
                ~Unmark() { notification.ClearPosted(); }
            } unmark{*notification};
            if (distributor)
                distributor->Distribute(notification);
        }
    }
    if (sendIdle && distributor)
        distributor->Distribute(mIdleNotification);
    // With three items queued and a receiver posting a fourth, three are delivered and the result
    // is true.
    return mQueue.GetCount() != 0;
}

bool LNotificationQueue::Clear()
{
    // The count taken at the start bounds the loop, so threads that keep posting cannot hold the
    // caller here.
    for (uint32_t n = mQueue.GetCount(); n > 0 && mQueue.GetCount() > 0; --n)
        mQueue.Dequeue()->ClearPosted();
    return mQueue.GetCount() != 0;
}

HRESULT LNotificationQueue::Close()
{
    Clear();
    RCPtr<LNotificationDistributor> distributor;
    RCPtr<LPostingReceiver> receiver;
    RCPtr<LNotificationQueue> self;
    {
        CAutoLock guard(&QueueLock());
        mClosed = true;
        // The handles are moved out here and released after the lock is gone, since a release may
        // run a destructor.
        distributor = std::move(mDistributor);
        if (mDistributorIsSelf)
            DropInternalReference();
        mDistributorIsSelf = false;
        receiver = std::move(mPostingReceiver);
        if (receiver && receiver->mQueue)
        {
            // The internal count must fall before self is released. With one outside holder
            // Release then computes 2 - 0 = 2; still counted, 2 - 1 = 1 would look like the last
            // outside release and start this cleanup again.
            self = std::move(receiver->mQueue);
            DropInternalReference();
        }
    }
    // Our caller holds a reference, so letting go of ours cannot destroy this object here.
    distributor = nullptr;
    self = nullptr;
    return LRefCountedObject::ReleaseInternalReferences();
}

HRESULT LNotificationQueue::ReleaseInternalReferences()
{
    return Close();
}

void LNotificationQueue::LPostingReceiver::ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                                                               const RCPtr<LNotification>& notification)
{
    // The link is copied under the lock because Close empties it there, and the copy keeps the
    // queue alive through Post. The received notification may still carry its own posted mark,
    // which Post rejects, so a new one is posted.
    RCPtr<LNotificationQueue> queue;
    {
        CAutoLock guard(&QueueLock());
        queue = mQueue;
    }
    if (queue && notification)
        queue->Post(LNotification::Create(notification->GetID(), notification->GetParameter()));
}

HRESULT LNotificationQueue::LPostingReceiver::UnregisterNotification(const RCPtr<LNotificationDistributor>&,
                                                                     NotificationID)
{
    return E_FAIL;
}
}
