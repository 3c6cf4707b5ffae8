/*
 * Takes work items from non-paged pool, fills them in when they are queued and hands them to the
 * scheduler.
 */
#include "Platform/Kernel/WorkItem.h"

#include "Platform/Kernel/Pool.h"
#include "Platform/Kernel/Scheduler.h"

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT deviceObject)
{
    auto* item = static_cast<PIO_WORKITEM>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(IO_WORKITEM), kWorkItemPoolTag));
    if (item)
        item->DeviceObject = deviceObject;
    return item;
}

void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE, PVOID context)
{
    KernelAssertIrqlAtMost(DISPATCH_LEVEL, "IoQueueWorkItem");
    // Both fields are set before QueueWork, after which a worker may run the item.
    item->Routine = routine;
    item->Context = context;
    KernelScheduler::Get().QueueWork(item);
}

void IoFreeWorkItem(PIO_WORKITEM item)
{
    ExFreePoolWithTag(item, kWorkItemPoolTag);
}
