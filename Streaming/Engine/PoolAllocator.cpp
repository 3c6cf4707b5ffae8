/*
 * Both allocators draw tagged blocks from the kernel pool, one from a fixed pool type and one from
 * a chosen type; freeing passes the same tag and ignores the handle.
 */
#include "Streaming/Engine/PoolAllocator.h"

PVOID TaggedPoolAllocator::Allocate(SIZE_T size, PVOID* handle)
{
    PVOID block = ExAllocatePoolWithTag(NonPagedPool, size, mTag);
    *handle = block;
    return block;
}

void TaggedPoolAllocator::Free(PVOID address, PVOID)
{
    if (address)
        ExFreePoolWithTag(address, mTag);
}

PVOID TypedPoolAllocator::Allocate(SIZE_T size, PVOID* handle)
{
    PVOID block = ExAllocatePoolWithTag(static_cast<POOL_TYPE>(mPoolType), size, mTag);
    *handle = block;
    return block;
}

void TypedPoolAllocator::Free(PVOID address, PVOID)
{
    if (address)
        ExFreePoolWithTag(address, mTag);
}
