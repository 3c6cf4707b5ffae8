#pragma once
// A process-wide list of registered objects: each slot holds one reference, which the object
// counts as internal, so that the object leaves the list (through its
// ReleaseInternalReferences, which calls Leave) when its last holder outside the list lets go.
// The classes kept in such lists befriend it, for it raises and lowers that count. Not locked:
// the lists are used from the GUI thread only.
// A loaded skin registers thousands of descriptors, each joining and leaving one at a time: the
// list grows and shrinks in steps of many slots, so that it is copied once per step and not once
// per object.
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
template <class T>
class RegisteredList
{
public:
    // Registers the object at the index (the end: GetCount()).
    void InsertAt(uint32_t index, T* object)
    {
        mEntries.InsertAt(index, RCPtr<T>(object));
        object->AddInternalReference();
    }
    void Append(T* object) { InsertAt(mEntries.GetCount(), object); }

    // Takes `object` (found by identity) out, if there; the result of the object's
    // ReleaseInternalReferences: 0 when only the caller's reference is left, else E_FAIL.
    HRESULT Leave(T* object)
    {
        int32_t index = mEntries.FindItem(object);
        if (index >= 0)
        {
            RCPtr<T> entry;
            mEntries.RemoveItem(static_cast<uint32_t>(index), entry);
            // The internal count goes first, so that letting the slot's reference go is no
            // last outside release.
            object->DropInternalReference();
            entry = nullptr;
        }
        return object->GetInternalRefCount() == 0 && object->GetRefCount() == 1 ? S_OK : E_FAIL;
    }

    uint32_t GetCount() const { return mEntries.GetCount(); }
    T* GetAt(uint32_t index) const { return mEntries.GetAt(index)->Get(); }

private:
    static constexpr uint32_t kStep = 256;
    RCPtrArray<T, kStep, 4 * kStep> mEntries;
};
}
