#pragma once
// What ConstRCPtrArray and RCPtrArray share: slots of counted handles (H is ConstRCPtr<T> or
// RCPtr<T>, one pointer wide) in a growable buffer of G slots' granularity and S slots' slack.
// A non-null slot holds one reference from the moment it is assigned until it is removed,
// overwritten or the array destroyed. Moving slots (insert, remove, swap, sort) moves bare
// pointers and touches no counts; RemoveItem and RemoveLast hand the slot's own reference out.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/BufferT.h"
#include "ZIZizuzorir/Utilities/Storage/IArray.h"

#include <memory>
#include <new>

namespace VX
{
template <class H, class T, uint32_t G, uint32_t S>
class HandleArray : public ContiguousArray<H>
{
    static_assert(sizeof(H) == sizeof(T*), "a slot is one pointer");

public:
    HandleArray() : HandleArray(0, 0) {}
    // `count` null slots, reserving room for `capacity`.
    HandleArray(uint32_t count, uint32_t capacity)
        : mSlots(count * uint32_t(sizeof(H)), capacity * uint32_t(sizeof(H)), /*zeroFill*/ true)
    {
        Construct(0, count);
    }
    HandleArray(const HandleArray& other) : HandleArray(0, 0) { this->Append(other); }
    HandleArray& operator=(const HandleArray& other)
    {
        this->Assign(other);
        return *this;
    }
    ~HandleArray() override { SetCount(0); }

    uint32_t GetCount() const override { return mSlots.GetLength() / sizeof(H); }

    const H* GetAt(uint32_t index) const override { return Data() + index; }
    H* GetAt(uint32_t index) override { return Data() + index; }

    // The index, or E_INVALIDARG for an index past the count. The slot takes the item as a
    // handle does: a private copy when the item is unshareable and already held.
    int32_t InsertAt(uint32_t index, const H& item) override
    {
        H taken(item); // the item may live in this array, which is about to move
        int32_t result = InsertItems(index, 1);
        if (result < 0)
            return result;
        Data()[index] = std::move(taken);
        return static_cast<int32_t>(index);
    }

    // `out` is released first; E_FAIL when empty; else the last reference moves into `out`.
    int32_t RemoveLast(H& out) override
    {
        out = nullptr;
        uint32_t count = GetCount();
        if (count == 0)
            return E_FAIL;
        out = std::move(Data()[count - 1]);
        return Resize(count - 1);
    }

    int32_t SetCount(uint32_t count) override
    {
        uint32_t old = GetCount();
        if (count < old)
            return RemoveItems(count, old - count);
        if (count == old)
            return static_cast<int32_t>(count);
        int32_t result = Resize(count);
        if (result >= 0)
            Construct(old, count);
        return result;
    }

    int32_t InsertItems(uint32_t index, uint32_t count) override
    {
        uint32_t old = GetCount();
        if (count == 0)
            return static_cast<int32_t>(old);
        if (index > old)
            return E_INVALIDARG;
        if (uint64_t{old} + count > ContiguousArray<H>::kMaxCount)
            return E_FAIL;
        if (index == old)
            return SetCount(old + count);
        int32_t result = Resize(old + count);
        if (result < 0)
            return result;
        std::memmove(static_cast<void*>(Data() + index + count), static_cast<void*>(Data() + index),
                     (old - index) * sizeof(H));
        Construct(index, index + count);
        return result;
    }

    // A run that leaves the array raises as RemoveItem does, before anything is removed.
    int32_t RemoveItems(uint32_t index, uint32_t count) override
    {
        if (count == 0)
            return static_cast<int32_t>(GetCount());
        if (uint64_t{index} + count > GetCount())
        {
            H ignored;
            return this->RemoveItem(GetCount(), ignored);
        }
        // The run leaves the slots in one move, so that emptying N slots costs N and not N
        // squared; its references are released after the slots have closed up, first to last,
        // so that an object whose destruction reaches this array sees it whole. Without room to
        // hold the run aside, the slots go one at a time.
        std::unique_ptr<H[]> run(count > 1 ? new (std::nothrow) H[count] : nullptr);
        if (!run)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                H removed;
                TakeItem(index, removed);
            }
            return static_cast<int32_t>(GetCount());
        }
        const uint32_t old = GetCount();
        for (uint32_t i = 0; i < count; ++i)
            run[i] = std::move(Data()[index + i]);
        std::memmove(static_cast<void*>(Data() + index), static_cast<void*>(Data() + index + count),
                     (old - index - count) * sizeof(H));
        Resize(old - count);
        for (uint32_t i = 0; i < count; ++i)
            run[i] = nullptr;
        return static_cast<int32_t>(GetCount());
    }

    // The index of the first slot holding that very object, or -1.
    int32_t FindItem(const T* object) const
    {
        for (uint32_t i = 0, count = GetCount(); i < count; ++i)
            if (Data()[i].Get() == object)
                return static_cast<int32_t>(i);
        return -1;
    }

protected:
    H* Data() const override { return mSlots.GetElements(); }

    // RemoveItem after its index check: what `out` held is released, the slot's reference
    // moves into `out` and the slots behind move down one place. The new count.
    int32_t TakeItem(uint32_t index, H& out)
    {
        out = nullptr;
        uint32_t count = GetCount();
        out = std::move(Data()[index]);
        std::memmove(static_cast<void*>(Data() + index), static_cast<void*>(Data() + index + 1),
                     (count - index - 1) * sizeof(H));
        return Resize(count - 1);
    }

private:
    // Slots [from, to) become null handles.
    void Construct(uint32_t from, uint32_t to)
    {
        for (uint32_t i = from; i < to; ++i)
            new (static_cast<void*>(Data() + i)) H();
    }

    // Sets the slot count; the slots past it must be null or moved out already.
    int32_t Resize(uint32_t count)
    {
        if (count > UINT32_MAX / sizeof(H))
            return E_FAIL;
        mSlots.SetLength(count * uint32_t(sizeof(H)));
        return static_cast<int32_t>(count);
    }

    BufferT<G * sizeof(H), S * sizeof(H), 8, H, GetSystemAllocator> mSlots;
};
}
