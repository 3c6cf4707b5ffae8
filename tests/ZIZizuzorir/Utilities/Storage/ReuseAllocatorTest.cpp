/*
 * Checks that pools hand released blocks out again instead of making new ones, both when used
 * directly and through a class that allocates from one. BlockCount tells the cases apart: it stays
 * level on reuse and does not count oversized blocks.
 */
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/ReuseAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Combines reference counting with pooled allocation, so a plain new and delete, or an RCPtr,
// takes its memory from the pool.
class LMenuParam : public virtual VX::LRefCountedObject, public VX::PooledAllocation<LMenuParam, 4, false>
{
public:
    explicit LMenuParam(int value) : value(value) {}
    int value;
};

TEST(ReuseAllocator, ReleasedBlocksAreReusedLastInFirstOut)
{
    VX::ReuseAllocator<double, 4> pool(false);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    EXPECT_EQ(pool.BlockCount(), 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);
    // With b still out, a and then c are released. The newest release comes back first, so c
    // precedes a and no fourth block is made.
    pool.Release(a);
    pool.Release(c);
    EXPECT_EQ(pool.Allocate(), c);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.BlockCount(), 3u);
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);
}

TEST(ReuseAllocator, AThreadSafePoolKeepsAsManyBlocksAsWereAliveAtOnce)
{
    VX::ReuseAllocator<int, 1> pool(true);
    std::vector<void*> live;
    for (int i = 0; i < 40; ++i)
        live.push_back(pool.Allocate());
    for (void* block : live)
        pool.Release(block);
    // Each round asks for the same 40 blocks after all were released, so the count may not pass
    // the first peak.
    for (int round = 0; round < 3; ++round)
    {
        for (void*& block : live)
            block = pool.Allocate();
        for (void* block : live)
            pool.Release(block);
    }
    EXPECT_EQ(pool.BlockCount(), 40u);
}

TEST(ReuseAllocator, AnOversizedObjectGetsAHeapBlockOfItsOwn)
{
    VX::ReuseAllocator<char, 4> pool(false);
    void* big = pool.Allocate(64);
    std::memset(big, 1, 64);
    EXPECT_EQ(pool.BlockCount(), 0u);
    pool.Release(big); // freed, not listed
    void* small = pool.Allocate();
    EXPECT_EQ(pool.BlockCount(), 1u);
    pool.Release(small);
}

TEST(ReuseAllocator, PooledObjectsReuseTheirClassesBlocks)
{
    auto* first = new LMenuParam(1);
    // Saved before the delete, because the pointer itself may not be used afterwards.
    void* firstBlock = first;
    delete first;
    VX::RCPtr<LMenuParam> second(new LMenuParam(2));
    EXPECT_EQ(static_cast<void*>(second.Get()), firstBlock);
    EXPECT_EQ(second->value, 2);
}
}
