#pragma once
// VX::RCPtrQueue: a first-in first-out queue of handles to counted objects with no upper
// bound, for handing objects from one thread to another (notifications, key events, received
// values). The items sit in a ring of G slots inside an RCPtrArray whose storage grows in
// steps of G handles; one slot always stays free, and a full ring grows by one slot opened at
// the read index, so the order is kept without moving every item. Every operation runs under
// the lock the queue was given (several queues may share one); a queue given none is for one
// thread only.
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
template <class T, uint32_t G = 256, class TLock = Mutex>
class RCPtrQueue
{
public:
    // `slots` empty slots (G unless asked otherwise); `lock` must outlive the queue.
    explicit RCPtrQueue(TLock* lock = nullptr, uint32_t slots = G) : mRing(slots, slots), mLock(lock) {}
    RCPtrQueue(const RCPtrQueue&) = delete;
    RCPtrQueue& operator=(const RCPtrQueue&) = delete;

    void Enqueue(const RCPtr<T>& item)
    {
        Guard guard(mLock);
        uint32_t capacity = mRing.GetCount();
        if (capacity == 0)
        {
            mRing.SetCount(2);
            mRead = mWrite = 0;
            capacity = 2;
        }
        else if (Count(capacity) == capacity - 1)
        {
            mRing.InsertItems(mRead, 1);
            if (mWrite > mRead)
                ++mWrite;
            ++capacity;
            mRead = (mRead + 1) % capacity;
        }
        *mRing.GetAt(mWrite) = item;
        mWrite = (mWrite + 1) % capacity;
    }

    // The oldest item, its slot left empty. Raises "Runtime Error" when the queue is empty.
    RCPtr<T> Dequeue()
    {
        Guard guard(mLock);
        uint32_t capacity = mRing.GetCount();
        if (capacity == 0 || mRead == mWrite)
            VX_THROW_RUNTIME_ERROR();
        RCPtr<T> item = std::move(*mRing.GetAt(mRead));
        mRead = (mRead + 1) % capacity;
        return item;
    }

    uint32_t GetCount() const
    {
        Guard guard(mLock);
        return Count(mRing.GetCount());
    }

    // The ring's slots, one more than the items it can hold before it grows.
    uint32_t GetCapacity() const
    {
        Guard guard(mLock);
        return mRing.GetCount();
    }

private:
    class Guard
    {
    public:
        explicit Guard(TLock* lock) : mHeld(lock)
        {
            if (mHeld)
                mHeld->Enter();
        }
        ~Guard()
        {
            if (mHeld)
                mHeld->Leave();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        TLock* mHeld;
    };

    uint32_t Count(uint32_t capacity) const { return capacity ? (mWrite + capacity - mRead) % capacity : 0; }

    RCPtrArray<T, G, G> mRing;
    uint32_t mWrite = 0; // next slot to fill
    uint32_t mRead = 0;  // oldest item, when not equal to mWrite
    TLock* const mLock;
};
}
