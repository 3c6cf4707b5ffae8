#pragma once
// VX::ConstRCPtrArray: an array of counted objects handed out as ConstRCPtr handles, each
// slot owning one reference. G and S are the growth granularity and slack in slots: (1, 0)
// for object lists, (256, 256) for queues.
#include "ZIZizuzorir/Utilities/Storage/HandleArray.h"

namespace VX
{
template <class T, uint32_t G = 1, uint32_t S = 0>
class ConstRCPtrArray : public HandleArray<ConstRCPtr<T>, T, G, S>
{
    using Base = HandleArray<ConstRCPtr<T>, T, G, S>;

public:
    ConstRCPtrArray() = default;
    ConstRCPtrArray(uint32_t count, uint32_t capacity) : Base(count, capacity) {}

    // Raises "Out of Range" for an index not below the count; else the new count, the
    // element's reference now in `out`.
    int32_t RemoveItem(uint32_t index, ConstRCPtr<T>& out) override
    {
        if (index >= this->GetCount())
            VX_THROW_OUT_OF_RANGE();
        return this->TakeItem(index, out);
    }
};
}
