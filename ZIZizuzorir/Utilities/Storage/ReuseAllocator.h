#pragma once
// Pools for small objects made and destroyed at a high rate (notification parameters, queued
// jobs): a released block goes to a free list and is handed out again, last in first out,
// instead of going back to the heap. A pool keeps as many blocks as were ever alive at once
// and frees them all when it is destroyed; every pooled object must be deleted before that.
//
// A class takes its memory from a pool by deriving from PooledAllocation.
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/Utilities/Storage/BufferT.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace VX
{
// Pool of blocks for objects of class T. The block and free lists are kept in multiples of N
// entries and at least double when they grow: a pool that thousands of live objects fill (a
// parameter each control holds) copies its lists a few times, not once per N objects.
template <class T, uint32_t N>
class ReuseAllocator
{
    // Each block holds its index in the pool in front of the object. The slot is as wide as
    // the strictest alignment, so that the object after it stays aligned.
    static constexpr size_t kSlot = alignof(std::max_align_t);
    static constexpr uint32_t kNotPooled = 0xFFFFFFFFu;

public:
    // A thread-safe pool serialises allocation and release on its own lock; the others are
    // for one thread only.
    explicit ReuseAllocator(bool threadSafe) : mLock(threadSafe ? std::make_unique<EventLock>() : nullptr) {}
    virtual ~ReuseAllocator()
    {
        for (uint32_t i = BlockCount(); i-- > 0;)
            std::free(mBlocks.GetElements()[i]);
        mBlocks.Allocate(0);
        mFree.Allocate(0);
    }
    ReuseAllocator(const ReuseAllocator&) = delete;
    ReuseAllocator& operator=(const ReuseAllocator&) = delete;

    // Memory for one object of `size` bytes (sizeof(T); a larger derived class gets a block of
    // its own from the heap, freed again on release).
    void* Allocate(size_t size = sizeof(T))
    {
        if (size > sizeof(T))
            return NewBlock(size, kNotPooled);
        Guard guard(mLock.get());
        uint32_t freeCount = mFree.GetLength() / sizeof(uint32_t);
        if (freeCount > 0)
        {
            uint32_t index = mFree.GetElements()[freeCount - 1];
            mFree.SetLength((freeCount - 1) * sizeof(uint32_t));
            return static_cast<uint8_t*>(mBlocks.GetElements()[index]) + kSlot;
        }
        uint32_t index = BlockCount();
        void* object = NewBlock(sizeof(T), index);
        void* block = static_cast<uint8_t*>(object) - kSlot;
        try
        {
            mBlocks.SetLength((index + 1) * sizeof(void*));
        }
        catch (...)
        {
            std::free(block);
            throw;
        }
        mBlocks.GetElements()[index] = block;
        return object;
    }

    void Release(void* object)
    {
        if (!object)
            return;
        void* block = static_cast<uint8_t*>(object) - kSlot;
        uint32_t index;
        std::memcpy(&index, block, sizeof index);
        {
            Guard guard(mLock.get());
            if (index < BlockCount() && mBlocks.GetElements()[index] == block)
            {
                uint32_t freeCount = mFree.GetLength() / sizeof(uint32_t);
                try
                {
                    mFree.SetLength((freeCount + 1) * sizeof(uint32_t));
                    mFree.GetElements()[freeCount] = index;
                    return;
                }
                catch (const std::bad_alloc&)
                {
                    // No room to list it as free: the block leaves the pool instead.
                    mBlocks.GetElements()[index] = nullptr;
                }
            }
        }
        std::free(block);
    }

    uint32_t BlockCount() const { return mBlocks.GetLength() / sizeof(void*); }

private:
    class Guard
    {
    public:
        explicit Guard(EventLock* lock) : mLock(lock)
        {
            if (mLock)
                mLock->Acquire();
        }
        ~Guard()
        {
            if (mLock)
                mLock->Release();
        }

    private:
        EventLock* mLock;
    };

    // Out of line: inlined into a class's operator new, the heap's block would meet that class's
    // operator delete on the path where a constructor throws, and gcc takes the two for a
    // mismatched pair.
    [[gnu::noinline]] static void* NewBlock(size_t size, uint32_t index)
    {
        void* block = std::malloc(kSlot + size);
        if (!block)
            throw std::bad_alloc();
        std::memcpy(block, &index, sizeof index);
        return static_cast<uint8_t*>(block) + kSlot;
    }

    BufferT<N * sizeof(void*), 1600 * sizeof(void*), 8, void*, GetSystemAllocator, /*Geometric*/ true> mBlocks;
    BufferT<N * sizeof(uint32_t), 1600 * sizeof(uint32_t), 8, uint32_t, GetSystemAllocator, /*Geometric*/ true> mFree;
    std::unique_ptr<EventLock> mLock;
};

// Base of a pooled class T: its objects come from one process-wide ReuseAllocator<T, N>,
// made on first use and destroyed when the process ends.
template <class T, uint32_t N, bool ThreadSafe>
class PooledAllocation
{
public:
    static void* operator new(size_t size) { return Pool().Allocate(size); }
    static void operator delete(void* object) { Pool().Release(object); }

    static ReuseAllocator<T, N>& Pool()
    {
        static ReuseAllocator<T, N> pool(ThreadSafe);
        return pool;
    }
};
}
