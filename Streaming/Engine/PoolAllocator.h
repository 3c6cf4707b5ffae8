#pragma once
// Where the engine's buffers come from. A ring is handed an allocator so that its owner
// decides the pool and the tag its buffers are counted under.
#include "Platform/Kernel/Pool.h"

class PoolAllocator
{
public:
    // Returns the block's address, or null on failure; stores the same value in *handle.
    virtual PVOID Allocate(SIZE_T size, PVOID* handle) = 0;
    // Releases a block that Allocate returned, with its handle. Accepts null.
    virtual void Free(PVOID address, PVOID handle) = 0;

protected:
    ~PoolAllocator() = default;
};

// Non-paged pool under one tag.
class TaggedPoolAllocator : public PoolAllocator
{
public:
    explicit TaggedPoolAllocator(ULONG tag) : mTag(tag) {}
    PVOID Allocate(SIZE_T size, PVOID* handle) override;
    void Free(PVOID address, PVOID handle) override;

private:
    ULONG mTag;
};

// A given pool type under one tag.
class TypedPoolAllocator : public PoolAllocator
{
public:
    TypedPoolAllocator(POOL_TYPE type, ULONG tag) : mPoolType(type), mTag(tag) {}
    PVOID Allocate(SIZE_T size, PVOID* handle) override;
    void Free(PVOID address, PVOID handle) override;

private:
    ULONG mPoolType;
    ULONG mTag;
};

// Tags of the engine's buffers.
constexpr ULONG kEngineOutputRingTag = PoolTag("XiMw");
constexpr ULONG kWaveStreamRingTag = PoolTag("ASCC");
