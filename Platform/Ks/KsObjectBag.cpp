/*
 * Keeps a singly linked list of items with their free routines, so that an owner can release
 * everything at once or give up one item early. Each list change happens under the bag's lock,
 * while free routines run after it is dropped, so they may call back into the same bag.
 */
#include "Platform/Ks/KsInternal.h"

void KsBag::FreeAll()
{
    Entry* entry;
    {
        std::lock_guard<std::mutex> guard(Lock);
        entry = Head;
        Head = nullptr;
    }
    // Newest first, so that an item may still use what was added before it.
    while (entry)
    {
        Entry* next = entry->Next;
        if (entry->Free)
            entry->Free(entry->Item);
        else
            ExFreePool(entry->Item);
        ExFreePoolWithTag(entry, kKsBagPoolTag);
        entry = next;
    }
}

NTSTATUS KsAddItemToObjectBag(KSOBJECT_BAG bag, PVOID item, PFNKSFREE free)
{
    auto* owner = static_cast<KsBag*>(bag);
    // The entry is allocated before the lock is taken; when that fails, the item stays with the
    // caller.
    auto* entry = static_cast<KsBag::Entry*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(KsBag::Entry), kKsBagPoolTag));
    if (!entry)
        return STATUS_INSUFFICIENT_RESOURCES;
    entry->Item = item;
    entry->Free = free;
    std::lock_guard<std::mutex> guard(owner->Lock);
    entry->Next = owner->Head;
    owner->Head = entry;
    return STATUS_SUCCESS;
}

ULONG KsRemoveItemFromObjectBag(KSOBJECT_BAG bag, PVOID item, BOOLEAN free)
{
    auto* owner = static_cast<KsBag*>(bag);
    ULONG found = 0;
    PFNKSFREE freeRoutine = nullptr;
    {
        std::lock_guard<std::mutex> guard(owner->Lock);
        // Every entry for the item is unlinked, but the item is freed once, by the routine of the
        // oldest match. Added with A and then B, it is freed by A and the answer is 2.
        for (KsBag::Entry** link = &owner->Head; *link;)
        {
            KsBag::Entry* entry = *link;
            if (entry->Item != item)
            {
                link = &entry->Next;
                continue;
            }
            *link = entry->Next;
            freeRoutine = entry->Free;
            ExFreePoolWithTag(entry, kKsBagPoolTag);
            ++found;
        }
    }
    if (found && free)
    {
        if (freeRoutine)
            freeRoutine(item);
        else
            ExFreePool(item);
    }
    return found;
}
