#pragma once
// The process-wide tables that intern skin and control identifiers: kept sorted by
// IdentifierLessOrEqual, each identity at most once. A table's slot holds one reference, which
// the identifier counts as internal, so that it leaves the table when its last outside holder
// lets go. The identifier classes raise and lower that count around these helpers.
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
// The entry of the table equal to `candidate`, or `candidate` itself, inserted in order
// (`inserted` then true).
template <class T>
RCPtr<T> InternIdentifier(RCPtrArray<T>& table, const RCPtr<T>& candidate, bool& inserted)
{
    inserted = false;
    // Upper bound: the first entry greater than the candidate.
    uint32_t low = 0, high = table.GetCount();
    while (low < high)
    {
        uint32_t middle = (low + high) / 2;
        if (IdentifierLessOrEqual(table.GetAt(middle)->Get(), candidate.Get()))
            low = middle + 1;
        else
            high = middle;
    }
    // Every entry up to the bound is not greater, so only the one before it can be equal.
    if (low > 0 && IdentifierLessOrEqual(candidate.Get(), table.GetAt(low - 1)->Get()))
        return *table.GetAt(low - 1);
    table.InsertAt(low, candidate);
    inserted = true;
    return candidate;
}

// Takes `identifier` (found by identity) out of the table and hands over the table's reference;
// null when it is not there. The caller lowers the internal count before letting the reference
// go, so that letting it go is no last outside release.
template <class T>
RCPtr<T> TakeIdentifier(RCPtrArray<T>& table, const T* identifier)
{
    RCPtr<T> entry;
    int32_t index = table.FindItem(identifier);
    if (index >= 0)
        table.RemoveItem(static_cast<uint32_t>(index), entry);
    return entry;
}
}
