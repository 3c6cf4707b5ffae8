#include "ZIZizuzorir/Utilities/Graphics/RectNodePool.h"

#include "ZIZizuzorir/System/Mutex.h"

#include <cstdint>
#include <new>

namespace VX
{
namespace
{
struct Slot
{
    RectNode node;
    uint32_t index; // an entry of the ring of free slot indices
};

struct Pool
{
    Mutex lock;
    Slot* block VX_GUARDED_BY(lock) = nullptr;
    uint32_t capacity VX_GUARDED_BY(lock) = 0;
    uint32_t ringHead VX_GUARDED_BY(lock) = 0;
    uint32_t freeCount VX_GUARDED_BY(lock) = 0;
    uint32_t liveCount VX_GUARDED_BY(lock) = 0;
    uint32_t peakCount VX_GUARDED_BY(lock) = 0;

    // The slot a node lies in, or kCapacity when it is a heap node.
    uint32_t SlotOf(const RectNode* node) const VX_REQUIRES(lock)
    {
        uintptr_t offset = reinterpret_cast<uintptr_t>(node) - reinterpret_cast<uintptr_t>(block);
        uintptr_t index = offset / sizeof(Slot);
        return block && index < capacity ? static_cast<uint32_t>(index) : RectNodePool::kCapacity;
    }
};

// Made on first use and never destroyed: regions held by static objects may return their
// nodes during the process's exit, after any static pool would have gone.
Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}
}

RectNode* RectNodePool::Allocate()
{
    Pool& pool = ThePool();
    CAutoLock guard(&pool.lock);
    if (!pool.block)
    {
        pool.block = static_cast<Slot*>(::operator new(sizeof(Slot) * kCapacity, std::nothrow));
        if (pool.block)
        {
            pool.capacity = kCapacity;
            for (uint32_t i = 0; i < kCapacity; ++i)
                pool.block[i].index = i;
            pool.ringHead = 0;
            pool.freeCount = kCapacity;
        }
    }
    RectNode* node;
    if (pool.freeCount > 0)
    {
        uint32_t slot = pool.block[pool.ringHead].index;
        pool.ringHead = (pool.ringHead + 1) % pool.capacity;
        --pool.freeCount;
        node = new (&pool.block[slot].node) RectNode();
    }
    else
    {
        node = new RectNode();
    }
    if (++pool.liveCount > pool.peakCount)
        pool.peakCount = pool.liveCount;
    return node;
}

void RectNodePool::Free(RectNode* node)
{
    if (!node)
        return;
    Pool& pool = ThePool();
    CAutoLock guard(&pool.lock);
    uint32_t slot = pool.SlotOf(node);
    --pool.liveCount;
    if (slot == kCapacity)
    {
        delete node;
        return;
    }
    pool.block[(pool.ringHead + pool.freeCount) % pool.capacity].index = slot;
    ++pool.freeCount;
}

uint32_t RectNodePool::GetLiveCount()
{
    Pool& pool = ThePool();
    CAutoLock guard(&pool.lock);
    return pool.liveCount;
}

uint32_t RectNodePool::GetPeakCount()
{
    Pool& pool = ThePool();
    CAutoLock guard(&pool.lock);
    return pool.peakCount;
}
}
