#pragma once
// VX::RCPtrArray: an array of counted objects handed out as RCPtr handles (write access),
// each slot owning one reference; VX::LRCPtrArray is one that is itself counted, taggable and
// shared through handles (a list item holding choices). G and S are the growth granularity
// and slack in slots.
#include "ZIZizuzorir/ObjectBase/TaggableObject.h"
#include "ZIZizuzorir/Utilities/Storage/HandleArray.h"

namespace VX
{
template <class T, uint32_t G = 1, uint32_t S = 0>
class RCPtrArray : public HandleArray<RCPtr<T>, T, G, S>
{
    using Base = HandleArray<RCPtr<T>, T, G, S>;

public:
    RCPtrArray() = default;
    RCPtrArray(uint32_t count, uint32_t capacity) : Base(count, capacity) {}

    // Raises "Out of Range" for an index not below the count; else the new count, the
    // element's reference now in `out`.
    int32_t RemoveItem(uint32_t index, RCPtr<T>& out) override
    {
        if (index >= this->GetCount())
            VX_THROW_OUT_OF_RANGE();
        return this->TakeItem(index, out);
    }
};

template <class T, uint32_t G = 1, uint32_t S = 0>
class LRCPtrArray : public RCPtrArray<T, G, S>, public LTaggableObject
{
public:
    static RCPtr<LRCPtrArray> Create(uint32_t count, uint32_t capacity)
    {
        return RCPtr<LRCPtrArray>(new LRCPtrArray(count, capacity));
    }

private:
    LRCPtrArray(uint32_t count, uint32_t capacity) : RCPtrArray<T, G, S>(count, capacity) {}
};
}
