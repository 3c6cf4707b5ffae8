#pragma once
// The interface family of every framework sequence, so that code can take any array of a
// type: IIterable (reading and iteration), IIterableModifiable (editing) and IArray
// (contiguous storage). Results of editing operations are the new count or index, or an
// HRESULT failure (negative). ContiguousArray implements what all four array templates share,
// on top of their contiguous element storage.
//
// An iterator is (container, element pointer, step): Begin is (first, +1), End (one past the
// last, +1), RBegin (last, -1), REnd (one before the first, -1); all four are null for an
// empty container. Containers take no locks: an array shared between threads is guarded by
// its owner.
#include "Platform/Base/WinDef.h"

#include <cstdint>
#include <utility>

namespace VX
{
template <class T>
class IIterable;

template <class T, class P>
struct IteratorT
{
    const IIterable<T>* container = nullptr;
    P* position = nullptr;
    int32_t step = 1;

    P& operator*() const { return *position; }
    P* operator->() const { return position; }
    IteratorT& operator++()
    {
        position = container->Advance(position, step);
        return *this;
    }
    bool operator==(const IteratorT& other) const { return position == other.position; }
};

template <class T>
using Iterator = IteratorT<T, T>;
template <class T>
using ConstIterator = IteratorT<T, const T>;

template <class T>
class IIterable
{
public:
    virtual ~IIterable() = default;

    virtual uint32_t GetCount() const = 0;
    virtual uint32_t GetMaxCount() const = 0;
    virtual ConstIterator<T> Begin() const = 0;
    virtual Iterator<T> Begin() = 0;
    virtual ConstIterator<T> End() const = 0;
    virtual Iterator<T> End() = 0;
    virtual ConstIterator<T> RBegin() const = 0;
    virtual Iterator<T> RBegin() = 0;
    virtual ConstIterator<T> REnd() const = 0;
    virtual Iterator<T> REnd() = 0;
    virtual const T& Deref(const ConstIterator<T>& at) const = 0;
    virtual T& Deref(const Iterator<T>& at) = 0;
    virtual const T* GetAt(uint32_t index) const = 0;
    virtual T* GetAt(uint32_t index) = 0;
    // E_INVALIDARG when either index is not below the count; else 0.
    virtual HRESULT Swap(uint32_t first, uint32_t second) = 0;
    // position + n elements, clamped to the range GetBeforeFirstPtr .. GetEndPtr.
    virtual T* Advance(const T* position, int32_t n) const = 0;
    virtual T* GetFirstPtr() const = 0;
    virtual T* GetEndPtr() const = 0;
    virtual T* GetLastPtr() const = 0;
    virtual T* GetBeforeFirstPtr() const = 0;

    // Range-for over the elements in order.
    ConstIterator<T> begin() const { return Begin(); }
    ConstIterator<T> end() const { return End(); }
    Iterator<T> begin() { return Begin(); }
    Iterator<T> end() { return End(); }
};

template <class T>
class IIterableModifiable : public IIterable<T>
{
public:
    virtual int32_t Clear() = 0;
    virtual int32_t InsertAt(uint32_t index, const T& item) = 0;
    virtual int32_t RemoveItem(uint32_t index, T& out) = 0;
    virtual int32_t Append(const IIterable<T>& other) = 0;
    virtual int32_t Add(const T& item) = 0;
    virtual int32_t RemoveLast(T& out) = 0;
    virtual int32_t Assign(const IIterable<T>& other) = 0;
    virtual int32_t SetCount(uint32_t count) = 0;
    virtual int32_t InsertItems(uint32_t index, uint32_t count) = 0;
    virtual int32_t RemoveItems(uint32_t index, uint32_t count) = 0;
};

template <class T>
class IArray : public IIterableModifiable<T>
{
public:
    virtual const T* GetData() const = 0;
    virtual T* GetData() = 0;
    virtual int32_t AppendArray(const IArray<T>& other) = 0;
};

template <class T>
class ContiguousArray : public IArray<T>
{
public:
    static constexpr uint32_t kMaxCount = 2147483647;

