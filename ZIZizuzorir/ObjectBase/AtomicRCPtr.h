#pragma once
// A handle slot that several threads read and replace at once (a connection's sockets, a
// remote device's connection). A reader never works on the slot itself: Load gives it a
// counted reference of its own, so a concurrent Exchange cannot free the object under it.
// The slot's own lock is held only for the pointer swap and the reader's AddRef; releases
// happen outside it.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/EventLock.h"

namespace VX
{
template <class T>
class AtomicRCPtr
{
public:
    AtomicRCPtr() = default;
    explicit AtomicRCPtr(const RCPtr<T>& object) : mObject(object) {}
    AtomicRCPtr(const AtomicRCPtr&) = delete;
    AtomicRCPtr& operator=(const AtomicRCPtr&) = delete;

    RCPtr<T> Load() const
    {
        CAutoEventLock guard(&mLock);
        return mObject;
    }

    // Puts `object` in the slot and hands back what it held.
    RCPtr<T> Exchange(RCPtr<T> object)
    {
        CAutoEventLock guard(&mLock);
        std::swap(mObject, object);
        return object;
    }

    void Store(const RCPtr<T>& object) { Exchange(object); }
    // Empties the slot; the old object is released here, outside the lock.
    void Release() { Exchange(nullptr); }

private:
    mutable EventLock mLock;
    RCPtr<T> mObject VX_GUARDED_BY(mLock);
};
}
