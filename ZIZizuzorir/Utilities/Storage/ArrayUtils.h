#pragma once
// Sorting of framework arrays in place. Elements that compare equal end in no particular
// order; counted handles move without touching counts.
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Storage/IArray.h"

#include <algorithm>

namespace VX::ArrayUtils
{
// Sorts the first `count` elements by `less`; raises "Out of Range" when the array holds
// fewer.
template <class T, class Less>
void Sort(IArray<T>& array, uint32_t count, Less less)
{
    if (count > array.GetCount() || (count > 0 && !array.GetData()))
        VX_THROW_OUT_OF_RANGE();
    if (count > 1)
        std::sort(array.GetData(), array.GetData() + count, less);
}

template <class T, class Less>
void Sort(IArray<T>& array, Less less)
{
    Sort(array, array.GetCount(), less);
}
}
