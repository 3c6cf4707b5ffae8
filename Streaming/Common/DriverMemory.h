#pragma once
// The driver's general allocation routine: zero-filled non-paged memory with the driver's
// own tag, for objects, tables and the routing matrix. Engine buffers use their own tags
// through a PoolAllocator instead.
#include "Platform/Kernel/Pool.h"

constexpr ULONG DriverPoolTag = PoolTag("PcNw");

// Null when the pool is exhausted. Callable at DISPATCH_LEVEL, but never under the engine's
// spin locks: allocation belongs to configuration, not to the streaming path.
inline PVOID AllocateDriverMemory(SIZE_T size)
{
    return ExAllocatePool2(POOL_FLAG_NON_PAGED, size, DriverPoolTag);
}

// Accepts null.
inline void FreeDriverMemory(PVOID block)
{
    if (block)
        ExFreePoolWithTag(block, DriverPoolTag);
}
