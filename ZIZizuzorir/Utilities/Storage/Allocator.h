#pragma once
// Where the framework's growable memory comes from. The one allocator is the C run-time heap;
// buffer templates take the function that returns it as a template argument.
#include <cstddef>

namespace VX
{
class IAllocator
{
public:
    virtual void* Alloc(size_t bytes) = 0;
    virtual void* Calloc(size_t count, size_t size) = 0;
    // Content kept up to the smaller size; null (old block untouched) when it fails.
    virtual void* Realloc(void* block, size_t bytes) = 0;
    virtual void Free(void* block) = 0;

protected:
    ~IAllocator() = default;
};

class SystemAllocator final : public IAllocator
{
public:
    void* Alloc(size_t bytes) override;
    void* Calloc(size_t count, size_t size) override;
    void* Realloc(void* block, size_t bytes) override;
    void Free(void* block) override;
};

// The process-wide SystemAllocator.
IAllocator* GetSystemAllocator();

using AllocatorFunction = IAllocator* (*)();
}
