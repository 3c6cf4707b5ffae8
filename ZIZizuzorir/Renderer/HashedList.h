#pragma once
// VX::HashedList: a map from key to item in 2^Bits buckets, each an array of counted pairs
// (key, item); a key's bucket is Hash (key). Keys compare with ==. Items are held by value.
// One thread; no lock.
#include "ZIZizuzorir/ObjectBase/CountedPair.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

#include <cstdint>

namespace VX
{
// Bucket functions: `bits` bits of the key from bit `shift` on. GetBits<8, 4, intptr_t> suits
// addresses (heap blocks are 16-byte aligned), GetBits<8, 0, long> small serial numbers.
template <int Bits, int Shift, class Key>
uint32_t GetBits(const Key& key)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(key) >> Shift) & ((1u << Bits) - 1));
}

template <class Item, class Key, Key (*GetKey)(const Item&), int Bits, uint32_t (*Hash)(const Key&),
          StringW (*KeyToString)(const Key&) = PairKeyText<Key>>
class HashedList
{
public:
    using Pair = LPair<Key, Item, KeyToString>;
    static constexpr uint32_t kBucketCount = 1u << Bits;

    HashedList() = default;
    HashedList(const HashedList&) = delete;
    HashedList& operator=(const HashedList&) = delete;
    virtual ~HashedList() = default;

    virtual int32_t GetCount() const { return mCount; }
    virtual void Clear()
    {
        for (auto& bucket : mBuckets)
            bucket.SetCount(0);
        mCount = 0;
    }
    // Replaces the item of an equal key (false, the count unchanged), else adds a pair at the
    // end of the key's bucket (true).
    virtual bool Add(const Item& item)
    {
        Key key = GetKey(item);
        if (Pair* pair = FindPair(key))
        {
            pair->second = item;
            return false;
        }
        mBuckets[Hash(key)].Add(Pair::Create(key, item));
        ++mCount;
        return true;
    }
    // The stored item of an equal key, else `fallback`.
    virtual Item* Find(const Key& key, Item* fallback)
    {
        Pair* pair = FindPair(key);
        return pair ? &pair->second : fallback;
    }
    virtual bool Remove(const Key& key)
    {
        auto& bucket = mBuckets[Hash(key)];
        for (uint32_t i = bucket.GetCount(); i-- > 0;)
        {
            if ((*bucket.GetAt(i))->first == key)
            {
                RCPtr<Pair> removed;
                bucket.RemoveItem(i, removed);
                --mCount;
                return true;
            }
        }
        return false;
    }

    // The number of pairs in one bucket.
    uint32_t GetBucketCount(uint32_t bucket) const { return mBuckets[bucket].GetCount(); }

private:
    // Searched from the last pair of the bucket to the first.
    Pair* FindPair(const Key& key)
    {
        auto& bucket = mBuckets[Hash(key)];
        for (uint32_t i = bucket.GetCount(); i-- > 0;)
            if ((*bucket.GetAt(i))->first == key)
                return bucket.GetAt(i)->Get();
        return nullptr;
    }

    RCPtrArray<Pair> mBuckets[kBucketCount];
    int32_t mCount = 0;
};
}
