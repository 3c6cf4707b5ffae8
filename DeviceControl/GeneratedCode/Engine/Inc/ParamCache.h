#pragma once
// LParamCache: the current value of every parameter of a module tree, one slot per offset from
// the root's first id. A slot holds one whole value, or, for a parameter written with an
// index, a ParamValues list of [value, offset, index] items kept in order (ParamValuesItems);
// an index that is itself a list addresses nested levels, each item's value holding the list
// of the next level.
//
// Keys are {offset, index}; an offset outside the slots (a negative one too) is refused. The
// key is a type of its own so that the server's store, which is both this cache and the
// device communication, can answer both kinds of GetParamValue.
//
// The lock is the innermost of the engine: the root holds its own lock around every call
// after start-up, and nothing here calls out while holding it but the save hook.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <vector>

struct ParamCacheKey
{
    int32_t offset = 0; // from the root's first id
    VX::Variant index;  // empty for a whole value
};

class LParamCache : public virtual VX::LRefCountedObject
{
public:
    explicit LParamCache(int32_t slotCount);

    // 0 stored, 1 unchanged (an equal value, or removing an absent indexed item), -1 refused
    // (offset outside the slots, an index that addresses nothing). With `persist`, a change is
    // handed to SaveParamValue with the slot's new content, under the cache's lock, before it is
    // stored: a save that fails leaves the slot as it was and its failure is the result.
    virtual int32_t SetParamValue(const ParamCacheKey& key, const VX::Variant& value, bool persist);
    // 0 found (an empty index always finds the slot, empty or not), 1 an indexed item that is
    // absent, -1 refused; `value` is empty unless 0.
    virtual int32_t GetParamValue(const ParamCacheKey& key, VX::Variant& value);
    // Loads saved values of the given format version: nothing here; a persistent cache loads
    // them with SetParamValue (without persist).
    virtual void LoadParamValues(int32_t formatVersion);
    // Saves a slot's content: E_NOTIMPL here (nothing is kept, and nothing refused); a persistent
    // cache writes it out, and fails (a negative result other than E_NOTIMPL) when it could not.
    // Runs under the cache's lock, so it must not call back into the cache.
    virtual int32_t SaveParamValue(int32_t offset, const VX::Variant& value);

    int32_t GetSlotCount() const { return mSlotCount; }

private:
    bool IsSlot(int32_t offset) const { return static_cast<uint32_t>(offset) < static_cast<uint32_t>(mSlotCount); }

    const int32_t mSlotCount;
    std::vector<VX::Variant> mSlots VX_GUARDED_BY(mLock);
    VX::EventLock mLock;
};
