#pragma once
// A process-wide table that interns identifiers: kept sorted by IdentifierLessOrEqual, each
// identity at most once. A slot holds one reference, which the identifier counts as internal,
// so that it leaves the table when its last outside holder lets go. The identifier classes
// befriend their table, which raises and lowers that count.
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
template <class T>
class IdentifierTable
{
public:
    // The entry equal to `candidate`, or `candidate` itself, inserted in order.
    RCPtr<T> Intern(const RCPtr<T>& candidate)
    {
        // Upper bound: the first entry greater than the candidate.
        uint32_t low = 0, high = mEntries.GetCount();
        while (low < high)
        {
            uint32_t middle = (low + high) / 2;
            if (IdentifierLessOrEqual(mEntries.GetAt(middle)->Get(), candidate.Get()))
                low = middle + 1;
            else
                high = middle;
        }
        // Every entry up to the bound is not greater, so only the one before it can be equal.
        if (low > 0 && IdentifierLessOrEqual(candidate.Get(), mEntries.GetAt(low - 1)->Get()))
            return *mEntries.GetAt(low - 1);
        mEntries.InsertAt(low, candidate);
        candidate->AddInternalReference();
        return candidate;
    }

    // Takes `identifier` (found by identity) out, if there; the result of the identifier's
    // ReleaseInternalReferences: 0 when only the caller's reference is left, else E_FAIL.
    HRESULT Leave(T* identifier)
    {
        int32_t index = mEntries.FindItem(identifier);
        if (index >= 0)
        {
            RCPtr<T> entry;
            mEntries.RemoveItem(static_cast<uint32_t>(index), entry);
            // The internal count goes first, so that letting the slot's reference go is no
            // last outside release.
            identifier->DropInternalReference();
            entry = nullptr;
        }
        return identifier->GetInternalRefCount() == 0 && identifier->GetRefCount() == 1 ? S_OK : E_FAIL;
    }

    uint32_t GetCount() const { return mEntries.GetCount(); }

private:
    RCPtrArray<T> mEntries;
};
}
