#pragma once
// VX::ArrayBuffer: an array of plain values (integers, floats, bools, pointers) in a growable
// byte buffer whose granularity and slack are G and S elements. New elements are zeroed,
// except those that SetCapacity adds. GetAt does no bounds test: it serves loops that already
// know the count.
#include "ZIZizuzorir/Utilities/Storage/BufferT.h"
#include "ZIZizuzorir/Utilities/Storage/IArray.h"

#include <type_traits>

namespace VX
{
template <class T, uint32_t G = 1, uint32_t S = 0, AllocatorFunction Allocator = GetSystemAllocator>
class ArrayBuffer : public ContiguousArray<T>
{
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

public:
    ArrayBuffer() = default;
    ArrayBuffer(const ArrayBuffer& other) { this->Append(other); }
    ArrayBuffer& operator=(const ArrayBuffer& other)
    {
        this->Assign(other);
        return *this;
    }

    uint32_t GetCount() const override { return mBuffer.GetLength() / sizeof(T); }

    const T* GetAt(uint32_t index) const override { return Data() + index; }
    T* GetAt(uint32_t index) override { return Data() + index; }

    // The new count, or E_INVALIDARG for an index past the count.
    int32_t InsertAt(uint32_t index, const T& item) override
    {
        T value = item; // the item may live in this array, which is about to move
        int32_t result = InsertItems(index, 1);
        if (result < 0)
            return result;
        Data()[index] = value;
        return result;
    }

    // E_INVALIDARG (out unchanged) for an index not below the count; else the new count.
    int32_t RemoveItem(uint32_t index, T& out) override
    {
        if (index >= GetCount())
            return E_INVALIDARG;
        out = Data()[index];
        return RemoveItems(index, 1);
    }

    int32_t RemoveLast(T& out) override
    {
        if (GetCount() == 0)
            return E_FAIL;
        return RemoveItem(GetCount() - 1, out);
    }

    int32_t SetCount(uint32_t count) override
    {
        uint32_t old = GetCount();
        int32_t result = SetCapacity(count);
        if (result >= 0 && count > old)
            std::memset(static_cast<void*>(Data() + old), 0, (count - old) * sizeof(T));
        return result;
    }

    int32_t InsertItems(uint32_t index, uint32_t count) override
    {
        uint32_t old = GetCount();
        if (count == 0)
            return static_cast<int32_t>(old);
        if (index > old)
            return E_INVALIDARG;
        if (uint64_t{old} + count > ContiguousArray<T>::kMaxCount)
            return E_FAIL;
        if (index == old)
            return SetCount(old + count);
        int32_t grown = SetCapacity(old + count);
        if (grown < 0)
            return grown;
        std::memmove(static_cast<void*>(Data() + index + count), Data() + index, (old - index) * sizeof(T));
        std::memset(static_cast<void*>(Data() + index), 0, count * sizeof(T));
        return static_cast<int32_t>(old + count);
    }

    int32_t RemoveItems(uint32_t index, uint32_t count) override
    {
        uint32_t old = GetCount();
        if (count == 0)
            return static_cast<int32_t>(old);
        if (uint64_t{index} + count > old)
            return E_INVALIDARG;
        std::memmove(static_cast<void*>(Data() + index), Data() + index + count, (old - index - count) * sizeof(T));
        return SetCapacity(old - count);
    }

    // Sets the length to `count` elements keeping the content; added elements are not cleared.
    // E_FAIL for more elements than a buffer can hold.
    virtual int32_t SetCapacity(uint32_t count)
    {
        if (count > UINT32_MAX / sizeof(T))
            return E_FAIL;
        mBuffer.SetLength(count * static_cast<uint32_t>(sizeof(T)));
        return static_cast<int32_t>(GetCount());
    }

protected:
    T* Data() const override { return mBuffer.GetElements(); }

private:
    BufferT<G * sizeof(T), S * sizeof(T), 8, T, Allocator> mBuffer;
};
}
