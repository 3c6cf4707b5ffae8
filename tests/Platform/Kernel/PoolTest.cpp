#include "Platform/Kernel/Wdm.h"

#include <gtest/gtest.h>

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
    void* block = ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, kTag);
    EXPECT_NE(block, nullptr);
    ExFreePoolWithTag(block, kTag);
}

TEST(KernelPoolDeathTest, FreeWithAnotherTagStopsTheHost)
{
    void* block = ExAllocatePool2(POOL_FLAG_NON_PAGED, 16, kTag);
    EXPECT_DEATH(ExFreePoolWithTag(block, PoolTag("Othr")), "bad pool free");
    ExFreePoolWithTag(block, kTag);
}
}
