/*
 * Searches an array of wide strings by text, by character pointer or by sorted position.
 * FindInsertIndex relies on the array being in the order of StringLessOrEqual.
 */
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
bool StringLessOrEqual(const StringW& a, const StringW& b)
{
    return a.Compare(b) <= 0;
}

int32_t StringArrayT::Find(const StringW& text, bool caseSensitive, int32_t start) const
{
    uint32_t count = GetCount();
    // Without this, the cast below would turn -1 into a huge index.
    if (start < 0)
        start = 0;
    for (uint32_t i = static_cast<uint32_t>(start); i < count; ++i)
        if (GetAt(i)->Compare(text, caseSensitive) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t StringArrayT::AddString(const StringW& text)
{
    Add(text);
    return static_cast<int32_t>(GetCount());
}

int32_t StringArrayT::FindByPointer(const WCHAR* pointer) const
{
    for (uint32_t i = GetCount(); i-- > 0;)
        if (GetAt(i)->GetString() == pointer)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t StringArrayT::FindInsertIndex(const StringW& text) const
{
    uint32_t low = 0;
    uint32_t high = GetCount();
    while (low < high)
    {
        // Elements below `low` sort before or equal `text`, those from `high` on sort after it:
        // "b" in {a, b, b, c} gives 3.
        uint32_t middle = low + (high - low) / 2;
        if (StringLessOrEqual(*GetAt(middle), text))
            low = middle + 1;
        else
            high = middle;
    }
    return static_cast<int32_t>(low);
}
}
