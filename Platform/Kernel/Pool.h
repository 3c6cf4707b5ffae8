#pragma once
// Kernel pool allocation with tags. Every block carries its tag so that tests can ask how
// many blocks of a tag are still outstanding: each allocation must have one freeing path.
#include "Platform/Base/WinDef.h"

using POOL_FLAGS = ULONG64;
constexpr POOL_FLAGS POOL_FLAG_NON_PAGED = 0x40;
constexpr POOL_FLAGS POOL_FLAG_PAGED = 0x100;

enum POOL_TYPE
{
    NonPagedPool = 0,
    PagedPool = 1,
    NonPagedPoolNx = 512,
};

// Zero-filled block, or null when the pool is exhausted (or a test made it fail).
PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T size, ULONG tag);
// Uninitialised block, or null.
PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T size, ULONG tag);
// Aborts the host when `block` was allocated with another tag: a mismatched free is a bug.
void ExFreePoolWithTag(PVOID block, ULONG tag);
void ExFreePool(PVOID block);

// Test hooks: blocks of `tag` not yet freed, and of all tags together.
LONG64 KernelPoolOutstanding(ULONG tag);
LONG64 KernelPoolOutstandingTotal();
// Test hook: the next `count` allocations fail (0 ends a pending failure run).
void KernelPoolFailNext(ULONG count);

// Four-character pool tags as the kernel writes them: 'abcd' read as a little-endian ULONG.
constexpr ULONG PoolTag(const char (&text)[5])
{
    return static_cast<ULONG>(static_cast<uint8_t>(text[0])) | static_cast<ULONG>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<ULONG>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<ULONG>(static_cast<uint8_t>(text[3])) << 24;
}

inline void RtlZeroMemory(PVOID destination, SIZE_T length)
{
    auto* bytes = static_cast<BYTE*>(destination);
    for (SIZE_T i = 0; i < length; ++i)
        bytes[i] = 0;
}
void RtlCopyMemory(PVOID destination, LPCVOID source, SIZE_T length);
void RtlMoveMemory(PVOID destination, LPCVOID source, SIZE_T length);
