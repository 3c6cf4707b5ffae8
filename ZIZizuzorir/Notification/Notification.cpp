/*
 * Interns notification names and recycles notification objects, with one process-wide lock over
 * both the name table and the pool. Create interns the name, then reuses a pooled object or makes
 * a new one; Release puts an object back when its last reference goes and recycling is on.
 */
#include "ZIZizuzorir/Notification/Notification.h"

#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
namespace
{
// The id table and the recycling pool, under one lock. Never destroyed: ids stay valid for
// notifications released while the process ends.
struct Statics
{
    Mutex lock;
    StringArrayT names VX_GUARDED_BY(lock);
    bool recycling VX_GUARDED_BY(lock) = false;
    RCPtrArray<LNotification> pool VX_GUARDED_BY(lock); // last in, first out
};

Statics& Shared()
{
    static Statics* statics = new Statics;
    return *statics;
}

NotificationID InternLocked(Statics& statics, const WCHAR* name) VX_REQUIRES(statics.lock)
{
    // The address is tried first, which spares a text comparison for a name that is already an id.
    // The pointer returned is the table's own, so the caller's buffer need not outlive the call.
    int32_t index = statics.names.FindByPointer(name);
    if (index < 0)
        index = statics.names.Find(StringW(name));
    if (index < 0)
        index = statics.names.AddString(StringW(name)) - 1;
    return statics.names.GetAt(static_cast<uint32_t>(index))->GetString();
}
}

NotificationID InternNotificationID(const WCHAR* name)
{
    if (!name || !*name)
        return nullptr;
    Statics& statics = Shared();
    CAutoLock guard(&statics.lock);
    return InternLocked(statics, name);
}

RCPtr<LNotification> LNotification::Create(const WCHAR* name, const RCPtr<LRefCountedObject>& parameter)
{
    if (!name || !*name)
        return nullptr;
    Statics& statics = Shared();
    CAutoLock guard(&statics.lock);
    NotificationID id = InternLocked(statics, name);
    RCPtr<LNotification> notification;
    if (statics.recycling && statics.pool.GetCount() > 0)
    {
        statics.pool.RemoveLast(notification);
        // Sets what the constructor would set. Release has already cleared the old parameter, so
        // no parameter is destroyed here under the lock.
        notification->mID = id;
        notification->mParameter = parameter;
        notification->mPosted.store(false);
        return notification;
    }
    return RCPtr<LNotification>(new LNotification(id, parameter));
}

void LNotification::EnableRecycling(bool on)
{
    RCPtrArray<LNotification> released; // let go of after the lock
    Statics& statics = Shared();
    CAutoLock guard(&statics.lock);
    statics.recycling = on;
    if (!on)
    {
        // Recycling is already off, so these objects do not return to the pool when released is
        // destroyed. That happens after the guard is gone, because their Release takes the same
        // lock.
        released.Append(statics.pool);
        statics.pool.Clear();
    }
}

StringArrayT LNotification::GetIDNames()
{
    Statics& statics = Shared();
    CAutoLock guard(&statics.lock);
    return statics.names;
}

StringW LNotification::GetName() const
{
    Statics& statics = Shared();
    CAutoLock guard(&statics.lock);
    int32_t index = statics.names.FindByPointer(mID);
    return index < 0 ? StringW() : *statics.names.GetAt(static_cast<uint32_t>(index));
}

StringW LNotification::ToString() const
{
    StringW text = StringW(u"Notification ") + GetName();
    if (mParameter)
        text += StringW(u" : ") + mParameter->ToString();
    return text;
}

LONG LNotification::Release()
{
    if (GetRefCount() == 1 && !mRecycling)
    {
        // Keeps a nested Release of this object from entering this block again.
        mRecycling = true;
        // Let go of before the lock is taken, since destroying the parameter may release other
        // notifications, which need that lock.
        mParameter = nullptr;
        {
            Statics& statics = Shared();
            CAutoLock guard(&statics.lock);
            if (statics.recycling)
                statics.pool.Add(RCPtr<LNotification>(this));
        }
        mRecycling = false;
    }
    // A pooled object has the pool's reference besides the caller's, so the count falls from 2 to
    // 1 and it lives on; otherwise it falls from 1 to 0.
    return LRefCountedObject::Release();
}
}
