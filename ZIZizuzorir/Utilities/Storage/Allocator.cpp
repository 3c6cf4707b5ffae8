#include "ZIZizuzorir/Utilities/Storage/Allocator.h"

#include <cstdlib>

namespace VX
{
void* SystemAllocator::Alloc(size_t bytes)
{
    return std::malloc(bytes);
}

void* SystemAllocator::Calloc(size_t count, size_t size)
{
    return std::calloc(count, size);
}

void* SystemAllocator::Realloc(void* block, size_t bytes)
{
    return std::realloc(block, bytes);
}

void SystemAllocator::Free(void* block)
{
    std::free(block);
}

IAllocator* GetSystemAllocator()
{
    // Never destroyed: buffers in other static objects may be freed after main.
    static SystemAllocator* allocator = new SystemAllocator;
    return allocator;
}
}
