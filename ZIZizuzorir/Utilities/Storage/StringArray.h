#pragma once
// VX::StringArrayT: an array of wide strings with search helpers, the result of splitting a
// string and the storage of sorted name lists.
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace VX
{
// Whether `a` sorts before or equals `b` by unsigned UTF-16 code units (true for two strings
// sharing one buffer): the order of sorted string arrays.
bool StringLessOrEqual(const StringW& a, const StringW& b);

class StringArrayT : public Array<StringW>
{
public:
    // Index of the first element from `start` on that equals `text` (same buffer, or equal
    // characters, or equal ignoring case when not case-sensitive); -1 when none does or when
    // start is not below the count.
    int32_t Find(const StringW& text, bool caseSensitive = true, int32_t start = 0) const;
    // Appends; the new count.
    int32_t AddString(const StringW& text);
    // Index of the last element whose characters are exactly at `pointer`, or -1.
    int32_t FindByPointer(const WCHAR* pointer) const;
    // On an ascending array: the number of elements that sort before or equal `text`, which is
    // the insertion index after equal elements.
    int32_t FindInsertIndex(const StringW& text) const;
};
}
