#include "Platform/Kernel/Pool.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TOLVAR_POOL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define TOLVAR_POOL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define TOLVAR_POOL_POISON(block, size) ((void)(block), (void)(size))
#define TOLVAR_POOL_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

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

// Small blocks are kept when freed and handed out again, as the system's pool keeps them in
// lookaside lists: once a driver has streamed for a while, what it allocates at dispatch level
// (a transfer, its URB and IRP each cycle) comes from memory the pool already holds, never from
// the process's allocator. Sizes go by powers of two; each size keeps a bounded number.
// Under AddressSanitizer a kept block is poisoned after its header, which holds the link to
// the next kept block (the leak checker follows no pointer in poisoned memory), so a use of
// the caller's part after its free is still reported.
constexpr size_t kSizeClasses = 11; // 64 bytes to 64 KiB, the header included
constexpr SIZE_T kSmallestClass = 64;
constexpr size_t kKeptBytesPerClass = 1 << 20;
constexpr size_t kMostKeptPerClass = 256;

struct KeptBlock
{
    KeptBlock* next;
};
static_assert(sizeof(KeptBlock) <= sizeof(BlockHeader), "the link lives in the kept block's header");

struct SizeClass
{
    std::mutex lock;
    KeptBlock* head = nullptr;
    size_t count = 0;
};

std::array<SizeClass, kSizeClasses>& Classes()
{
    static auto* classes = new std::array<SizeClass, kSizeClasses>; // outlives any block
    return *classes;
}

// The class of a block of `total` bytes (header included), or kSizeClasses when it is larger.
size_t ClassOf(SIZE_T total)
{
    const SIZE_T rounded = std::bit_ceil(total < kSmallestClass ? kSmallestClass : total);
    const auto index = static_cast<size_t>(std::countr_zero(rounded) - std::countr_zero(kSmallestClass));
    return index < kSizeClasses ? index : kSizeClasses;
}

SIZE_T ClassBytes(size_t index)
{
    return kSmallestClass << index;
}

void* TakeBlock(SIZE_T total)
{
    const size_t index = ClassOf(total);
    if (index == kSizeClasses)
        return std::malloc(total);
    SizeClass& kept = Classes()[index];
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        if (KeptBlock* block = kept.head)
        {
            TOLVAR_POOL_UNPOISON(reinterpret_cast<BYTE*>(block) + sizeof(BlockHeader),
                                 ClassBytes(index) - sizeof(BlockHeader));
            kept.head = block->next;
            --kept.count;
            return block;
        }
    }
    return std::malloc(ClassBytes(index));
}

void ReturnBlock(void* memory, SIZE_T total)
{
    const size_t index = ClassOf(total);
    if (index < kSizeClasses)
    {
        SizeClass& kept = Classes()[index];
        std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.count < std::min(kMostKeptPerClass, kKeptBytesPerClass / ClassBytes(index)))
        {
            auto* block = static_cast<KeptBlock*>(memory);
            block->next = kept.head;
            kept.head = block;
            ++kept.count;
            TOLVAR_POOL_POISON(reinterpret_cast<BYTE*>(block) + sizeof(BlockHeader),
                               ClassBytes(index) - sizeof(BlockHeader));
            return;
        }
    }
    std::free(memory);
}

PVOID Allocate(SIZE_T size, ULONG tag, bool zero)
{
    for (ULONG pending = failNext.load(); pending > 0;)
        if (failNext.compare_exchange_weak(pending, pending - 1))
            return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(TakeBlock(sizeof(BlockHeader) + size));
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
    ReturnBlock(header, sizeof(BlockHeader) + header->size);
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
