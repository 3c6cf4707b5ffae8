#pragma once
// Lists of text items: the counted array of data objects that lists and combo boxes take as
// their items, and the one made from plain strings, each string wrapped as a text item.
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "ZIZizuzorir/Utilities/Storage/IArray.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
using LTaggableArray = LRCPtrArray<LTaggableObject>;

// A new array holding one new text item per string, in order; empty for no strings.
inline RCPtr<LTaggableArray> MakeStringableArray(const IIterable<StringW>& strings)
{
    // Sized once: an array that holds exactly its count would move every slot on each append.
    RCPtr<LTaggableArray> items = LTaggableArray::Create(strings.GetCount(), strings.GetCount());
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
        *items->GetAt(i) = LWrapperStringable::Create(*strings.GetAt(i));
    return items;
}
}
