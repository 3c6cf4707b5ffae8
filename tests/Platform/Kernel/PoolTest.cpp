/*
 * Exercises the pool's bookkeeping: counts per tag, injected failures, reuse of freed blocks and
 * the fatal checks on free. The tests share one tag and expect its count to start at zero, so each
 * must free what it allocates. A leak in one would show up in another run in the same process.
 */
#include "Platform/Kernel/Wdm.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr ULONG kTag = PoolTag("Test");

TEST(KernelPool, TagsCountOutstandingBlocksUntilFreed)
{
    ASSERT_EQ(KernelPoolOutstanding(kTag), 0);
    auto* a = static_cast<BYTE*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, 64, kTag));
    void* b = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTag);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(a[i], 0) << "ExAllocatePool2 hands out zero-filled blocks";
    // Both allocation calls feed the same count, whatever the block sizes: 64 and 8 bytes make 2
    // blocks.
    EXPECT_EQ(KernelPoolOutstanding(kTag), 2);
    ExFreePoolWithTag(a, kTag);
    ExFreePool(b);
    EXPECT_EQ(KernelPoolOutstanding(kTag), 0);
}

TEST(KernelPool, InjectedFailuresReturnNullAndCountNothing)
{
    KernelPoolFailNext(1);
    EXPECT_EQ(ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, kTag), nullptr);
    EXPECT_EQ(KernelPoolOutstanding(kTag), 0);
    // The injected failure was used up by the call before, so this one succeeds.
    void* block = ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, kTag);
    EXPECT_NE(block, nullptr);
    ExFreePoolWithTag(block, kTag);
}

// A freed small block comes back for the next allocation of its size, zero-filled again where
// that is asked, and still counted under the tag it is given now; a large one is not kept.
TEST(KernelPool, FreedBlocksAreHandedOutAgainAsNew)
{
    for (SIZE_T size : {SIZE_T{1}, SIZE_T{200}, SIZE_T{4000}})
    {
        SCOPED_TRACE(size);
        auto* first = static_cast<BYTE*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, size, kTag));
        ASSERT_NE(first, nullptr);
        // Dirties the whole block, so the zeros read after reallocation prove that it was cleared
        // again.
        std::memset(first, 0xA5, size);
        ExFreePoolWithTag(first, kTag);
        auto* again = static_cast<BYTE*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, size, PoolTag("Agan")));
        EXPECT_EQ(again, first) << "the kept block";
        for (SIZE_T i = 0; i < size; ++i)
            ASSERT_EQ(again[i], 0) << i;
        // Reuse under a second tag must move the count: 0 for the old tag, 1 for the new.
        EXPECT_EQ(KernelPoolOutstanding(kTag), 0);
        EXPECT_EQ(KernelPoolOutstanding(PoolTag("Agan")), 1);
        ExFreePoolWithTag(again, PoolTag("Agan"));
    }
}

TEST(KernelPoolDeathTest, FreeWithAnotherTagStopsTheHost)
{
    void* block = ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, kTag);
    EXPECT_DEATH(ExFreePoolWithTag(block, PoolTag("Othr")), "bad pool free");
    // The fatal free happened in the child process, so the block is still allocated here and needs
    // its proper free.
    ExFreePoolWithTag(block, kTag);
}

TEST(KernelPoolDeathTest, ASecondFreeStopsTheHost)
{
    void* block = ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, kTag);
    ExFreePoolWithTag(block, kTag);
    EXPECT_DEATH(ExFreePoolWithTag(block, kTag), "");
}
}
