#pragma once
// A process-wide list of registered objects, in the order they registered: each slot holds one
// reference, which the object counts as internal, so that the object leaves the list (through
// its ReleaseInternalReferences, which calls Leave) when its last holder outside the list lets
// go. The classes kept in such lists befriend it, for it raises and lowers that count. Not
// locked: the lists are used from the GUI thread only.
// A loaded skin registers thousands of descriptors, each joining and leaving one at a time: an
// object is found by its place, not by a walk, and a slot left is closed up only once half the
// slots are empty (or when the list is next read by index), so that registering and letting go
// of N objects costs N, not N squared.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

#include <unordered_map>
#include <vector>

namespace VX
{
template <class T>
class RegisteredList
{
public:
    RegisteredList() = default;
    // The entries go, first to last, after the list is empty, so that one let go of while they
    // go finds nothing to leave.
    ~RegisteredList()
    {
        std::vector<RCPtr<T>> entries;
        entries.swap(mSlots);
        mPlaces.clear();
        mEmpty = 0;
        for (RCPtr<T>& entry : entries)
            entry = nullptr;
    }
    RegisteredList(const RegisteredList&) = delete;
    RegisteredList& operator=(const RegisteredList&) = delete;

    // Registers the object after the others.
    void Append(T* object)
    {
        mPlaces[object] = static_cast<uint32_t>(mSlots.size());
        mSlots.emplace_back(object);
        object->AddInternalReference();
    }

    // Takes `object` (found by identity) out, if there; the result of the object's
    // ReleaseInternalReferences: 0 when only the caller's reference is left, else E_FAIL.
    HRESULT Leave(T* object)
    {
        auto place = mPlaces.find(object);
        if (place != mPlaces.end())
        {
            RCPtr<T> entry = std::move(mSlots[place->second]);
            mPlaces.erase(place);
            if (++mEmpty * 2 > mSlots.size())
                CloseUp();
            // The internal count goes first, so that letting the slot's reference go is no
            // last outside release; the list is whole by then, should that release reach it.
            object->DropInternalReference();
            entry = nullptr;
        }
        return object->GetInternalRefCount() == 0 && object->GetRefCount() == 1 ? S_OK : E_FAIL;
    }

    uint32_t GetCount() const { return static_cast<uint32_t>(mSlots.size()) - mEmpty; }
    // The object at `index` of the registration order; the index must lie below the count.
    T* GetAt(uint32_t index) const
    {
        if (mEmpty > 0)
            CloseUp();
        return mSlots[index].Get();
    }

private:
    // Moves the objects down over the empty slots, keeping their order.
    void CloseUp() const
    {
        uint32_t next = 0;
        for (RCPtr<T>& slot : mSlots)
            if (slot)
            {
                mPlaces[slot.Get()] = next;
                if (&mSlots[next] != &slot)
                    mSlots[next] = std::move(slot);
                ++next;
            }
        mSlots.resize(next);
        mEmpty = 0;
    }

    mutable std::vector<RCPtr<T>> mSlots;
    mutable std::unordered_map<const T*, uint32_t> mPlaces;
    mutable uint32_t mEmpty = 0;
};
}
