/*
 * Keeps one pool of registrations per notification id and delivers each notification through the
 * pool of its id. A pool changes its client list, receiver set and flag counts together under its
 * own lock, and the distributor then takes or drops the references that stand for the
 * registration. Delivery walks a pool from its highest index down with the pool's lock released
 * around each receiver, while a linked list of cursors lets removals correct the walk's position.
 * MarkLatestPosted has to run before a posted notification is delivered, or latest-only
 * registrations skip it.
 */
#include "ZIZizuzorir/Notification/NotificationDistributor.h"

#include <optional>

namespace VX
{
using Pool = LNotificationDistributor::LNotificationClientPool;
using ClientInfo = LNotificationDistributor::LNotificationRegisteredClientInfo;

LNotificationDistributor::LNotificationDistributor() = default;

LNotificationDistributor::~LNotificationDistributor() = default;

RCPtr<Pool> LNotificationDistributor::FindClientPool(NotificationID id)
{
    // RegisterClient and UnregisterClient call this with mLock already held, so the mutex has to
    // allow its own thread to take it again.
    CAutoLock guard(&mLock);
    for (uint32_t i = mPools.GetCount(); i-- > 0;)
        if ((*mPools.GetAt(i))->GetID() == id)
            return *mPools.GetAt(i);
    return nullptr;
}

HRESULT LNotificationDistributor::RegisterClient(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name,
                                                 int32_t flags)
{
    if (!receiver)
        return E_INVALIDARG;
    NotificationID id = InternNotificationID(name);
    if (!id)
        return S_FALSE;
    // Held from the search to the Add, so that two threads registering for a new id cannot both
    // add a pool for it.
    CAutoLock guard(&mLock);
    RCPtr<Pool> pool = FindClientPool(id);
    if (!pool)
    {
        pool = new Pool(id);
        mPools.Add(pool);
    }
    HRESULT result = pool->AddClient(receiver, flags);
    // S_FALSE means that only flags were updated: the registration already has its references, and
    // taking more would leave some that no removal gives back.
    if (result == S_OK)
    {
        // The registration keeps this distributor alive until it goes.
        AddRef();
        AddInternalReference();
        ++mRegistrationCount;
    }
    return result;
}

HRESULT LNotificationDistributor::UnregisterClient(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name)
{
    if (!receiver || !name || !*name)
        return E_INVALIDARG;
    NotificationID id = InternNotificationID(name);
    RCPtr<ClientInfo> removed;
    {
        CAutoLock guard(&mLock);
        RCPtr<Pool> pool = FindClientPool(id);
        if (!pool || pool->RemoveClient(receiver.Get(), removed) != S_OK)
            return S_FALSE;
        --mRegistrationCount;
    }
    // Let go outside the lock, because releasing the info's handles can run other objects' code,
    // and before the next call, which may destroy this distributor.
    removed = nullptr;
    DropRegistrationReferences(1);
    return S_OK;
}

int32_t LNotificationDistributor::UnregisterClientAll(const RCPtr<LNotificationReceiver>& receiver)
{
    if (!receiver)
        return 0;
    RCPtrArray<ClientInfo> removed;
    {
        CAutoLock guard(&mLock);
        for (uint32_t i = mPools.GetCount(); i-- > 0;)
        {
            RCPtr<ClientInfo> info;
            // A receiver has at most one registration in a pool, so the infos collected equal the
            // ids it leaves: with three ids, the count falls by three and three pairs of
            // references are dropped.
            if ((*mPools.GetAt(i))->RemoveClient(receiver.Get(), info) == S_OK)
                removed.Add(info);
        }
        mRegistrationCount -= static_cast<int32_t>(removed.GetCount());
    }
    int32_t count = static_cast<int32_t>(removed.GetCount());
    removed.Clear();
    if (count > 0)
        DropRegistrationReferences(count);
    return count;
}

HRESULT LNotificationDistributor::Distribute(const RCPtr<LNotification>& notification)
{
    if (!notification)
        return E_INVALIDARG;
    RCPtr<Pool> pool = FindClientPool(notification->GetID());
    if (!pool)
        return S_FALSE;
    // The temporary handle keeps this distributor alive until Dispatch returns, even if receivers
    // withdraw its last registrations; `pool` does the same for the pool.
    return pool->Dispatch(RCPtr<LNotificationDistributor>(this), notification);
}

HRESULT LNotificationDistributor::GetClientFlags(const RCPtr<LNotificationReceiver>& receiver, const WCHAR* name,
                                                 int32_t& flags)
{
    RCPtr<Pool> pool = receiver ? FindClientPool(InternNotificationID(name)) : nullptr;
    return pool ? pool->GetClientFlags(receiver.Get(), flags) : E_FAIL;
}

bool LNotificationDistributor::IsClientRegistered(const RCPtr<LNotificationReceiver>& receiver)
{
    CAutoLock guard(&mLock);
    for (uint32_t i = mPools.GetCount(); i-- > 0;)
        if ((*mPools.GetAt(i))->IndexOf(receiver.Get()) >= 0)
            return true;
    return false;
}

HRESULT LNotificationDistributor::RemoveAllClients()
{
    // Pools and receivers are both copied first, because a receiver's answer normally comes back
    // through UnregisterClient, which takes the locks and shortens the lists. The answers are not
    // checked, so S_OK says only that each receiver was asked.
    RCPtrArray<Pool> pools;
    {
        CAutoLock guard(&mLock);
        pools.Append(mPools);
    }
    RCPtr<LNotificationDistributor> self(this);
    for (uint32_t i = pools.GetCount(); i-- > 0;)
    {
        RCPtrArray<LNotificationReceiver> receivers;
        (*pools.GetAt(i))->CopyReceivers(receivers);
        for (uint32_t r = 0; r < receivers.GetCount(); ++r)
            (*receivers.GetAt(r))->UnregisterNotification(self, (*pools.GetAt(i))->GetID());
    }
    return S_OK;
}

void LNotificationDistributor::DropRegistrationReferences(int32_t count)
{
    // Internal counts go before the references. With one outside handle and one registration there
    // are 2 references, 1 of them internal; releasing first would leave 1 and 1, which looks as if
    // the outside handle had gone.
    for (int32_t i = 0; i < count; ++i)
        DropInternalReference();
    for (int32_t i = 0; i < count; ++i)
        Release();
}

int32_t Pool::GetFlags() const
{
    CAutoLock guard(&mLock);
    return mFlags;
}

uint32_t Pool::GetCount() const
{
    CAutoLock guard(&mLock);
    return mClients.GetCount();
}

int32_t Pool::IndexOfLocked(const LNotificationReceiver* receiver) const
{
    if (!mReceivers.count(receiver))
        return -1;
    for (uint32_t i = mClients.GetCount(); i-- > 0;)
        if ((*mClients.GetAt(i))->receiver.Get() == receiver)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t Pool::IndexOf(const LNotificationReceiver* receiver) const
{
    CAutoLock guard(&mLock);
    return IndexOfLocked(receiver);
}

void Pool::CountFlagsLocked(int32_t flags, int32_t change)
{
    // Rebuilt over all 32 bits, not just those in `flags`, since the other bits must survive. If
    // two registrations have bit 0, its count is 2; removing one leaves 1 and the bit set, and
    // removing the second clears it.
    mFlags = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
    {
        if (flags & int32_t(uint32_t(1) << bit))
            mFlagUsers[bit] += change;
        if (mFlagUsers[bit] > 0)
            mFlags |= int32_t(uint32_t(1) << bit);
    }
}

HRESULT Pool::AddClient(const RCPtr<LNotificationReceiver>& receiver, int32_t flags)
{
    CAutoLock guard(&mLock);
    int32_t index = IndexOfLocked(receiver.Get());
    if (index >= 0)
    {
        ClientInfo& info = **mClients.GetAt(static_cast<uint32_t>(index));
        if (info.flags != flags)
        {
            // The old flags are counted out before they are overwritten, otherwise their bits
            // would stay set in mFlags for good. The registration keeps its place in the delivery
            // order.
            CountFlagsLocked(info.flags, -1);
            info.flags = flags;
            CountFlagsLocked(flags, 1);
        }
        return S_FALSE;
    }
    mClients.Add(RCPtr<ClientInfo>(new ClientInfo(receiver, flags)));
    mReceivers.insert(receiver.Get());
    CountFlagsLocked(flags, 1);
    return S_OK;
}

HRESULT Pool::RemoveClient(const LNotificationReceiver* receiver, RCPtr<ClientInfo>& removed)
{
    CAutoLock guard(&mLock);
    int32_t index = IndexOfLocked(receiver);
    if (index < 0)
        return S_FALSE;
    mClients.RemoveItem(static_cast<uint32_t>(index), removed);
    mReceivers.erase(receiver);
    // Only removals below a cursor shift it. While index 3 is being delivered, removing index 1
    // moves the cursor to 2, so the walk goes on at 1, which is the former 2. Removing index 3
    // itself or a higher one changes nothing below, and the walk goes on at 2.
    for (DeliveryCursor* cursor = mCursors; cursor; cursor = cursor->next)
        if (index < cursor->index)
            --cursor->index;
    CountFlagsLocked(removed->flags, -1);
    return S_OK;
}

HRESULT Pool::GetClientFlags(const LNotificationReceiver* receiver, int32_t& flags) const
{
    CAutoLock guard(&mLock);
    int32_t index = IndexOfLocked(receiver);
    if (index < 0)
        return E_FAIL;
    flags = (*mClients.GetAt(static_cast<uint32_t>(index)))->flags;
    return S_OK;
}

void Pool::MarkLatestPosted(const RCPtr<LNotification>& notification)
{
    CAutoLock guard(&mLock);
    // mFlags combines the flags of the registrations, so this one test saves the walk when none of
    // them is latest-only.
    if (!(mFlags & kNotifyLatestOnly))
        return;
    for (uint32_t i = mClients.GetCount(); i-- > 0;)
    {
        ClientInfo& info = **mClients.GetAt(i);
        if (info.flags & kNotifyLatestOnly)
            info.latestPosted = notification;
    }
}

void Pool::CopyReceivers(RCPtrArray<LNotificationReceiver>& receivers) const
{
    CAutoLock guard(&mLock);
    for (uint32_t i = mClients.GetCount(); i-- > 0;)
        receivers.Add((*mClients.GetAt(i))->receiver);
}

HRESULT Pool::Dispatch(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification)
{
    // The start is fixed here. Later registrations are appended above it and the walk only goes
    // down, so they are not reached.
    int32_t i = static_cast<int32_t>(GetCount()) - 1;
    if (i < 0)
        return S_FALSE;
    while (i >= 0)
        i = DispatchToClient(sender, i, notification) - 1;
    return S_OK;
}

int32_t Pool::DispatchToClient(const RCPtr<LNotificationDistributor>& sender, int32_t index,
                               const RCPtr<LNotification>& notification)
{
    // Listed while the receiver runs, unlisted however its call ends.
    class ListedCursor
    {
    public:
        // Takes no lock itself: it is constructed with the pool's mLock held, whereas the
        // destructor and Index run after that lock is released and take it themselves.
        ListedCursor(Pool& pool, int32_t index) : mPool(pool), mCursor{index, pool.mCursors}
        {
            pool.mCursors = &mCursor;
        }
        ~ListedCursor()
        {
            CAutoLock guard(&mPool.mLock);
            // Searches for its own node instead of taking off the head, so unlinking does not
            // depend on deliveries ending in reverse order.
            for (DeliveryCursor** link = &mPool.mCursors; *link; link = &(*link)->next)
                if (*link == &mCursor)
                {
                    *link = mCursor.next;
                    break;
                }
        }
        int32_t Index() const
        {
            CAutoLock guard(&mPool.mLock);
            return mCursor.index;
        }

    private:
        Pool& mPool;
        DeliveryCursor mCursor;
    };

    if (index < 0)
        return index;
    // This handle keeps the registration and its receiver alive through the call, even if the
    // receiver unregisters itself. Declared before `cursor`, it is also released after the cursor
    // is unlisted.
    RCPtr<ClientInfo> info;
    RCPtr<LNotification> latest; // let go of after the lock
    std::optional<ListedCursor> cursor;
    {
        CAutoLock guard(&mLock);
        int32_t count = static_cast<int32_t>(mClients.GetCount());
        // For example, with index 4 and only 2 registrations left this returns 2, and Dispatch
        // goes on with index 1.
        if (index >= count)
            return count; // registrations went meanwhile: go on from the newest left
        info = *mClients.GetAt(static_cast<uint32_t>(index));
        // A latest-only registration hears a posted notification only when no newer one of
        // its id was posted since; notifications distributed directly always reach it.
        if ((info->flags & kNotifyLatestOnly) && notification->IsPosted())
        {
            // If A and then B were posted, latestPosted is B: A is skipped here and B is
            // delivered. Returning `index` unchanged lets Dispatch step to the next lower one.
            if (info->latestPosted != notification)
                return index;
            // Emptied before the receiver runs, so that a notification of the same id posted from
            // inside the call is recorded as the new latest and not wiped afterwards.
            latest = std::move(info->latestPosted);
        }
        // Listed under the same lock that read the info; a removal in between would otherwise
        // shift the list without correcting this index.
        cursor.emplace(*this, index);
    }
    info->receiver->ReceiveNotification(sender, notification);
    // Read while the cursor is still listed, so the result includes every removal made during the
    // call.
    return cursor->Index();
}
}
