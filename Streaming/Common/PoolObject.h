#pragma once
// Driver objects live in zero-filled non-paged pool under a tag, so that the per-tag counts
// show every object freed. Construction cannot fail; allocation can, and gives null.
#include "Platform/Kernel/Wdm.h"

#include <new>
#include <utility>

template <class T, class... Args>
T* PoolNew(ULONG tag, Args&&... args)
{
    void* block = ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(T), tag);
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void PoolDelete(T* object, ULONG tag)
{
    if (!object)
        return;
    object->~T();
    ExFreePoolWithTag(object, tag);
}
