#pragma once
// Internal to the kernel-streaming substitute: the library's handling of a program's property
// and event requests on a filter, against the filter's automation table. Each runs in the
// requesting thread at PASSIVE_LEVEL and answers the request's status (STATUS_PENDING when the
// driver keeps it); `input` is the library's copy of the caller's input.
#include "Platform/Ks/KsInternal.h"

NTSTATUS KsDispatchProperty(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength);
// A property against `table` (a filter's or a pin's), its handler run under `control`'s mutex.
NTSTATUS KsDispatchTableProperty(const KSAUTOMATION_TABLE* table, PKSFILTER control, PIRP irp, PVOID input,
                                 ULONG inputLength);
NTSTATUS KsDispatchEnableEvent(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength);
NTSTATUS KsDispatchDisableEvent(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength);

// The item of `id` in a table of items `stride` bytes apart (0: sizeof(Item)); null when none.
template <class Item>
const Item* KsFindAutomationItem(const Item* items, ULONG count, ULONG stride, ULONG id, ULONG Item::*idField)
{
    const BYTE* at = reinterpret_cast<const BYTE*>(items);
    ULONG step = stride ? stride : static_cast<ULONG>(sizeof(Item));
    for (ULONG i = 0; i < count; ++i, at += step)
    {
        const Item* item = reinterpret_cast<const Item*>(at);
        if (item->*idField == id)
            return item;
    }
    return nullptr;
}
