#pragma once
// VX::Array: an array of values of any copyable type (variants, strings, parameter
// descriptors, rectangles, GUIDs ...) kept in a standard vector. A bad index in GetAt,
// RemoveItem or RemoveLast raises the standard out-of-range exception "invalid vector
// subscript"; the other operations report E_INVALIDARG.
#include "ZIZizuzorir/Utilities/Storage/IArray.h"

#include <stdexcept>
#include <vector>

namespace VX
{
template <class T>
class Array : public ContiguousArray<T>
{
public:
    Array() = default;
    Array(const Array& other) : mItems(other.mItems) {}
    Array& operator=(const Array& other)
    {
        mItems = other.mItems;
        return *this;
    }
    ~Array() override = default;

    uint32_t GetCount() const override { return static_cast<uint32_t>(mItems.size()); }

    const T* GetAt(uint32_t index) const override { return &mItems[Checked(index)]; }
    T* GetAt(uint32_t index) override { return &mItems[Checked(index)]; }

    // E_INVALIDARG for an index past the count; else the index.
    int32_t InsertAt(uint32_t index, const T& item) override
    {
        if (index > GetCount())
            return E_INVALIDARG;
        mItems.insert(mItems.begin() + index, item);
        return static_cast<int32_t>(index);
    }

    int32_t RemoveItem(uint32_t index, T& out) override
    {
        out = *GetAt(index);
        return RemoveItems(index, 1);
    }

    int32_t RemoveLast(T& out) override { return RemoveItem(GetCount() - 1, out); }

    // Fewer: the elements past `count` are destroyed; more: default elements appended.
    int32_t SetCount(uint32_t count) override
    {
        mItems.resize(count);
        return static_cast<int32_t>(count);
    }

    int32_t InsertItems(uint32_t index, uint32_t count) override
    {
        if (index > GetCount())
            return E_INVALIDARG;
        mItems.insert(mItems.begin() + index, count, T());
        return static_cast<int32_t>(GetCount());
    }

    // Unlike the buffer-based arrays, an index at the count is refused even for no items.
    int32_t RemoveItems(uint32_t index, uint32_t count) override
    {
        if (index >= GetCount() || count > GetCount() - index)
            return E_INVALIDARG;
        mItems.erase(mItems.begin() + index, mItems.begin() + index + count);
        return static_cast<int32_t>(GetCount());
    }

    const T* GetData() const override { return mItems.empty() ? nullptr : mItems.data(); }
    T* GetData() override { return mItems.empty() ? nullptr : mItems.data(); }

    // Same count and every pair equal.
    friend bool operator==(const Array& a, const Array& b) { return a.mItems == b.mItems; }

protected:
    T* Data() const override { return const_cast<T*>(mItems.data()); }

private:
    uint32_t Checked(uint32_t index) const
    {
        if (index >= mItems.size())
            throw std::out_of_range("invalid vector subscript");
        return index;
    }

    std::vector<T> mItems;
};
}
