#pragma once
// Doubly linked lists threaded through the structures they link, as the kernel keeps its
// queues of requests. A list head points to itself when the list is empty.
#include "Platform/Base/WinDef.h"

struct LIST_ENTRY
{
    LIST_ENTRY* Flink;
    LIST_ENTRY* Blink;
};
using PLIST_ENTRY = LIST_ENTRY*;

// The structure of type `type` whose member `field` is at `address`.
#define CONTAINING_RECORD(address, type, field)                                                                        \
    (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))

inline void InitializeListHead(PLIST_ENTRY head)
{
    head->Flink = head->Blink = head;
}

inline bool IsListEmpty(const LIST_ENTRY* head)
{
    return head->Flink == head;
}

// Unlinks `entry`; answers whether the list is now empty.
inline BOOLEAN RemoveEntryList(PLIST_ENTRY entry)
{
    PLIST_ENTRY next = entry->Flink;
    PLIST_ENTRY previous = entry->Blink;
    previous->Flink = next;
    next->Blink = previous;
    return next == previous;
}

inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry)
{
    PLIST_ENTRY last = head->Blink;
    entry->Flink = head;
    entry->Blink = last;
    last->Flink = entry;
    head->Blink = entry;
}

inline void InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry)
{
    PLIST_ENTRY first = head->Flink;
    entry->Flink = first;
    entry->Blink = head;
    first->Blink = entry;
    head->Flink = entry;
}

// Unlinks and returns the first entry; the head itself when the list is empty.
inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head)
{
    PLIST_ENTRY first = head->Flink;
    RemoveEntryList(first);
    return first;
}
