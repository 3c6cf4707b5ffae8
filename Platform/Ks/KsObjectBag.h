#pragma once
// Object bags: the kernel-streaming library frees what a device, filter factory or filter
// holds in its bag when that object goes.
#include "Platform/Kernel/Wdm.h"

using KSOBJECT_BAG = PVOID;
using PFNKSFREE = void (*)(PVOID data);

// Takes ownership of `item`; `free` (ExFreePool when null) releases it with the bag.
// STATUS_INSUFFICIENT_RESOURCES when the bag cannot grow.
NTSTATUS KsAddItemToObjectBag(KSOBJECT_BAG bag, PVOID item, PFNKSFREE free);
// Takes `item` out of the bag (freeing it when `free` is TRUE); answers how many bag entries
// referred to it (0 when it was not in the bag).
ULONG KsRemoveItemFromObjectBag(KSOBJECT_BAG bag, PVOID item, BOOLEAN free);
