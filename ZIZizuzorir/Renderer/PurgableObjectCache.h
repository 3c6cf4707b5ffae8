#pragma once
// VX::PurgableObjectCache: a fixed number of slots for objects that are expensive to build
// (paths, prepared bitmaps, textures), each slot assigned to one key of a drawn source. The
// cache never builds anything: Acquire hands the caller the slot of a source's key, and the
// caller fills an empty slot. When a new key finds every slot assigned, the one whose last use
// lies the most Acquires back is reused (ties: fewer uses, then the lowest slot); Purge empties
// the slots not used since the previous Purge. The clock counts Acquires, wraps at 2^32, and
// stamps are compared to the purge mark by their signed 32-bit difference, so the wrap does
// not matter. One thread; no lock.
#include "ZIZizuzorir/Renderer/HashedList.h"

#include <memory>

namespace VX
{
// The key function of sources that are their own keys.
template <class T>
T GetSelf(const T& source)
{
    return source;
}

template <class Object, class Key>
class PurgableCacheEntry
{
public:
    virtual ~PurgableCacheEntry() = default;
    virtual bool IsEmpty() const { return !mObject; }

    // Drops the object and the entry's use record; the key stays.
    void Reset()
    {
        mObject = nullptr;
        mStamp = 0;
        mHits = 0;
    }

    Key mKey{};
    RCPtr<Object> mObject; // null: empty
    uint32_t mStamp = 0;   // the cache's clock at the last Acquire; 0 when reset
    uint32_t mHits = 0;    // Acquires since the last reset; stops at 4294967295
};

template <class Object, class Source, class Key, Key (*GetKey)(const Source&), int Bits, uint32_t (*Hash)(const Key&)>
class PurgableObjectCache
{
public:
    using Entry = PurgableCacheEntry<Object, Key>;

    explicit PurgableObjectCache(int32_t capacity)
        : mCapacity(capacity > 0 ? capacity : 1), mEntries(new Entry[size_t(mCapacity)])
    {
    }
    PurgableObjectCache(const PurgableObjectCache&) = delete;
    PurgableObjectCache& operator=(const PurgableObjectCache&) = delete;
    // Releases every object.
    virtual ~PurgableObjectCache() = default;

    // The object slot of the source's entry, its use counted. With `invalidate` a present
    // entry is emptied first.
    RCPtr<Object>& Acquire(const Source& source, bool invalidate)
    {
        Key key = GetKey(source);
        Entry* entry = *mIndex.Find(key, &mNoEntry);
        if (entry)
        {
            if (invalidate)
                entry->Reset();
        }
        else if (mIndex.GetCount() != mCapacity)
        {
            entry = &mEntries[mIndex.GetCount()];
            Assign(*entry, key);
        }
        else
        {
            entry = Victim();
            mIndex.Remove(entry->mKey);
            Assign(*entry, key);
        }
        if (entry->mHits != UINT32_MAX)
            ++entry->mHits;
        entry->mStamp = ++mClock;
        return entry->mObject;
    }

    // Empties the source's entry (the key stays assigned): 0; 1 when the key has no entry.
    int32_t Release(const Source& source)
    {
        Entry* entry = *mIndex.Find(GetKey(source), &mNoEntry);
        if (!entry)
            return 1;
        entry->Reset();
        return 0;
    }

    // Empties the filled entry unused for the most Acquires (the key stays assigned), for an
    // owner that bounds what the objects hold together: false when every entry is empty.
    bool ReleaseOldest()
    {
        Entry* oldest = nullptr;
        for (int32_t i = 0; i < mCapacity; ++i)
            if (!mEntries[i].IsEmpty() && (!oldest || mClock - mEntries[i].mStamp > mClock - oldest->mStamp))
                oldest = &mEntries[i];
        if (!oldest)
            return false;
        oldest->Reset();
        return true;
    }

    // Empties every entry not used since the previous Purge.
    void Purge()
    {
        for (int32_t i = 0; i < mCapacity; ++i)
            if (static_cast<int32_t>(mEntries[i].mStamp - mPurgeMark) < 0)
                mEntries[i].Reset();
        mPurgeMark = mClock;
    }

    // Empties every entry (the keys stay assigned), for an owner whose objects must go at a
    // time of its choosing.
    void Clear()
    {
        for (int32_t i = 0; i < mCapacity; ++i)
            mEntries[i].Reset();
    }

    // For inspection: the entry of a key, null when it has none.
    const Entry* FindEntry(const Key& key) { return *mIndex.Find(key, &mNoEntry); }
    int32_t GetCapacity() const { return mCapacity; }
    uint32_t GetClock() const { return mClock; }

protected:
    uint32_t mClock = 0;
    uint32_t mPurgeMark = 0;

private:
    static Key GetEntryID(Entry* const& entry) { return entry->mKey; }

    void Assign(Entry& entry, const Key& key)
    {
        entry.Reset();
        entry.mKey = key;
        mIndex.Add(&entry);
    }

    // The first empty entry, else the one unused for the most Acquires (then the least used).
    Entry* Victim()
    {
        int32_t candidate = 0;
        uint32_t candidateAge = 0, candidateHits = UINT32_MAX;
        for (int32_t i = 0; i < mCapacity; ++i)
        {
            const Entry& entry = mEntries[i];
            if (entry.IsEmpty())
                return &mEntries[i];
            uint32_t age = mClock - entry.mStamp;
            if (age > candidateAge || (age == candidateAge && entry.mHits < candidateHits))
            {
                candidate = i;
                candidateAge = age;
                candidateHits = entry.mHits;
            }
        }
        return &mEntries[candidate];
    }

    int32_t mCapacity;
    std::unique_ptr<Entry[]> mEntries;
    HashedList<Entry*, Key, GetEntryID, Bits, Hash> mIndex;
    Entry* mNoEntry = nullptr;
};
}
