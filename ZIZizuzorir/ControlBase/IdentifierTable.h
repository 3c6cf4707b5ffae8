#pragma once
// A process-wide table that interns identifiers: a registered list kept sorted by
// IdentifierLessOrEqual, each identity at most once, which an identifier leaves when its last
// outside holder lets go.
#include "ZIZizuzorir/ControlBase/RegisteredList.h"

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
            if (IdentifierLessOrEqual(mEntries.GetAt(middle), candidate.Get()))
                low = middle + 1;
            else
                high = middle;
        }
        // Every entry up to the bound is not greater, so only the one before it can be equal.
        if (low > 0 && IdentifierLessOrEqual(candidate.Get(), mEntries.GetAt(low - 1)))
            return RCPtr<T>(mEntries.GetAt(low - 1));
        mEntries.InsertAt(low, candidate.Get());
        return candidate;
    }

    HRESULT Leave(T* identifier) { return mEntries.Leave(identifier); }

    uint32_t GetCount() const { return mEntries.GetCount(); }

private:
    RegisteredList<T> mEntries;
};
}
