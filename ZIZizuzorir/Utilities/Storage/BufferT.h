#pragma once
// Resizable blocks of bytes. BufferT's template arguments fix its growth policy:
//   G  granularity: the capacity is always a multiple of G bytes;
//   S  slack: a block is kept while up to max(S, G - 1) bytes of it are unused;
//   A  alignment of the block (8 everywhere; the heap gives at least that);
//   E  the element type that the block holds;
//   Allocator  the function returning the allocator (GetSystemAllocator);
//   Geometric  a block that must grow at least doubles, and is also kept while its length
//              is at least half of it (false: it grows to the length asked).
// So G = 1, S = 0 always holds exactly its length; G = 1, S = 128 (text) keeps a block while
// at most 128 bytes are spare or, being geometric, while it is at least half full, so that a
// text grown by many appends is copied O(log n) times, not once per append. A failing heap raises std::bad_alloc and leaves the buffer as
// it was (or, for Allocate, empty); it never keeps a null block.
// One buffer is used by one thread at a time.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/Utilities/Storage/Allocator.h"

#include <algorithm>
#include <cstring>

namespace VX
{
class IBuffer
{
public:
    virtual uint32_t GetLength() const = 0;
    // Sets the length without keeping the content; returns the length.
    virtual uint32_t Allocate(uint32_t length) = 0;
    // Sets the length keeping the content (up to the smaller length); returns the length.
    virtual uint32_t SetLength(uint32_t length) = 0;
    // Writes `count` bytes (count < 0: up to the end) from `offset`; E_INVALIDARG and nothing
    // written when the range leaves the length.
    virtual HRESULT FillBytes(uint8_t value, uint32_t offset, int32_t count) = 0;
    // The same in 16-bit units from byte `offset`.
    virtual HRESULT FillShorts(uint16_t value, uint32_t offset, int32_t count) = 0;
    virtual uint32_t GetCapacity() const = 0;
    // Null when nothing is allocated.
    virtual void* GetData() const = 0;

protected:
    virtual ~IBuffer() = default;
};

template <uint32_t G, uint32_t S, uint32_t A, class E, AllocatorFunction Allocator, bool Geometric = false>
class BufferT : public virtual IBuffer
{
    static_assert(G > 0, "granularity of at least one byte");
    static_assert(A <= alignof(std::max_align_t), "the heap aligns no further");

public:
    BufferT() = default;
    // Length L, reserving C bytes while that is within the slack, zero-filled when asked.
    BufferT(uint32_t length, uint32_t capacity, bool zeroFill)
    {
        if (length < capacity)
            Reallocate(RoundUp(capacity));
        if (mBlock)
        {
            if (OutsideSlack(length))
                Reallocate(RoundUp(length));
            mLength = length;
        }
        else
        {
            Allocate(length);
        }
        if (zeroFill && length > 0)
            std::memset(mBlock, 0, length);
    }
    ~BufferT() override { Release(); }
    BufferT(const BufferT&) = delete;
    BufferT& operator=(const BufferT&) = delete;

    uint32_t GetLength() const override { return mLength; }
    uint32_t GetCapacity() const override { return mCapacity; }
    void* GetData() const override { return mBlock; }
    E* GetElements() const { return static_cast<E*>(mBlock); }

    uint32_t Allocate(uint32_t length) override
    {
        if (length == 0)
        {
            Release();
            return 0;
        }
        uint32_t capacity;
        if (!FitsRoundedUp(length, capacity))
        {
            Release();
            VX_THROW_BAD_ALLOC();
        }
        if (capacity != mCapacity)
        {
            Release();
            void* block = Allocator()->Alloc(capacity);
            if (!block)
                VX_THROW_BAD_ALLOC();
            mBlock = block;
            mCapacity = capacity;
        }
        mLength = length;
        return length;
    }

    uint32_t SetLength(uint32_t length) override
    {
        if (!mBlock)
            return Allocate(length);
        if (OutsideSlack(length))
            Reallocate(RoundUp(GrownCapacity(length)));
        mLength = length;
        return length;
    }

    HRESULT FillBytes(uint8_t value, uint32_t offset, int32_t count) override
    {
        uint32_t bytes;
        if (!Range(offset, count, 1, bytes))
            return E_INVALIDARG;
        if (bytes)
            std::memset(static_cast<uint8_t*>(mBlock) + offset, value, bytes);
        return S_OK;
    }

    HRESULT FillShorts(uint16_t value, uint32_t offset, int32_t count) override
    {
        uint32_t bytes;
        if (!Range(offset, count, 2, bytes))
            return E_INVALIDARG;
        auto* at = static_cast<uint8_t*>(mBlock) + offset;
        for (uint32_t i = 0; i < bytes; i += 2)
            std::memcpy(at + i, &value, 2);
        return S_OK;
    }

private:
    // `bytes` rounded up to whole granules; false when that does not fit 32 bits, which must
    // fail as a heap without such a block fails rather than wrap to a small block.
    static bool FitsRoundedUp(uint32_t bytes, uint32_t& capacity)
    {
        uint64_t rounded = (uint64_t{bytes} + G - 1) / G * G;
        capacity = static_cast<uint32_t>(rounded);
        return rounded <= UINT32_MAX;
    }

    static uint32_t RoundUp(uint32_t bytes)
    {
        uint32_t capacity;
        if (!FitsRoundedUp(bytes, capacity))
            VX_THROW_BAD_ALLOC();
        return capacity;
    }

    bool OutsideSlack(uint32_t length) const
    {
        if (mCapacity < length)
            return true;
        if (Geometric && length >= mCapacity / 2)
            return false;
        return mCapacity - length > std::max<uint32_t>(S, G - 1);
    }

    // The capacity for `length` bytes: the length, or for a geometric buffer growing past its
    // block at least twice the block, as far as 32 bits go.
    uint32_t GrownCapacity(uint32_t length) const
    {
        if (!Geometric || length <= mCapacity)
            return length;
        return static_cast<uint32_t>(
            std::min<uint64_t>(std::max<uint64_t>(length, uint64_t{mCapacity} * 2), UINT32_MAX));
    }

    // To `capacity` bytes, content kept; 0 frees the block.
    void Reallocate(uint32_t capacity)
    {
        if (capacity == 0)
        {
            Release();
            return;
        }
        void* block = mBlock ? Allocator()->Realloc(mBlock, capacity) : Allocator()->Alloc(capacity);
        if (!block)
            VX_THROW_BAD_ALLOC();
        mBlock = block;
        mCapacity = capacity;
        mLength = std::min(mLength, capacity);
    }

    void Release()
    {
        if (mBlock)
            Allocator()->Free(mBlock);
        mBlock = nullptr;
        mLength = 0;
        mCapacity = 0;
    }

    // The byte count of a fill of `count` units of `unit` bytes from `offset`.
    bool Range(uint32_t offset, int32_t count, uint32_t unit, uint32_t& bytes) const
    {
        if (count < 0)
        {
            if (offset > mLength)
                return false;
            bytes = (mLength - offset) / unit * unit;
            return true;
        }
        uint64_t end = uint64_t{offset} + uint64_t{unit} * static_cast<uint32_t>(count);
        if (end > mLength)
            return false;
        bytes = static_cast<uint32_t>(end - offset);
        return true;
    }

    void* mBlock = nullptr; // null when nothing is allocated
    uint32_t mLength = 0;   // bytes in use
    uint32_t mCapacity = 0; // bytes allocated, a multiple of G
};
}
