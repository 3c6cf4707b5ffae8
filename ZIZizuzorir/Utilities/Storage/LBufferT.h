#pragma once
// Counted byte buffers: the shared storage of strings and variants, held through
// ConstRCPtr<LIBuffer> handles. A writer marks its buffer unshareable while it writes, so
// other handles that take hold of it meanwhile get copies.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/BufferT.h"

namespace VX
{
class LIBuffer : public virtual IBuffer, public virtual LRefCountedObject
{
public:
    // A new buffer of the same kind, `length` bytes long and zero-filled, holding a copy of
    // what the source has from `offset` on (as much as fits; nothing from an offset at or
    // past the source's end).
    virtual void CreateSubBuffer(RCPtr<LIBuffer>& subBuffer, uint32_t length, uint32_t offset) const = 0;
};

template <uint32_t G, uint32_t S, uint32_t A, class E, AllocatorFunction Allocator, bool Geometric = false>
class LBufferT : public LIBuffer, public BufferT<G, S, A, E, Allocator, Geometric>
{
    using Storage = BufferT<G, S, A, E, Allocator, Geometric>;

public:
    LBufferT(uint32_t length, uint32_t capacity, bool zeroFill) : Storage(length, capacity, zeroFill) {}
    LBufferT(uint32_t length, bool zeroFill) : Storage(length, 0, zeroFill) {}

    static RCPtr<LIBuffer> Create(uint32_t length, uint32_t capacity, bool zeroFill)
    {
        return RCPtr<LIBuffer>(new LBufferT(length, capacity, zeroFill));
    }
    static RCPtr<LIBuffer> Create(uint32_t length, bool zeroFill) { return Create(length, 0, zeroFill); }

    void CreateSubBuffer(RCPtr<LIBuffer>& subBuffer, uint32_t length, uint32_t offset) const override
    {
        auto* sub = new LBufferT(length, 0, /*zeroFill*/ true);
        subBuffer = sub;
        uint32_t sourceLength = this->GetLength();
        if (offset < sourceLength)
        {
            uint32_t bytes = std::min(length, sourceLength - offset);
            if (bytes)
                std::memcpy(sub->GetData(), static_cast<const uint8_t*>(this->GetData()) + offset, bytes);
        }
    }

    void CreateCopy(RCPtr<LRefCountedObject>& copy) const override
    {
        uint32_t length = this->GetLength();
        auto* duplicate = new LBufferT(length, 0, /*zeroFill*/ false);
        copy = duplicate;
        if (length)
            std::memcpy(duplicate->GetData(), this->GetData(), length);
    }
};

// Text and variant storage: keeps a block while at most 128 bytes of it are spare or it is at
// least half full, and at least doubles a block it outgrows, so that appending to a string costs
// amortised constant time.
using LTextBuffer = LBufferT<1, 128, 8, char, GetSystemAllocator, /*Geometric*/ true>;
// Storage of exact size: stored values, file contents, generated text.
using LExactBuffer = LBufferT<1, 0, 8, char, GetSystemAllocator>;
// Pipe and network messages: capacity in whole 4096-byte steps, the size of one pipe write,
// kept until the message is more than one step shorter, so a buffer reused for every request
// rarely reallocates.
using LMessageBuffer = LBufferT<4096, 4096, 8, char, GetSystemAllocator>;
}
