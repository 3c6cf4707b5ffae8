#include "Platform/Kernel/Pool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
// Kept in front of every block; its size keeps the caller's block 16-byte aligned.
struct alignas(16) BlockHeader
{
    ULONG tag;
    ULONG magic;
    SIZE_T size;
};
constexpr ULONG kMagic = 0x4C4F4F50; // "POOL"

struct TagCounts
{
    std::mutex lock;
    std::map<ULONG, LONG64> outstanding;
};

TagCounts& Counts()
{
    static TagCounts* counts = new TagCounts; // lives as long as any block may be freed
    return *counts;
}

std::atomic<ULONG> failNext{0};

PVOID Allocate(SIZE_T size, ULONG tag, bool zero)
{
    for (ULONG pending = failNext.load(); pending > 0;)
        if (failNext.compare_exchange_weak(pending, pending - 1))
            return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->tag = tag;
    header->magic = kMagic;
    header->size = size;
    if (zero)
        std::memset(header + 1, 0, size);
    {
        std::lock_guard<std::mutex> guard(Counts().lock);
        ++Counts().outstanding[tag];
    }
    return header + 1;
}

void Free(PVOID block, const ULONG* expectedTag)
{
    if (!block)
        return;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != kMagic || (expectedTag && header->tag != *expectedTag))
    {
        std::fprintf(stderr, "kernel: bad pool free of %p (tag %08x)\n", block, expectedTag ? *expectedTag : 0);
        std::abort();
    }
    header->magic = 0;
    {
        std::lock_guard<std::mutex> guard(Counts().lock);
        --Counts().outstanding[header->tag];
    }
    std::free(header);
}
}

PVOID ExAllocatePool2(POOL_FLAGS, SIZE_T size, ULONG tag)
{
    return Allocate(size, tag, /*zero*/ true);
}

PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T size, ULONG tag)
{
    return Allocate(size, tag, /*zero*/ false);
}

void ExFreePoolWithTag(PVOID block, ULONG tag)
{
    Free(block, &tag);
}

void ExFreePool(PVOID block)
{
    Free(block, nullptr);
}

LONG64 KernelPoolOutstanding(ULONG tag)
{
    std::lock_guard<std::mutex> guard(Counts().lock);
    auto found = Counts().outstanding.find(tag);
    return found == Counts().outstanding.end() ? 0 : found->second;
}

LONG64 KernelPoolOutstandingTotal()
{
    std::lock_guard<std::mutex> guard(Counts().lock);
    LONG64 total = 0;
    for (const auto& entry : Counts().outstanding)
        total += entry.second;
    return total;
}

void KernelPoolFailNext(ULONG count)
{
    failNext.store(count);
}

void RtlCopyMemory(PVOID destination, LPCVOID source, SIZE_T length)
{
    if (length)
        std::memcpy(destination, source, length);
}

void RtlMoveMemory(PVOID destination, LPCVOID source, SIZE_T length)
{
    if (length)
        std::memmove(destination, source, length);
}