    uint32_t GetMaxCount() const override { return kMaxCount; }

    ConstIterator<T> Begin() const override { return {this, GetFirstPtr(), 1}; }
    Iterator<T> Begin() override { return {this, GetFirstPtr(), 1}; }
    ConstIterator<T> End() const override { return {this, GetEndPtr(), 1}; }
    Iterator<T> End() override { return {this, GetEndPtr(), 1}; }
    ConstIterator<T> RBegin() const override { return {this, GetLastPtr(), -1}; }
    Iterator<T> RBegin() override { return {this, GetLastPtr(), -1}; }
    ConstIterator<T> REnd() const override { return {this, GetBeforeFirstPtr(), -1}; }
    Iterator<T> REnd() override { return {this, GetBeforeFirstPtr(), -1}; }
    const T& Deref(const ConstIterator<T>& at) const override { return *at.position; }
    T& Deref(const Iterator<T>& at) override { return *at.position; }

    HRESULT Swap(uint32_t first, uint32_t second) override
    {
        uint32_t count = this->GetCount();
        if (first >= count || second >= count)
            return E_INVALIDARG;
        T* data = Data();
        using std::swap;
        swap(data[first], data[second]);
        return S_OK;
    }

    // Element pointers are handled as addresses, so that the one-before-the-first position
    // never takes part in pointer arithmetic.
    T* Advance(const T* position, int32_t n) const override
    {
        if (this->GetCount() == 0)
            return nullptr;
        auto at = reinterpret_cast<intptr_t>(position) + intptr_t{n} * intptr_t(sizeof(T));
        auto low = reinterpret_cast<intptr_t>(GetBeforeFirstPtr());
        auto high = reinterpret_cast<intptr_t>(GetEndPtr());
        return reinterpret_cast<T*>(at < low ? low : at > high ? high : at);
    }
    T* GetFirstPtr() const override { return this->GetCount() ? Data() : nullptr; }
    T* GetEndPtr() const override { return this->GetCount() ? Data() + this->GetCount() : nullptr; }
    T* GetLastPtr() const override { return this->GetCount() ? Data() + this->GetCount() - 1 : nullptr; }
    T* GetBeforeFirstPtr() const override
    {
        return this->GetCount() ? reinterpret_cast<T*>(reinterpret_cast<intptr_t>(Data()) - intptr_t(sizeof(T)))
                                : nullptr;
    }

    int32_t Clear() override { return this->SetCount(0); }
    int32_t Add(const T& item) override { return this->InsertAt(this->GetCount(), item); }
    int32_t Assign(const IIterable<T>& other) override
    {
        if (&other == this)
            return static_cast<int32_t>(this->GetCount());
        this->SetCount(0);
        return Append(other);
    }
    int32_t AppendArray(const IArray<T>& other) override { return Append(other); }

    // Appending an array to itself copies its old elements once: the other count is read
    // before the array grows.
    int32_t Append(const IIterable<T>& other) override
    {
        uint32_t old = this->GetCount();
        uint64_t grown = uint64_t{old} + other.GetCount();
        if (grown <= old)
            return static_cast<int32_t>(old);
        if (grown > kMaxCount)
            return E_FAIL;
        uint32_t added = static_cast<uint32_t>(grown) - old;
        if (this->SetCount(static_cast<uint32_t>(grown)) != static_cast<int32_t>(grown))
            return E_FAIL;
        ConstIterator<T> from = other.Begin();
        T* to = Data() + old;
        for (uint32_t i = 0; i < added; ++i, ++from)
            to[i] = *from;
        return static_cast<int32_t>(grown);
    }

    const T* GetData() const override { return Data(); }
    T* GetData() override { return Data(); }

protected:
    // The first element (null or anything when empty).
    virtual T* Data() const = 0;
};
}
